#pragma once

namespace veltrane {

// An exported results file has lost its markup; this puts the bold back on header rows
// (their statistics cell says "results") and on averages rows.

class StringTable;

void RestoreBoldMarks(StringTable& table);

} // namespace veltrane
