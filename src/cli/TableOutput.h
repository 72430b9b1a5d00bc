#pragma once

// Where a command's table goes: a file (written beside its name and renamed over it once
// the run has ended, so a run that cannot finish never leaves half an old file) or standard
// output, as CSV in the window's export bytes or as JSON, one object per row keyed by the
// column titles. Rows stream out as they are written.

#include "core/CsvFile.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane {

class OutputError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends the program as a closed pipe ends programs that write to it (the signal's status, no
// message): the reader down the pipe has all it wanted.
[[noreturn]] void EndOnClosedPipe();

// Throws OutputError when path ("-" is always fine) cannot be written: checked before a run,
// so that a bad place to write costs no work.
void CheckWritable(const std::string& path);

enum class OutputFormat;

class TableOutput final {
public:
    // path "-": standard output. Opens (creates the temporary file) at once, so a place that
    // cannot be written is known before any work. Throws OutputError.
    // escapeFormulas: CSV cells a spreadsheet would run get a "'" (FormulaSafeCell). CSV to a
    // terminal shows its control bytes as "\xNN".
    TableOutput(const std::string& path, OutputFormat format, std::vector<std::string> titles,
                bool escapeFormulas = false);
    // Without Finish: a file target is left as it was.
    ~TableOutput();
    TableOutput(const TableOutput&) = delete;
    TableOutput& operator=(const TableOutput&) = delete;

    // One table row: its cells for CSV (markup removed as the window's export removes it)
    // and its JSON object for the JSON formats; a row with an empty object (a keyword table's
    // header, averages and separator rows) has no JSON record. Throws OutputError.
    void WriteRow(const std::vector<std::string>& cells, const std::string& jsonObject);
    // Completes the text and puts the file in place. Throws OutputError.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veltrane
