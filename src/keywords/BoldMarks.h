#pragma once

namespace veltrane {

class StringTable;

// An exported results file has lost its markup; this puts the bold back on header rows
// (their statistics cell says "results") and on averages rows.
void RestoreBoldMarks(StringTable& table);

// Where the main window's table carries the program's own bold: the phrase's header and its
// averages, the rows without a result's ordinal. A result row's title and counts are the
// page's or the service's text, whose tags show as they stand.
bool CarriesBoldMarks(const StringTable& table, int col, int row);

} // namespace veltrane
