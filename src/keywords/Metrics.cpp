#include "keywords/Metrics.h"

#include "core/Text.h"
#include "core/TextCut.h"
#include "core/UrlHelpers.h"

#include <cmath>
#include <limits>

namespace veltrane {

namespace {
constexpr std::string_view kBacklinksTemplate = "http://_HOST_/search?p=_SITE_&bwm=i&bwmo=&bwmf=u";
constexpr std::string_view kSiteLinksTemplate = "http://_HOST_/search?p=_SITE_&bwm=i&bwmo=&bwmf=s";
constexpr long long kMaxCount = std::numeric_limits<std::int32_t>::max();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

std::string LinkIndexUrl(std::string_view host, CountKind kind, std::string_view resultUrl) {
    const std::string_view tmpl = kind == CountKind::Backlinks ? kBacklinksTemplate : kSiteLinksTemplate;
    return ReplaceAllNoCase(ReplaceAll(tmpl, "_HOST_", host), "_SITE_", UrlEncode(resultUrl));
}

std::string InlinkCountText(std::string page) {
    std::string tabList;
    TakeBlock(page, tabList, "<ol id=\"results-tab\" class=\"btn-list\">", "</ol>");
    std::string count;
    TakeBetween(tabList, count, "Inlinks (", ")");
    return count;
}

long long ParseCount(std::string_view text) {
    const std::string digits = ReplaceAll(Trim(text), ",", "");
    if (digits.empty()) return -1;
    long long value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return -1;
        value = value * 10 + (c - '0');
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
        if (value > kMaxCount + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > kMaxCount || value < std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int64_t RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
    return result;
}

std::string FormatGrouped(std::int64_t value) {
    if (value == 0) return {};
    const bool negative = value < 0;
    std::string digits = std::to_string(value);
    if (negative) digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return negative ? "-" + out : out;
}

std::optional<std::int64_t> PhraseAverages::TakeAverage(Accumulator& acc) {
    std::optional<std::int64_t> average;
    if (acc.count > 0) average = RoundHalfEven(static_cast<double>(acc.sum) / static_cast<double>(acc.count));
    acc = {};
    return average;
}

std::optional<std::string> PhraseAverages::TakeGrouped(Accumulator& acc) {
    const auto average = TakeAverage(acc);
    if (!average) return std::nullopt;
    return "<b>" + FormatGrouped(*average) + "</b>";
}

std::optional<std::string> PhraseAverages::TakePageRankCell() {
    const auto average = TakeAverage(pageRank_);
    if (!average) return std::nullopt;
    return "<b>" + std::to_string(*average) + "</b>";
}

} // namespace veltrane
