/*
 * Pins the row rules of StringTable: when it counts as empty, how result rows fill it after a
 * reset, and what narrowing loses.
 */
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

TEST(StringTable, EmptyTableConvention) {
    struct Case {
        const char* name;
        Rows rows;
        bool empty;
    };
    // Empty means two rows with cell 0 of row 1 blank. An "OK" in cell 1 does not change that,
    // while a lone title row or a third blank row makes the table not empty.
    const std::vector<Case> cases = {
        {"two rows, row 1 blank", {{"URL", "Status"}, {"", ""}}, true},
        {"two rows, only cell 0 of row 1 blank", {{"URL", "Status"}, {"", "OK"}}, true},
        {"two rows, cell 0 of row 1 set", {{"URL", "Status"}, {"http://a/", ""}}, false},
        {"title row only", {{"URL", "Status"}}, false},
        {"three rows, row 1 blank", {{"URL", "Status"}, {"", ""}, {"", ""}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableOf(c.rows).IsEmpty(), c.empty);
    }
}

TEST(StringTable, ResetThenAddResultRows) {
    StringTable table = TableOf({{"URL", "Status"}, {"http://a/", "OK"}, {"http://b/", "OK"}});
    table.Reset();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(CellsOf(table), (Rows{{"URL", "Status"}, {"", ""}}));

    // The first row added takes the blank row that Reset left, the second is appended, and a row
    // with too few cells is padded with blanks.
    table.AddResultRow({"http://c/", "Duplicate"});
    table.AddResultRow({"http://d/"});
    EXPECT_FALSE(table.IsEmpty());
    EXPECT_EQ(CellsOf(table), (Rows{{"URL", "Status"}, {"http://c/", "Duplicate"}, {"http://d/", ""}}));
}

TEST(StringTable, NarrowingDropsCellsForGood) {
    StringTable table = TableOf({{"a", "b", "c"}});
    table.SetColCount(1);
    table.SetColCount(3);
    EXPECT_EQ(CellsOf(table), (Rows{{"a", "", ""}}));
}

} // namespace

} // namespace veltrane
