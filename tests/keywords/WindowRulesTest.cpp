/*
 * Checks two rules for the keyword table: how far the URL column shrinks to fit the grid, and
 * which rows get their bold marks back. The first works on plain widths and the second changes a
 * StringTable in place, so neither needs a window.
 */
#include "core/StringTable.h"
#include "keywords/Autofit.h"
#include "keywords/BoldMarks.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

const std::vector<int> kWidths = {20, 160, 160, 89, 85, 64}; // 578 in all

TEST(Autofit, UrlColumnGivesUpTheEvenPartOfTheExcess) {
    struct Case {
        int gridWidth, margin, urlWidth;
    };
    // The excess is 578 plus the margin less the grid width, and an odd pixel is left over: 7
    // takes 6 from 160 and gives 154. At a grid width of 400 the excess is 200, more than the
    // column has, so the floor of 10 applies.
    const std::vector<Case> cases = {
        {578 + 22, 22, 160},     // fits exactly
        {578 + 22 - 1, 22, 160}, // excess 1: nothing
        {578 + 22 - 7, 22, 154}, // excess 7: loses 6
        {578 + 24 - 8, 24, 152}, // the window's own margin
        {400, 22, 10},           // excess beyond the column: kept at 10 px
        {0, 24, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutofitUrlColumnWidth(kWidths, c.gridWidth, c.margin), c.urlWidth) << c.gridWidth;
    // A column the user already made narrower than 10 px is not widened by the cut.
    EXPECT_EQ(AutofitUrlColumnWidth({20, 160, 6, 89, 85, 64}, 100, 22), 6);
}

// The row count is fixed at creation and rows may be shorter than six cells; the rest are simply
// not set.
StringTable TableOf(const std::vector<std::vector<std::string>>& rows) {
    StringTable table(6, static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            table.SetCell(c, r, rows[r][c]);
    return table;
}

TEST(BoldMarks, HeaderAndAveragesRowsGetTheirBoldBack) {
    StringTable table = TableOf({
        {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"},
        {"", "espresso", "1,230 results", "", "", ""},
        {"1", "Page about results", "http://a/results", "12", "3", "4"},
        {"", "", "Averages:", "1,500", " ", "4"},
        {"", "", "", "", "", ""},
        {" ", "kept", "no marks here", "", "", ""},
    });
    // Changes the table in place. A row needs an empty first cell to count as a phrase row: the
    // numbered row stays plain although its texts contain "results", and so does the row whose
    // first cell is a space.
    RestoreBoldMarks(table);
    EXPECT_EQ(table.Row(0), (std::vector<std::string>{"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"}));
    EXPECT_EQ(table.Row(1), (std::vector<std::string>{"", "<b>espresso</b>", "<b>1,230 results</b>", "", "", ""}));
    EXPECT_EQ(table.Row(2), (std::vector<std::string>{"1", "Page about results", "http://a/results", "12", "3", "4"}));
    // The cell holding just a space gets no marks, while the filled averages around it do.
    EXPECT_EQ(table.Row(3), (std::vector<std::string>{"", "", "<b>Averages:</b>", "<b>1,500</b>", " ", "<b>4</b>"}));
    EXPECT_EQ(table.Row(4), (std::vector<std::string>(6)));
    EXPECT_EQ(table.Row(5), (std::vector<std::string>{" ", "kept", "no marks here", "", "", ""}));
}

} // namespace

} // namespace veltrane
