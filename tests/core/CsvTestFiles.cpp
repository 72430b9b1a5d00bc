/*
 * Supplies the CSV tests with temporary folders, whole files as raw bytes, and conversion between
 * lists of rows and tables. Failing to create a folder or to open a file throws, so a broken setup
 * is not mistaken for wrong CSV output.
 */
#include "CsvTestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veltrane {

ScratchFolder::ScratchFolder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the real folder
    // name is known only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrane-csv-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // With an error code remove_all does not throw on a file system error, which in a destructor
    // would end the whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, so tests can compare the list only once it is
    // sorted.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Fixture(const std::string& name) {
    return std::string(VELTRANE_TEST_DATA) + "/csv/" + name;
}

StringTable TableOf(const Rows& rows) {
    // Starting at 1 gives an empty list of rows a table of one column instead of none.
    std::size_t width = 1;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    StringTable table(static_cast<int>(width), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return table;
}

Rows CellsOf(const StringTable& table) {
    Rows rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.Row(r));
    return rows;
}

} // namespace veltrane
