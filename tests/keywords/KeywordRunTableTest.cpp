// The typed rows behind the main window's table: an export read back gives typed rows whose
// cells are the file's, the numbers read by the run's rules; hand edits that no typed row
// can give stay as typed; the worker's rows and updates land where the run put them.

#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "keywords/BoldMarks.h"
#include "keywords/KeywordRunTable.h"
#include "keywords/PhraseAverageCharts.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

StringTable Imported(const std::string& file) {
    StringTable table(6, 2);
    ReadCsvFile(table, std::string(VELTRANE_TEST_DATA) + "/" + file);
    RestoreBoldMarks(table);
    return table;
}

StringTable Table(const std::vector<GridRow>& rows) {
    StringTable table(6, 1);
    for (const GridRow& row : rows) {
        table.AppendRow();
        for (std::size_t col = 0; col < row.size(); ++col)
            table.SetCell(static_cast<int>(col), table.RowCount() - 1, row[col]);
    }
    return table;
}

TEST(KeywordRunTable, AnExportReadBackIsTypedRowForRowWithTheSameCells) {
    for (const std::string file : {"csv/main-grid.csv", "history-schema1/show-1.csv", "history-schema1/show-2.csv"}) {
        const StringTable table = Imported(file);
        KeywordRunTable typed;
        typed.ReadCells(table);
        ASSERT_EQ(typed.RowCount(), table.RowCount() - 1) << file;
        for (int row = 1; row < table.RowCount(); ++row) {
            EXPECT_TRUE(typed.RowIsTyped(row)) << file << " row " << row;
            EXPECT_EQ(typed.Cells(row), table.Row(row)) << file << " row " << row;
        }
    }
    KeywordRunTable typed;
    typed.ReadCells(Imported("csv/main-grid.csv"));
    ASSERT_FALSE(typed.Phrases().empty());
    const PhraseResults& first = typed.Phrases()[0];
    EXPECT_EQ(first.phrase, "seo tools");
    EXPECT_EQ(first.statistics.shown, "About 1,230,000 results");
    ASSERT_GE(first.results.size(), 2u);
    EXPECT_EQ(first.results[0].backlinks, (CountCell{"12,345", 12345}));
    EXPECT_EQ(first.results[1].pageRank, (CountCell{"4", 4}));
    EXPECT_EQ(first.averageSiteLinks, 617885);
}

// What a user may type into the table: odd counts stay shown and uncounted in typed rows; an
// averages cell that is no number keeps its text, and the chart reads it as no average.
TEST(KeywordRunTable, HandEditsAreReadByTheSameRules) {
    const StringTable table = Table({
        {"", "<b>p</b>", "<b>About 9 results</b>", "", "", ""},
        {"1", "T", "http://a.localhost/", "32,81k", "1234", " 3"},
        {"x", "odd position", "", "", "", ""},
        {"", "", "<b>Averages:</b>", "<b>lots</b>", "<b>1,234</b>", "<b>3</b>"},
        {"", "", "", "note", "", ""},
    });
    KeywordRunTable typed;
    typed.ReadCells(table);
    for (int row = 1; row < table.RowCount(); ++row)
        EXPECT_EQ(typed.Cells(row), table.Row(row)) << row;
    EXPECT_TRUE(typed.RowIsTyped(2));
    EXPECT_FALSE(typed.RowIsTyped(3)); // position "x" reads as 0, which would show "0"
    EXPECT_FALSE(typed.RowIsTyped(4));
    EXPECT_FALSE(typed.RowIsTyped(5));
    const KeywordResult& result = typed.Phrases()[0].results[0];
    EXPECT_EQ(result.backlinks, (CountCell{"32,81k", std::nullopt}));
    EXPECT_EQ(result.siteLinks, (CountCell{"1234", 1234}));
    EXPECT_EQ(result.pageRank, (CountCell{" 3", 3}));
    EXPECT_EQ(PhraseAverages(typed), (std::vector<PhraseAverage>{{"p", 0, 1234, 3}}));
}

// The worker's rows: appended as the run finds them, then updated by the metrics, after
// rows the table already held.
TEST(KeywordRunTable, RunRowsFollowTheRowsAlreadyThere) {
    KeywordRunTable typed;
    typed.ReadCells(Table({{"", "<b>old</b>", "<b>1 results</b>", "", "", ""}}));
    PhraseResults phrase;
    phrase.phrase = "new";
    phrase.statistics = StatisticsCellOf("5 results");
    typed.Append(phrase, {KeywordRowKind::Header});
    phrase.AddResult(1, "T", "http://a.localhost/", RankCellOf("2"));
    typed.Append(phrase, {KeywordRowKind::Result, 0});
    typed.Append(phrase, {KeywordRowKind::Averages});
    phrase.results[0].backlinks = CountCellOf("10");
    phrase.averageBacklinks = 10;
    phrase.averagePageRank = 2;
    typed.Update(3, phrase, {KeywordRowKind::Result, 0});
    typed.Update(4, phrase, {KeywordRowKind::Averages});
    ASSERT_EQ(typed.RowCount(), 4);
    EXPECT_EQ(typed.Cells(1), (GridRow{"", "<b>old</b>", "<b>1 results</b>", "", "", ""}));
    EXPECT_EQ(typed.Cells(3), (GridRow{"1", "T", "http://a.localhost/", "10", "", "2"}));
    EXPECT_EQ(typed.Cells(4), (GridRow{"", "", "<b>Averages:</b>", "<b>10</b>", "", "<b>2</b>"}));
    EXPECT_EQ(PhraseAverages(typed), (std::vector<PhraseAverage>{{"new", 10, 0, 2}}));
}

} // namespace

} // namespace veltrane
