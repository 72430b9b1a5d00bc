// The marker cutters every page scraper uses, with markers and text from the input. What a
// cut hands back and what it leaves in the buffer put together are the buffer from the
// (first) marker on; the end marker found is the first one; positions are checked against a
// plain search over folded copies.

#include "FuzzCheck.h"

#include "core/Text.h"
#include "core/TextCut.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace veltrane;

namespace {

// 1-based position of the first match ignoring A-Z case, 0 for none or an empty needle.
std::size_t FirstNoCase(std::string_view needle, std::string_view text) {
    if (needle.empty()) return 0;
    const std::size_t at = LowerAscii(text).find(LowerAscii(needle));
    return at == std::string::npos ? 0 : at + 1;
}

void CheckTakeBetween(const std::string& original, const std::string& start, const std::string& end) {
    std::string buffer = original;
    std::string between = "stale";
    const std::size_t s = FirstNoCase(start, original);
    const bool found = TakeBetween(buffer, between, start, end);
    FUZZ_CHECK(found == (s > 0));
    if (!found) {
        FUZZ_CHECK(buffer.empty() && between.empty());
        return;
    }
    const std::string after = original.substr(s - 1 + start.size());
    FUZZ_CHECK(between + buffer == after);
    const std::size_t e = FirstNoCase(end, after);
    FUZZ_CHECK(between.size() == (e > 0 ? e - 1 : 0));
    if (e > 0) FUZZ_CHECK(StartsWithNoCase(buffer, end));
}

void CheckTakeBlock(const std::string& original, const std::string& start, const std::string& end,
                    const std::string& alt) {
    std::string buffer = original;
    std::string block = "stale";
    std::size_t s = FirstNoCase(start, original);
    const std::size_t s2 = FirstNoCase(alt, original);
    if (s2 > 0 && s2 < s) s = s2;
    const bool found = TakeBlock(buffer, block, start, end, alt);
    FUZZ_CHECK(found == (s > 0));
    if (!found) {
        FUZZ_CHECK(buffer.empty() && block.empty());
        return;
    }
    const std::string from = original.substr(s - 1);
    FUZZ_CHECK(StartsWithNoCase(from, s2 == s ? alt : start));
    const std::size_t e = FirstNoCase(end, from);
    if (e == 0) {
        FUZZ_CHECK(block.empty() && buffer == from);
        return;
    }
    FUZZ_CHECK(block + buffer == from);
    FUZZ_CHECK(block.size() == e - 1 + end.size());
    FUZZ_CHECK(EqualsNoCase(block.substr(block.size() - end.size()), end));
}

void CheckFindFrom(const std::string& needle, const std::string& text, long long start) {
    const std::size_t at = FindFrom(needle, text, start);
    if (needle.empty() || start > static_cast<long long>(text.size())) {
        FUZZ_CHECK(at == 0);
        return;
    }
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
    const std::size_t expected = text.find(needle, from);
    FUZZ_CHECK(at == (expected == std::string::npos ? 0 : expected + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string start = input.ConsumeRandomLengthString(8);
    const std::string end = input.ConsumeRandomLengthString(8);
    const std::string alt = input.ConsumeRandomLengthString(8);
    const long long from = input.ConsumeIntegralInRange<long long>(-2, 300);
    const std::string text = input.ConsumeRemainingBytesAsString();

    FUZZ_CHECK(PosNoCase(start, text) == (start.size() > text.size() ? 0 : FirstNoCase(start, text)));
    CheckTakeBetween(text, start, end);
    CheckTakeBlock(text, start, end, alt);
    CheckFindFrom(start, text, from);
    return 0;
}
