/*
 * Byte-wise string primitives used by the marker cutters, the URL helpers and the export reader.
 * Searches return 1-based positions with 0 for a miss, so a result can be tested as a condition
 * but needs one subtracted before it indexes a string. Both replace functions share one loop and
 * differ only in the search they pass in.
 */
#include "core/Text.h"

#include <algorithm>

namespace veltrane {

namespace {
// Takes an unsigned byte: as a negative char, a UTF-8 byte of 0x80 or above would count as blank.
bool IsBlank(unsigned char c) { return c <= 32; }
} // namespace

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

std::string Copy(std::string_view text, long long start, long long count) {
    if (count <= 0) return {};
    // Raising the start does not shorten the count: Copy("abc", -1, 2) gives "ab".
    if (start < 1) start = 1;
    if (start > static_cast<long long>(text.size())) return {};
    return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

std::size_t Pos(std::string_view needle, std::string_view text) {
    if (needle.empty() || text.empty()) return 0;
    auto p = text.find(needle);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosNoCase(std::string_view needle, std::string_view text) {
    // std::search matches an empty needle at the very start, which would come out as 1; the guard
    // gives 0, as in Pos.
    if (needle.empty() || text.empty() || needle.size() > text.size()) return 0;
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
    return it == text.end() ? 0 : static_cast<std::size_t>(it - text.begin()) + 1;
}

namespace {
template <typename Find>
std::string ReplaceAllWith(std::string_view text, std::string_view from, std::string_view to, Find find) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        // The hit is relative to at. For "aXbX" with X replaced by YY, the first hit is 2 and
        // moves at to 2; the rest "bX" gives 2 again, and the result is "aYYbYY".
        std::size_t hit = find(text.substr(at));
        if (hit == 0) break;
        out.append(text.substr(at, hit - 1));
        out.append(to);
        // Moves past the match in the source only, so replacement text is not searched again and
        // to may contain from.
        at += hit - 1 + from.size();
    }
    out.append(text.substr(at));
    return out;
}
} // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceAllWith(text, from, to, [from](std::string_view rest) { return Pos(from, rest); });
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceAllWith(text, from, to, [from](std::string_view rest) { return PosNoCase(from, rest); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads b for the full length of
    // a.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace veltrane
