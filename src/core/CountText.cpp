/*
 * Reads count, PageRank and statistics cells as numbers and writes numbers as grouped text. The
 * readers differ: ParseCount drops commas and refuses signs, CellToInt takes a sign but no commas,
 * and ResultsTotal needs a count only at the start. The cell builders read the number before
 * moving the text into the cell, so a text that is no number still shows, without a value.
 */
#include "core/CountText.h"

#include "core/CsvFile.h"
#include "core/Text.h"

#include <limits>

namespace veltrane {

namespace {
constexpr long long kMaxCount = std::numeric_limits<std::int32_t>::max();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string Grouped(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it on are a multiple of three: in
        // 1234567, before the 2 (six left) and the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}
} // namespace

long long ParseCount(std::string_view text) {
    const std::string digits = ReplaceAll(Trim(text), ",", "");
    if (digits.empty()) return -1;
    long long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return -1;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value stays far inside long long however long the text is.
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
        // One more than the int32 maximum passes here, because -2147483648 is built up as
        // 2147483648 before its sign is applied.
        if (value > kMaxCount + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > kMaxCount || value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string FormatGrouped(std::int64_t value) {
    if (value == 0) return {};
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    // Cutting the minus from the text avoids negating the smallest int64, which would overflow.
    if (negative) digits.erase(0, 1);
    return negative ? "-" + Grouped(digits) : Grouped(digits);
}

std::string GroupedDigits(std::uint64_t value) {
    return Grouped(std::to_string(value));
}

CountCell CountCellOf(std::string shown) {
    const long long count = ParseCount(shown);
    CountCell cell{std::move(shown), std::nullopt};
    if (count >= 0) cell.value = static_cast<std::uint64_t>(count);
    return cell;
}

// The value is read back from the grouped text, so ParseCount's limit applies: 3000000000 shows as
// 3,000,000,000 with no value.
CountCell CountCellOfCount(std::optional<std::uint64_t> count) {
    return CountCellOf(count ? GroupedDigits(*count) : std::string());
}

AuthorityFigure AuthorityFigureOf(std::string shown) {
    const auto value = CellToInt(shown);
    return {std::move(shown), value};
}

CountCell RankCellOf(AuthorityFigure figure) {
    CountCell cell{std::move(figure.shown), std::nullopt};
    if (figure.value && *figure.value >= 0) cell.value = static_cast<std::uint64_t>(*figure.value);
    return cell;
}

CountCell RankCellOf(std::string shown) {
    return RankCellOf(AuthorityFigureOf(std::move(shown)));
}

CountCell StatisticsCellOf(std::string shown) {
    // Markup is removed only for reading the total; shown keeps it.
    const auto total = ResultsTotal(RemoveCsvMarkup(shown));
    return {std::move(shown), total};
}

std::optional<unsigned long long> ResultsTotal(std::string_view statistics) {
    const std::string text = Trim(statistics);
    unsigned long long total = 0;
    bool digits = false;
    std::size_t i = 0;
    for (; i < text.size() && (IsDigit(text[i]) || text[i] == ','); ++i) {
        if (text[i] == ',') continue;
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap unnoticed.
        if (total > (std::numeric_limits<unsigned long long>::max() - digit) / 10) return std::nullopt;
        total = total * 10 + digit;
        digits = true;
    }
    // The count ends at a blank or an entity ("1,230&nbsp;results"); "32,81k" is no count.
    const bool ended = i == text.size() || static_cast<unsigned char>(text[i]) <= ' ' || text[i] == '&';
    if (!digits || !ended) return std::nullopt;
    return total;
}

} // namespace veltrane
