// The typed rows behind the deep link table: a file read back gives typed rows whose cells
// are the file's; hand edits that no typed row can give keep their cells and are counted by
// the charts as their cells say; the link checks' results land where the list put them.

#include "deeplink/LinkRunTable.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "deeplink/LinkCheckCharts.h"
#include "deeplink/LinkFilter.h"
#include "deeplink/LinkTextTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veltrane {

namespace {

using Cells = std::vector<std::string>;

StringTable Imported(const std::string& file, int columns = 4) {
    StringTable table(columns, 2);
    ReadCsvFile(table, std::string(VELTRANE_TEST_DATA) + "/" + file);
    return table;
}

StringTable TableOf(const Cells& titles, const std::vector<Cells>& rows) {
    StringTable table(static_cast<int>(titles.size()), 1);
    for (std::size_t col = 0; col < titles.size(); ++col)
        table.SetCell(static_cast<int>(col), 0, titles[col]);
    for (const Cells& row : rows) {
        table.AppendRow();
        for (std::size_t col = 0; col < row.size(); ++col)
            table.SetCell(static_cast<int>(col), table.RowCount() - 1, row[col]);
    }
    return table;
}

LinkRunTable Typed(const StringTable& table) {
    LinkRunTable typed;
    typed.ReadCells(table);
    return typed;
}

std::vector<double> StatusCounts(const LinkRunTable& typed) {
    return StatusChart(typed).sets.at(0).values;
}

std::vector<std::vector<double>> DetailCounts(const LinkRunTable& typed) {
    std::vector<std::vector<double>> sets;
    if (const auto chart = LinkDetailsChart(typed))
        for (const auto& set : chart->sets)
            sets.push_back(set.values);
    return sets;
}

struct FixtureCase {
    const char* file;
    std::set<int> keptRows; // rows whose cells no typed row gives
};

TEST(LinkRunTable, EveryDeepLinkFileReadBackGivesItsCellsFromTypedRows) {
    const std::vector<FixtureCase> cases = {
        {"csv/deep-link-grid.csv", {3}}, // an empty PageRank cell: a checked row shows "-"
        {"backlinks/details-run.csv", {}},  {"history-schema1/show-3.csv", {}},
        {"history-schema1/show-4.csv", {}}, {"history-schema1/show-5.csv", {}},
    };
    for (const auto& c : cases) {
        const StringTable table = Imported(c.file);
        const LinkRunTable typed = Typed(table);
        EXPECT_EQ(typed.Titles(), table.Row(0)) << c.file;
        ASSERT_EQ(typed.RowCount(), table.RowCount() - 1) << c.file;
        ASSERT_GT(typed.RowCount(), 2) << c.file;
        for (int row = 1; row < table.RowCount(); ++row) {
            EXPECT_EQ(typed.RowIsTyped(row), !c.keptRows.contains(row)) << c.file << " row " << row;
            EXPECT_EQ(typed.Cells(row), table.Row(row)) << c.file << " row " << row;
        }
        EXPECT_EQ(typed.HasColumn(LinkRunTable::Detail::AnchorText), table.ColCount() == 10) << c.file;
    }

    const LinkRunTable grid = Typed(Imported("csv/deep-link-grid.csv"));
    EXPECT_EQ(grid.Row(1).link, (CheckedLink{"http://blog.example/post-1", true, LinkStatus::OK, "seo tools", 3, {}}));
    EXPECT_EQ(grid.Row(2).link.status, LinkStatus::LinkNotFound);
    EXPECT_EQ(grid.Row(2).link.pageRank, 0);
    EXPECT_EQ(grid.Row(3).link.linkText, "tools, reviews and \"more\"");
    EXPECT_EQ(grid.Row(3).link.pageRank, std::nullopt);

    const LinkRunTable details = Typed(Imported("history-schema1/show-3.csv"));
    const LinkFacts& found = details.Row(1).link.details;
    EXPECT_EQ(found.httpStatus, 200);
    EXPECT_EQ(found.linkType, LinkType::Text);
    EXPECT_EQ(found.anchorText, "garden tools 3");
    EXPECT_EQ(details.Row(5).link.details.httpStatus, 404);
    EXPECT_EQ(details.Row(5).link.details.linkType, std::nullopt);
}

// The filtered window's file is the deep link file's rows whose text contains "tools".
TEST(LinkRunTable, TheFilterOfTypedRowsGivesTheFilteredFile) {
    const StringTable expected = Imported("csv/filtered-grid.csv", 3);
    StringTable filtered(3, 2);
    for (int col = 0; col < 3; ++col)
        filtered.SetCell(col, 0, expected.Cell(col, 0));
    FilterLinks(Typed(Imported("csv/deep-link-grid.csv")), FilterMode::Containing, "tools", filtered);
    ASSERT_EQ(filtered.RowCount(), expected.RowCount());
    for (int row = 0; row < expected.RowCount(); ++row)
        EXPECT_EQ(filtered.Row(row), expected.Row(row)) << row;
}

TEST(LinkRunTable, AFileFromBeforeAnchorTextHasTheFiveDetailColumns) {
    const StringTable table =
        TableOf({"URL", "Status", "Link Text", "PageRank", "HTTP Status", "Final URL", "Rel", "Robots", "Link Type"},
                {{"http://a/", "OK", "a", "2", "200", "http://a/x", "nofollow", "noindex,nofollow", "image"},
                 {"http://b/", "Download Error", "", "-", "", "", "", "", ""}});
    const LinkRunTable typed = Typed(table);
    EXPECT_TRUE(typed.HasColumn(LinkRunTable::Detail::LinkType));
    EXPECT_FALSE(typed.HasColumn(LinkRunTable::Detail::AnchorText));
    for (int row = 1; row <= 2; ++row) {
        EXPECT_TRUE(typed.RowIsTyped(row)) << row;
        EXPECT_EQ(typed.Cells(row), table.Row(row)) << row;
    }
    const LinkFacts& facts = typed.Row(1).link.details;
    EXPECT_EQ(facts.rel, (Cells{"nofollow"}));
    EXPECT_EQ(facts.robots, (Cells{"noindex", "nofollow"}));
    EXPECT_EQ(facts.linkType, LinkType::Image);
    EXPECT_EQ(facts.finalUrl, "http://a/x");
}

// What a user may type into the table: each cell is read by the rules the charts count by,
// and a row no typed row gives keeps its cells, so the grid is unchanged.
TEST(LinkRunTable, HandEditsAreReadByTheSameRules) {
    const StringTable table = TableOf(
        LinkCheckTitles(true), {
                                   {"http://a/", " OK ", "Home", "-", " 200", "", "NoFollow,UGC", "", "text", "Home"},
                                   {"http://b/", "Pending", "Home", "4", "200", "", "", "NONE", "", ""},
                                   {"http://c/", "", "typed text", "", "", "", "", "", "", ""},
                                   {"http://d/", "Link Not Found", "", "x", "abc", "", "", "noindex", "button", ""},
                                   {"", "OK", "no page", "1", "200", "", "sponsored", "", "text", ""},
                                   {"http://f/", "Duplicate", "", "-", "", "", "", "", "", ""},
                               });
    const LinkRunTable typed = Typed(table);
    for (int row = 1; row < table.RowCount(); ++row)
        EXPECT_EQ(typed.Cells(row), table.Row(row)) << row;
    for (const int row : {1, 2, 3, 4})
        EXPECT_FALSE(typed.RowIsTyped(row)) << row;
    EXPECT_TRUE(typed.RowIsTyped(5)); // no URL, but every cell as a checked row shows it
    EXPECT_TRUE(typed.RowIsTyped(6));

    const LinkRunRow& a = typed.Row(1);
    EXPECT_TRUE(a.Is(LinkStatus::OK));
    EXPECT_EQ(a.link.pageRank, std::nullopt);
    EXPECT_EQ(a.link.details.httpStatus, 200);
    EXPECT_EQ(a.link.details.rel, (Cells{"nofollow", "ugc"}));
    EXPECT_EQ(typed.Row(2).otherStatus, "Pending");
    EXPECT_EQ(typed.Row(2).link.details.robots, (Cells{"noindex", "nofollow"}));
    EXPECT_TRUE(typed.Row(3).NotCheckedYet());
    EXPECT_EQ(typed.Row(4).link.pageRank, std::nullopt);
    EXPECT_EQ(typed.Row(4).link.details.httpStatus, std::nullopt);
    EXPECT_TRUE(typed.Row(4).otherLinkType);
    EXPECT_TRUE(typed.Row(4).LinkFound());

    // "Pending" and the row without a URL count under no status.
    EXPECT_EQ(StatusCounts(typed), (std::vector<double>{1, 1, 1, 0, 1}));
    // Links found: a (nofollow ugc) and d (of no known type, follow); pages that answered
    // (2xx): a indexable, b noindex by "none".
    EXPECT_EQ(DetailCounts(typed), (std::vector<std::vector<double>>{{1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1}}));
    StringTable occurrences(2, 2);
    BuildLinkTextTable(typed, occurrences);
    EXPECT_EQ(occurrences.Row(1), (Cells{"Home", "2"}));
    EXPECT_EQ(occurrences.RowCount(), 4); // Home, no page, typed text
}

// The charts follow an edit once the table is read again.
TEST(LinkRunTable, AnEditedCellChangesWhatTheChartsCount) {
    StringTable table = TableOf(LinkCheckTitles(false), {{"http://a/", "OK", "x", "1"}, {"http://b/", "", "", ""}});
    EXPECT_EQ(StatusCounts(Typed(table)), (std::vector<double>{1, 0, 0, 0, 1}));
    table.SetCell(1, 2, "Download Error");
    table.SetCell(1, 1, "Duplicate");
    EXPECT_EQ(StatusCounts(Typed(table)), (std::vector<double>{0, 1, 0, 1, 0}));
    table.SetCell(0, 1, " ");
    EXPECT_EQ(StatusCounts(Typed(table)), (std::vector<double>{0, 0, 0, 1, 0}));
}

TEST(LinkRunTable, CheckedLinksGiveTheirCellsAndKeepTheListedUrl) {
    CheckedLink found{"http://a/", true, LinkStatus::OK, "cheap", 5, {}};
    found.details = {200, "http://a/", {"sponsored"}, {"noindex"}, LinkType::Text, "Cheap"};
    LinkRunTable typed(true);
    CheckedLink a, b;
    a.url = "http://a/";
    b.url = "http://b/";
    typed.Assign({a, b}, true);
    EXPECT_EQ(typed.Titles(), LinkCheckTitles(true));
    EXPECT_EQ(typed.Cells(2), (Cells{"http://b/", "", "", "", "", "", "", "", "", ""}));
    CheckedLink fromWorker = found;
    fromWorker.url = "http://elsewhere/";
    typed.SetLink(1, fromWorker);
    EXPECT_EQ(typed.Row(1).link, found);
    EXPECT_EQ(typed.Cells(1), LinkCheckCells(found, true));
    EXPECT_EQ(typed.Urls(), (Cells{"http://a/", "http://b/"}));

    typed.Assign({found}, false);
    EXPECT_EQ(typed.Cells(1), (Cells{"http://a/", "OK", "cheap", "5"}));
    EXPECT_FALSE(LinkDetailsChart(typed));
}

} // namespace

} // namespace veltrane
