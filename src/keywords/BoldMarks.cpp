/*
 * Tells the program's own rows from result rows by column 0, which holds a result's ordinal, and
 * puts bold tags back on the program's rows. Row 0 is left out throughout. RestoreBoldMarks adds
 * tags without looking for existing ones, so it expects a table that has none.
 */
#include "keywords/BoldMarks.h"

#include "core/StringTable.h"
#include "core/Text.h"

namespace veltrane {

namespace {
std::string Bold(const std::string& text) {
    return "<b>" + text + "</b>";
}

bool IsResultRow(const StringTable& table, int row) {
    return !Trim(table.Cell(0, row)).empty(); // result rows carry their ordinal
}
} // namespace

bool CarriesBoldMarks(const StringTable& table, int col, int row) {
    return row >= 1 && col >= 1 && !IsResultRow(table, row);
}

void RestoreBoldMarks(StringTable& table) {
    table.SuspendRepaint();
    for (int row = 1; row < table.RowCount(); ++row) {
        if (IsResultRow(table, row)) continue;
        if (table.Cell(2, row).find("results") != std::string::npos) {
            table.SetCell(1, row, Bold(table.Cell(1, row)));
            table.SetCell(2, row, Bold(table.Cell(2, row)));
        }
        if (table.Cell(2, row).find("Averages:") != std::string::npos) {
            table.SetCell(2, row, Bold(table.Cell(2, row)));
            // A blank cell stays blank instead of gaining an empty pair of tags.
            for (int col = 3; col <= 5; ++col)
                if (!Trim(table.Cell(col, row)).empty()) table.SetCell(col, row, Bold(table.Cell(col, row)));
        }
    }
    table.ResumeRepaint();
}

} // namespace veltrane
