#include "keywords/KeywordRunTable.h"
#include "keywords/PhraseAverageCharts.h"

#include "core/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

// Rows appended after the title row and the empty row 1, as a run appends them, read as
// the window reads an import.
KeywordRunTable MainTable(const std::vector<std::vector<std::string>>& rows) {
    StringTable table(6, 2);
    const std::vector<std::string> titles = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int col = 0; col < 6; ++col)
        table.SetCell(col, 0, titles[static_cast<std::size_t>(col)]);
    for (const auto& row : rows) {
        table.AppendRow();
        for (int col = 0; col < 6; ++col)
            table.SetCell(col, table.RowCount() - 1, row[static_cast<std::size_t>(col)]);
    }
    KeywordRunTable typed;
    typed.ReadCells(table);
    return typed;
}

TEST(PhraseAverages, EachPhraseWithTheAveragesRowThatFollowsIt) {
    // As a run leaves the table (bold marks) and as an import of another program's file
    // might (no marks); a stopped phrase without averages; an average of 0 shown empty.
    const KeywordRunTable table = MainTable({
        {"", "<b>espresso beans</b>", "<b>About 1,230 results</b>", "", "", ""},
        {"1", "Beans", "http://a.example/", "12,400", "310", "4"},
        {"2", "More beans", "http://b.example/", "600", "90", "3"},
        {"", "", "<b>Averages:</b>", "<b>6,500</b>", "<b>200</b>", "<b>4</b>"},
        {"", "", "", "", "", ""},
        {"", "mountain bikes", "About 88 results", "", "", ""},
        {"1", "Bikes", "http://c.example/", "", "", "0"},
        {"", "", "Averages:", "", "1,234,567", ""},
        {"", "", "", "", "", ""},
        {"", "<b>stopped phrase</b>", "<b>About 5 results</b>", "", "", ""},
        {"1", "Half", "http://d.example/", "", "", "2"},
    });
    EXPECT_EQ(PhraseAverages(table),
              (std::vector<PhraseAverage>{{"espresso beans", 6500, 200, 4}, {"mountain bikes", 0, 1234567, 0}}));
}

TEST(PhraseAverages, AveragesWithoutAPhraseRowAndAnEmptyTable) {
    EXPECT_TRUE(PhraseAverages(MainTable({})).empty());
    const KeywordRunTable orphan = MainTable({{"", "", "Averages:", "7", "x", "3"}});
    EXPECT_EQ(PhraseAverages(orphan), (std::vector<PhraseAverage>{{"", 7, 0, 3}}));
}

TEST(PhraseAveragesChart, GroupedBarsWithPageRankOnItsOwnAxis) {
    const KeywordRunTable table = MainTable({
        {"", "<b>a</b>", "<b>About 3 results</b>", "", "", ""},
        {"", "", "<b>Averages:</b>", "<b>10</b>", "<b>20</b>", "<b>3</b>"},
        {"", "<b>b</b>", "<b>About 4 results</b>", "", "", ""},
        {"", "", "<b>Averages:</b>", "<b>1,000</b>", "", "<b>5</b>"},
    });
    const Chart chart = PhraseAveragesChart(table);
    EXPECT_EQ(chart.kind, Chart::Kind::Bars);
    EXPECT_FALSE(chart.stacked);
    EXPECT_EQ(chart.categories, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(chart.sets.size(), 3u);
    EXPECT_EQ(chart.sets[0], (ChartBarSet{"Backlinks", {10, 1000}, false}));
    EXPECT_EQ(chart.sets[1], (ChartBarSet{"Site Links", {20, 0}, false}));
    EXPECT_EQ(chart.sets[2], (ChartBarSet{"PageRank", {3, 5}, true}));
}

} // namespace

} // namespace veltrane
