/*
 * Checks which link rows a text filter keeps, how a mode is read from its item text and how the
 * heading is put together. Results builds five typed rows by way of a string table. FilteredUrls
 * runs FilterLinks over them and hands back the first column, so the mode tests compare plain
 * lists of URLs. Rows and output are built anew per call, so the tests do not depend on their
 * order.
 */
#include "deeplink/LinkFilter.h"

#include "core/StringTable.h"
#include "deeplink/LinkRunTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

LinkRunTable Results() {
    StringTable results(4, 2);
    results.AddResultRow({"http://a/", "OK", "Cheap Flights", "3"});
    results.AddResultRow({"http://b/", "OK", " cheap flights to rome ", "-"});
    results.AddResultRow({"http://c/", "Duplicate", "", "-"});
    results.AddResultRow({"http://d/", "OK", "book cheap flights", "5"});
    results.AddResultRow({"http://e/", "Download Error", "", "-"});
    LinkRunTable typed;
    typed.ReadCells(results);
    return typed;
}

// Row 0 holds the titles, so reading starts at row 1. A filter that matches nothing leaves one
// blank row, which comes back as {""} and not as an empty list.
std::vector<std::string> FilteredUrls(FilterMode mode, const std::string& typed) {
    StringTable filtered(3, 2);
    FilterLinks(Results(), mode, typed, filtered);
    std::vector<std::string> urls;
    for (int r = 1; r < filtered.RowCount(); ++r)
        urls.push_back(filtered.Cell(0, r));
    return urls;
}

using Urls = std::vector<std::string>;

TEST(FilterLinks, ModesCompareLowerCasedTrimmedTexts) {
    // Both sides become "cheap flights", which equals the text of a; the text of b goes on with
    // "to rome", so it only passes as a prefix.
    EXPECT_EQ(FilteredUrls(FilterMode::Matching, "  CHEAP flights "), (Urls{"http://a/"}));
    EXPECT_EQ(FilteredUrls(FilterMode::StartingWith, "Cheap Flights"), (Urls{"http://a/", "http://b/"}));
    EXPECT_EQ(FilteredUrls(FilterMode::Containing, "cheap FLIGHTS"), (Urls{"http://a/", "http://b/", "http://d/"}));
}

TEST(FilterLinks, EmptyFilterMatchesRowsWithoutTextOnlyUnderMatching) {
    EXPECT_EQ(FilteredUrls(FilterMode::Matching, " "), (Urls{"http://c/", "http://e/"}));
    // An empty text would be a prefix of everything, yet nothing is listed here.
    EXPECT_EQ(FilteredUrls(FilterMode::StartingWith, ""), (Urls{""}));
    EXPECT_EQ(FilteredUrls(FilterMode::Containing, ""), (Urls{""}));
}

TEST(FilterLinks, NoModeSelectedMatchesNothing) {
    EXPECT_EQ(FilteredUrls(FilterMode::NoneSelected, "cheap flights"), (Urls{""}));
    EXPECT_EQ(FilteredUrls(FilterMode::NoneSelected, ""), (Urls{""}));
}

TEST(FilterLinks, CopiesCellsUnchanged) {
    StringTable filtered(3, 4);
    // The old cell sits in row 3, so a row count of 2 afterwards shows that earlier rows are
    // dropped.
    filtered.SetCell(0, 3, "stale");
    FilterLinks(Results(), FilterMode::Containing, "rome", filtered);
    ASSERT_EQ(filtered.RowCount(), 2);
    EXPECT_EQ(filtered.Row(1), (std::vector<std::string>{"http://b/", " cheap flights to rome ", "-"}));
}

TEST(FilterMode, OnlyTheThreeItemsSelectAMode) {
    EXPECT_EQ(FilterModeOf("Matching"), FilterMode::Matching);
    EXPECT_EQ(FilterModeOf("Starting With"), FilterMode::StartingWith);
    EXPECT_EQ(FilterModeOf("Containing"), FilterMode::Containing);
    // The item text must agree in case and in full.
    EXPECT_EQ(FilterModeOf("matching"), FilterMode::NoneSelected);
    EXPECT_EQ(FilterModeOf("Contains"), FilterMode::NoneSelected);
    EXPECT_EQ(FilterModeOf(""), FilterMode::NoneSelected);
}

TEST(FilterHeading, PrefixThenTheTextAsTypedThenAQuote) {
    EXPECT_EQ(FilterHeading(FilterMode::Matching, " Cheap "), "Filtered Links With Link Text Matching \" Cheap \"");
    EXPECT_EQ(FilterHeading(FilterMode::StartingWith, "x"), "Filtered Links With Link Text Starting With \"x\"");
    EXPECT_EQ(FilterHeading(FilterMode::Containing, ""), "Filtered Links With Link Text Containing \"\"");
    EXPECT_EQ(FilterHeading(FilterMode::NoneSelected, "x"), std::nullopt);
}

} // namespace

} // namespace veltrane
