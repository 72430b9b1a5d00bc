#pragma once

// Files and tables for the CSV tests: a private folder per test, raw bytes in and out, and
// tables built from and compared as rows of cell texts.

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <string>
#include <vector>

namespace veltrane {

using Rows = std::vector<std::vector<std::string>>;

// A fresh folder under the system temp folder, removed with everything in it.
class ScratchFolder final {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string Fixture(const std::string& name);

// A table as wide as its widest row, with rows.size() rows (at least 1).
StringTable TableOf(const Rows& rows);
// Every cell of every row, ColCount() cells a row.
Rows CellsOf(const StringTable& table);

// The text of the CsvFileError that f raises, or "(no error)".
template <class F> std::string CsvErrorOf(F&& f) {
    try {
        f();
    } catch (const CsvFileError& error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace veltrane
