// Counts read from link-index pages and from grid cells. A count is -1 or within 0 to
// 2147483647, and is the number its digits spell; a grouped figure reads back as itself; the
// count text cut from a page stands in it and holds no ')'; a cell read as an integer holds
// only blanks, a sign and digits, and every 32-bit integer written out reads back.

#include "FuzzCheck.h"

#include "core/Text.h"
#include "keywords/Metrics.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <limits>

using namespace veltrane;

namespace {

void CheckParseCount(std::string_view text) {
    const long long count = ParseCount(text);
    FUZZ_CHECK(count >= -1 && count <= std::numeric_limits<std::int32_t>::max());
    if (count < 0) return;
    std::string digits = ReplaceAll(Trim(text), ",", "");
    for (const char c : digits)
        FUZZ_CHECK(c >= '0' && c <= '9');
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
    FUZZ_CHECK(digits == std::to_string(count));
    if (count > 0) FUZZ_CHECK(ParseCount(FormatGrouped(count)) == count);
}

void CheckInlinkCountText(const std::string& page) {
    const std::string text = InlinkCountText(page);
    FUZZ_CHECK(fuzz::Contains(page, text));
    FUZZ_CHECK(!fuzz::Contains(text, ")"));
    CheckParseCount(text);
}

void CheckCellToInt(std::string_view text) {
    if (const auto value = CellToInt(text)) {
        std::size_t i = text.find_first_not_of(' ');
        FUZZ_CHECK(i != std::string_view::npos);
        if (text[i] == '+' || text[i] == '-') ++i;
        FUZZ_CHECK(i < text.size());
        for (; i < text.size(); ++i)
            FUZZ_CHECK(text[i] >= '0' && text[i] <= '9');
        FUZZ_CHECK(CellToInt(std::to_string(*value)) == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));
    CheckParseCount(text);
    CheckInlinkCountText(text);
    CheckInlinkCountText("<ol id=\"results-tab\" class=\"btn-list\"><li>Inlinks (" + text);
    CheckCellToInt(text);

    std::int32_t value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    FUZZ_CHECK(CellToInt(std::to_string(value)) == value);
    if (value != std::numeric_limits<std::int32_t>::min()) {
        const std::int32_t magnitude = value < 0 ? -value : value;
        FUZZ_CHECK(CellToInt("  +" + std::to_string(magnitude)) == magnitude);
    }
    if (value > 0) FUZZ_CHECK(ParseCount(FormatGrouped(value)) == value);
    return 0;
}
