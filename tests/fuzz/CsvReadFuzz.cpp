// Any bytes as a results file: the table never depends on how the bytes arrive, it has one
// row per line up to the end or a Ctrl-Z line, no row has more fields than its line has
// bytes plus one, and line breaks in cells come only from VT, as CR LF.

#include "FuzzCheck.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <algorithm>
#include <vector>

using namespace veltrane;

namespace {

// The lengths of the lines a reader must see: split at LF, every CR dropped, a last empty
// line and everything from a line starting with Ctrl-Z on left out.
std::vector<std::size_t> LineLengths(std::string_view text) {
    std::vector<std::size_t> lengths;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        if (last) lf = text.size();
        std::string line(text.substr(start, lf - start));
        std::erase(line, '\r');
        if (last && line.empty()) break;
        if (!line.empty() && line.front() == '\x1A') break;
        lengths.push_back(line.size());
        if (last) break;
        start = lf + 1;
    }
    return lengths;
}

bool BreaksAreCrLf(std::string_view cell) {
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] == '\r' && (i + 1 == cell.size() || cell[i + 1] != '\n')) return false;
        if (cell[i] == '\n' && (i == 0 || cell[i - 1] != '\r')) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks how many bytes the reader is handed at a time.
    const std::size_t piece = data[0] % 16 + 1;
    const std::string_view text = fuzz::AsText(data + 1, size - 1);

    StringTable whole(1, 1);
    ReadCsvText(whole, text);
    StringTable pieces(1, 1);
    ReadCsvText(pieces, text, piece);

    const std::vector<std::size_t> lines = LineLengths(text);
    FUZZ_CHECK(whole.RowCount() == std::max(static_cast<int>(lines.size()), 1));
    FUZZ_CHECK(whole.ColCount() >= 1);
    FUZZ_CHECK(pieces.RowCount() == whole.RowCount());
    FUZZ_CHECK(pieces.ColCount() == whole.ColCount());
    // A line of n bytes has at most n + 1 fields; the cells after those stay empty. Looking
    // at only those keeps a wide table from costing rows times columns.
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const int r = static_cast<int>(row);
        const int fields = static_cast<int>(std::min<std::size_t>(lines[row] + 1, whole.ColCount()));
        for (int col = 0; col < fields; ++col) {
            FUZZ_CHECK(pieces.Cell(col, r) == whole.Cell(col, r));
            FUZZ_CHECK(BreaksAreCrLf(whole.Cell(col, r)));
        }
        if (fields < whole.ColCount()) FUZZ_CHECK(whole.Cell(whole.ColCount() - 1, r).empty());
    }
    return 0;
}
