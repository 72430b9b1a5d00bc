#include "deeplink/LinkTextTable.h"

#include "app/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

StringTable ResultsWithLinkTexts(const std::vector<std::string>& texts) {
    StringTable gRes(4, 2);
    for (const auto& text : texts)
        gRes.AddResultRow({"http://l/", "OK", text, "1"});
    return gRes;
}

Entries EntriesOf(const StringTable& gRes2) {
    Entries out;
    for (int r = 1; r < gRes2.RowCount(); ++r)
        out.emplace_back(gRes2.Cell(0, r), gRes2.Cell(1, r));
    return out;
}

TEST(BuildLinkTextTable, CountsTextsHighestFirst) {
    StringTable gRes2(2, 2);
    BuildLinkTextTable(ResultsWithLinkTexts({"b", "cheap flights", "a", "cheap flights", "b", "cheap flights", "c"}),
                       gRes2);
    const Entries entries = EntriesOf(gRes2);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"cheap flights", "3"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"b", "2"}));
    EXPECT_EQ(entries[2].second, "1");
    EXPECT_EQ(entries[3].second, "1");
}

TEST(BuildLinkTextTable, LeavesOutEmptyAndBlankTexts) {
    StringTable gRes2(2, 2);
    BuildLinkTextTable(ResultsWithLinkTexts({"", "  ", "\t", "x", "", " x "}), gRes2);
    EXPECT_EQ(EntriesOf(gRes2), (Entries{{" x ", "1"}, {"x", "1"}}));
}

TEST(BuildLinkTextTable, OnlyExactlyEqualTextsAreCountedTogether) {
    StringTable gRes2(2, 2);
    BuildLinkTextTable(ResultsWithLinkTexts({"Home", "home", "HOME", "home", "Home", "home"}), gRes2);
    EXPECT_EQ(EntriesOf(gRes2), (Entries{{"home", "3"}, {"Home", "2"}, {"HOME", "1"}}));
}

TEST(BuildLinkTextTable, NoTextsLeaveTheTableEmptyAndReplaceOldEntries) {
    StringTable gRes2(2, 5);
    gRes2.SetCell(0, 0, "Link Text");
    gRes2.SetCell(0, 3, "old");
    BuildLinkTextTable(ResultsWithLinkTexts({"", ""}), gRes2);
    EXPECT_EQ(gRes2.RowCount(), 2);
    EXPECT_TRUE(gRes2.IsEmpty());
    EXPECT_EQ(gRes2.Cell(0, 0), "Link Text");
}

TEST(CompareByCount, HigherCountComesFirst) {
    EXPECT_LT(CompareByCount({"a", 5}, {"b", 2}), 0);
    EXPECT_GT(CompareByCount({"a", 1}, {"b", 2}), 0);
    EXPECT_EQ(CompareByCount({"a", 2}, {"b", 2}), 0);
}

} // namespace
