#pragma once

// The results files: comma-separated text, one line per table row, in the byte-exact form
// that earlier releases wrote and read, so old exports keep importing.

#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class StringTable;

// Raised by both operations; what() is the text the user sees.
class CsvFileError final : public std::runtime_error {
public:
    explicit CsvFileError(const std::string& text, int systemError = 0)
        : std::runtime_error(text), systemError_(systemError) {}
    // The system's error number when the system refused (EPIPE, ENOSPC...); 0 otherwise.
    int SystemError() const { return systemError_; }

private:
    int systemError_;
};

// Whether an export writes cell markup as it stands or as the file shows it: "<BR>" and
// "<HR>" (any case) become line breaks and every other tag goes. The export commands remove
// it.
enum class CsvMarkup { Keep, Remove };

// How an export writes its cells.
struct CsvWriteOptions {
    CsvWriteOptions(CsvMarkup m = CsvMarkup::Keep) : markup(m) {} // NOLINT: a markup choice alone is the usual case
    CsvMarkup markup = CsvMarkup::Keep;
    // A "'" before every cell a spreadsheet would read as a formula (FormulaSafeCell).
    bool escapeFormulas = false;
    // Control bytes other than CR and LF written as "\xNN": for a terminal, where they act.
    bool showControlBytes = false;
};

// The cell with a "'" before it when it starts with "=", "+", "-", "@", TAB or CR and is
// neither a number ("-12", "+3.5", "-1,234") nor a lone "-"; otherwise the cell as it is.
std::string FormulaSafeCell(std::string_view cell);

// The bytes with every control byte other than CR and LF (and DEL) as "\xNN".
std::string ShowControlBytes(std::string_view bytes);

// Writes every row and column of the table to path. The file is written beside the target
// under a temporary name and renamed over it once complete, so a failed export leaves the
// previous file as it was. Throws CsvFileError: "Cannot Create file <path>" when nothing
// could be created, the system's error text when writing fails part of the way through.
void WriteCsvFile(const StringTable& table, const std::string& path, const CsvWriteOptions& options = {});

// The cell text as an export with markup removal writes it, before quoting.
std::string RemoveCsvMarkup(const std::string& text);

// Writes rows one at a time to an open descriptor, in exactly the bytes WriteCsvFile gives
// for a table holding the same rows, so a long run can stream its results. Buffered: Flush
// (or the end of the writer's life, where errors go unreported) hands the rows to the
// descriptor. WriteRow and Flush throw CsvFileError with the system's text.
class CsvRowWriter final {
public:
    CsvRowWriter(int fd, const CsvWriteOptions& options);
    ~CsvRowWriter();
    CsvRowWriter(const CsvRowWriter&) = delete;
    CsvRowWriter& operator=(const CsvRowWriter&) = delete;

    void WriteRow(const std::vector<std::string>& cells);
    void Flush();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads path into the table from row 0, column 0. The table ends with one row per line
// (at least 1) and is widened, never narrowed, to the widest line; cells no field reaches
// keep their text. Throws CsvFileError: "Cannot open file <path>", or the system's error
// text when reading fails part of the way through (the rows read so far stay).
void ReadCsvFile(StringTable& table, const std::string& path);

// The same reading for a file's bytes held in memory. pieceSize: how many bytes the reader
// takes at a time, as a slow pipe would hand them over; the table never depends on it.
void ReadCsvText(StringTable& table, std::string_view text,
                 std::size_t pieceSize = std::numeric_limits<std::size_t>::max());

// The bytes WriteCsvFile would write for the table.
std::string CsvText(const StringTable& table, CsvMarkup markup = CsvMarkup::Keep);

} // namespace veltrane
