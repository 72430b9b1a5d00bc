/*
 * Checks the counting of link texts into a two-column table of text and count, highest count
 * first. ResultsWithLinkTexts makes typed rows that differ only in their text, BuildLinkTextTable
 * counts them, and EntriesOf reads the pairs back without the titles in row 0. The comparison that
 * orders the entries is also tested by itself.
 */
#include "deeplink/LinkTextTable.h"

#include "core/StringTable.h"
#include "deeplink/LinkRunTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The URL is the same in the rows, so the counts can only come from the texts, not from distinct
// pages.
LinkRunTable ResultsWithLinkTexts(const std::vector<std::string>& texts) {
    StringTable links(4, 2);
    for (const auto& text : texts)
        links.AddResultRow({"http://l/", "OK", text, "1"});
    LinkRunTable typed;
    typed.ReadCells(links);
    return typed;
}

Entries EntriesOf(const StringTable& occurrences) {
    Entries out;
    for (int r = 1; r < occurrences.RowCount(); ++r)
        out.emplace_back(occurrences.Cell(0, r), occurrences.Cell(1, r));
    return out;
}

TEST(BuildLinkTextTable, CountsTextsHighestFirst) {
    StringTable occurrences(2, 2);
    BuildLinkTextTable(ResultsWithLinkTexts({"b", "cheap flights", "a", "cheap flights", "b", "cheap flights", "c"}),
                       occurrences);
    const Entries entries = EntriesOf(occurrences);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"cheap flights", "3"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"b", "2"}));
    // a and c tie at 1, so only their counts are checked here, not which of them comes first.
    EXPECT_EQ(entries[2].second, "1");
    EXPECT_EQ(entries[3].second, "1");
}

TEST(BuildLinkTextTable, LeavesOutEmptyAndBlankTexts) {
    StringTable occurrences(2, 2);
    // Trimming only decides whether a text is blank; the text itself is kept as it is, so " x "
    // and "x" are two entries.
    BuildLinkTextTable(ResultsWithLinkTexts({"", "  ", "\t", "x", "", " x "}), occurrences);
    EXPECT_EQ(EntriesOf(occurrences), (Entries{{" x ", "1"}, {"x", "1"}}));
}

TEST(BuildLinkTextTable, OnlyExactlyEqualTextsAreCountedTogether) {
    StringTable occurrences(2, 2);
    BuildLinkTextTable(ResultsWithLinkTexts({"Home", "home", "HOME", "home", "Home", "home"}), occurrences);
    EXPECT_EQ(EntriesOf(occurrences), (Entries{{"home", "3"}, {"Home", "2"}, {"HOME", "1"}}));
}

TEST(BuildLinkTextTable, NoTextsLeaveTheTableEmptyAndReplaceOldEntries) {
    // The table starts with five rows and must shrink to the titles and one blank row, with the
    // title cell kept.
    StringTable occurrences(2, 5);
    occurrences.SetCell(0, 0, "Link Text");
    occurrences.SetCell(0, 3, "old");
    BuildLinkTextTable(ResultsWithLinkTexts({"", ""}), occurrences);
    EXPECT_EQ(occurrences.RowCount(), 2);
    EXPECT_TRUE(occurrences.IsEmpty());
    EXPECT_EQ(occurrences.Cell(0, 0), "Link Text");
}

TEST(CompareByCount, HigherCountComesFirst) {
    // A negative result puts the first entry earlier, so the larger count compares as less. Equal
    // counts give 0 even when the texts differ.
    EXPECT_LT(CompareByCount({"a", 5}, {"b", 2}), 0);
    EXPECT_GT(CompareByCount({"a", 1}, {"b", 2}), 0);
    EXPECT_EQ(CompareByCount({"a", 2}, {"b", 2}), 0);
}

} // namespace

} // namespace veltrane
