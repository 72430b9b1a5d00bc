// A table written and read back gives the same cells, line breaks aside (any break, and a
// VT, reads back as CR LF). The cells hold any bytes except the other delimiter candidates
// ("; # TAB | @ * - + &"): bare in two lines, those would be taken for the delimiter, as
// files from earlier releases want.

#include "FuzzCheck.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace veltrane;

namespace {

constexpr std::string_view kOtherCandidates = ";#\t|@*-+&";

std::string CellFrom(FuzzedDataProvider& input) {
    std::string text = input.ConsumeRandomLengthString(40);
    for (char& c : text)
        if (kOtherCandidates.find(c) != std::string_view::npos) c = 'x';
    return text;
}

std::string AsRead(std::string_view written) {
    std::string out;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\r' || c == '\n' || c == '\x0B') {
            out += "\r\n";
            if (c == '\r' && i + 1 < written.size() && written[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int cols = input.ConsumeIntegralInRange(1, 5);
    const int rows = input.ConsumeIntegralInRange(1, 8);
    const std::size_t piece = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    StringTable table(cols, rows);
    bool markup = false;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            table.SetCell(col, row, CellFrom(input));
            markup = markup || fuzz::Contains(table.Cell(col, row), "<");
        }

    const std::string text = CsvText(table);
    // Markup removal changes nothing in a table without markup.
    if (!markup) FUZZ_CHECK(CsvText(table, CsvMarkup::Remove) == text);

    StringTable back(1, 1);
    ReadCsvText(back, text, piece);
    FUZZ_CHECK(back.ColCount() == cols);
    FUZZ_CHECK(back.RowCount() == rows);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            FUZZ_CHECK(back.Cell(col, row) == AsRead(table.Cell(col, row)));
    return 0;
}
