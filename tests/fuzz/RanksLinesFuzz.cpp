// The domain ranks import's line reader over any bytes, handed over in pieces of any size,
// with a line bound picked by the input; then each line through the line parser. The lines
// given are the data's lines in order, without their ends, none over the bound; the reader
// refuses exactly when the next line is over it (and keeps refusing), ends in a failure
// exactly when the data does, and a piece after the last line end is a line only when the
// data ended cleanly. A parsed line has six fields, a place from 1 and a figure above 0.

#include "FuzzCheck.h"

#include "store/RanksFormat.h"
#include "store/RanksLines.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

using namespace veltrane;
using ranks::LineReader;

namespace {

// The length of the line starting at `at` without its end; a '\r' before its '\n', or last
// in the data, is no part of it.
std::size_t LineLength(std::string_view data, std::size_t at) {
    std::size_t end = data.find('\n', at);
    if (end == std::string_view::npos) end = data.size();
    return end - at - (end > at && data[end - 1] == '\r' ? 1 : 0);
}

void CheckParsed(std::string_view line) {
    ranks::RanksLine record;
    std::string reason;
    std::size_t tabs = 0;
    for (const char c : line)
        tabs += c == '\t';
    if (!ranks::ParseRanksLine(line, record, reason)) {
        FUZZ_CHECK(!reason.empty());
        return;
    }
    FUZZ_CHECK(tabs >= ranks::kFields - 1);
    FUZZ_CHECK(record.prPos >= 1 && record.prPos <= ranks::kMostPrPos);
    FUZZ_CHECK(std::isfinite(record.value) && record.value > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    const std::size_t bound = input.ConsumeIntegralInRange<std::size_t>(0, 80);
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 100);
    const bool failing = input.ConsumeBool();
    const std::string data = input.ConsumeRemainingBytesAsString();

    std::size_t given = 0;
    LineReader reader(
        [&](char* into, std::size_t room) -> std::ptrdiff_t {
            FUZZ_CHECK(room >= 1);
            // Pieces of changing size, shorter than the room at times.
            const std::size_t n = std::min({room, data.size() - given, 1 + (given * 7 + chunk) % chunk});
            if (n == 0) return failing ? -1 : 0;
            data.copy(into, n, given);
            given += n;
            return static_cast<std::ptrdiff_t>(n);
        },
        bound, chunk);

    std::size_t at = 0; // where the next line starts in data
    std::string_view line;
    for (;;) {
        const LineReader::Step step = reader.Next(line);
        if (step != LineReader::Step::Line) {
            const bool overBound = at < data.size() && LineLength(data, at) > bound;
            FUZZ_CHECK((step == LineReader::Step::TooLong) == overBound);
            if (step == LineReader::Step::TooLong) FUZZ_CHECK(reader.Next(line) == LineReader::Step::TooLong);
            if (step == LineReader::Step::End) FUZZ_CHECK(!failing && at == data.size());
            if (step == LineReader::Step::Failed) FUZZ_CHECK(failing && data.find('\n', at) == std::string::npos);
            break;
        }
        FUZZ_CHECK(line.size() <= bound);
        FUZZ_CHECK(line.find('\n') == std::string_view::npos);
        FUZZ_CHECK(line.size() == LineLength(data, at));
        FUZZ_CHECK(std::string_view(data).substr(at, line.size()) == line);
        const std::size_t newline = data.find('\n', at);
        if (newline == std::string::npos) FUZZ_CHECK(!failing);
        at = newline == std::string::npos ? data.size() : newline + 1;
        CheckParsed(line);
    }
    return 0;
}
