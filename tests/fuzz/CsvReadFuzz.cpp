// Any bytes as a results file: the table never depends on how the bytes arrive, it has one
// row per line up to the end or a Ctrl-Z line, and line breaks in cells come only from VT,
// as CR LF.

#include "FuzzCheck.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <algorithm>

using namespace veltrane;

namespace {

// The lines a reader must see: split at LF, every CR dropped, a last empty line and
// everything from a line starting with Ctrl-Z on left out.
int LineCount(std::string_view text) {
    int lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t lf = text.find('\n', start);
        const bool last = lf == std::string_view::npos;
        if (last) lf = text.size();
        std::string line(text.substr(start, lf - start));
        std::erase(line, '\r');
        if (last && line.empty()) break;
        if (!line.empty() && line.front() == '\x1A') break;
        ++lines;
        if (last) break;
        start = lf + 1;
    }
    return lines;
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

    FUZZ_CHECK(whole.RowCount() == std::max(LineCount(text), 1));
    FUZZ_CHECK(whole.ColCount() >= 1);
    FUZZ_CHECK(pieces.RowCount() == whole.RowCount());
    FUZZ_CHECK(pieces.ColCount() == whole.ColCount());
    for (int row = 0; row < whole.RowCount(); ++row) {
        for (int col = 0; col < whole.ColCount(); ++col) {
            FUZZ_CHECK(pieces.Cell(col, row) == whole.Cell(col, row));
            FUZZ_CHECK(BreaksAreCrLf(whole.Cell(col, row)));
        }
    }
    return 0;
}
