/*
 * Reads table cells as numbers, refusing bad text instead of reading part of it. ParseCount
 * ignores commas but takes no sign; CellToInt takes a sign but no commas.
 */
#include "core/CountText.h"

#include "core/Text.h"

#include <limits>
#include <string>

namespace veltrane {

namespace {
constexpr long long kMaxCount = std::numeric_limits<std::int32_t>::max();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

long long ParseCount(std::string_view text) {
    const std::string digits = ReplaceAll(Trim(text), ",", "");
    if (digits.empty()) return -1;
    long long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return -1;
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long run of digits cannot overflow value.
        if (value > kMaxCount) return -1;
    }
    return value;
}

std::optional<std::int32_t> CellToInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Lets 2147483648 through because it is valid after a minus; the range check below refuses
        // it without one.
        if (value > kMaxCount + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > kMaxCount || value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace veltrane
