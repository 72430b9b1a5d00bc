/*
 * Takes raw request targets, queries and host values apart, and formats text and numbers for the
 * replies. ValueStart finds a parameter for both RawParam and RawTail, and SplitHostPort does the
 * same work for HostNameOf and PortSuffixOf, on which StableUrlKey builds in turn. The string
 * views returned point into the caller's text, so that text must outlive them. Values come back
 * still encoded; DecodeQueryValue is a separate step, taken after the split so that an encoded '&'
 * does not end a value.
 */
#include "standin/Query.h"

#include "core/Text.h"
#include "core/Url.h"

#include <charconv>

namespace veltrane::standin {

namespace {

// Start of the value of the first parameter named key, or npos.
std::size_t ValueStart(std::string_view query, std::string_view key) {
    std::size_t at = 0;
    // at may equal the size, for an empty query or after a trailing '&'; substr then gives an
    // empty parameter and the next step ends the loop.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        std::string_view param = query.substr(at, end - at);
        // The size test guards the index behind the key, and the '=' test rejects longer names:
        // for "to" in "total=1&to=x", "total" fails and the result is 11, the position of "x".
        if (param.size() > key.size() && param.substr(0, key.size()) == key && param[key.size()] == '=')
            return at + key.size() + 1;
        if (param == key) return end; // "key" without "=": an empty value
        at = end + 1;
    }
    return std::string_view::npos;
}

} // namespace

Target SplitTarget(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

std::string DecodeQueryValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow, so "%4" at the end stays as it is. Decoded bytes are
        // not read again: "%2541" gives "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string_view> RawParam(std::string_view query, std::string_view key) {
    const std::size_t start = ValueStart(query, key);
    // Nothing means that the parameter is missing; a parameter without a value gives an empty view
    // instead.
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    return query.substr(start, end - start);
}

std::optional<std::string_view> RawTail(std::string_view query, std::string_view key) {
    const std::size_t start = ValueStart(query, key);
    if (start == std::string_view::npos) return std::nullopt;
    return query.substr(start);
}

std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports an overflow as an error and stops at the first character that is no
    // digit, so "12x" fails the end test.
    if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

namespace {

// Splits "host:port" (or "[v6]:port"); the port part is empty when there is none.
std::pair<std::string_view, std::string_view> SplitHostPort(std::string_view hostPort) {
    const auto colon = hostPort.rfind(':');
    const auto bracket = hostPort.rfind(']');
    // A last colon inside brackets belongs to the address: "[::1]" has no port, while "[::1]:8080"
    // splits before "8080".
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && bracket > colon))
        return {hostPort, {}};
    std::string_view port = hostPort.substr(colon + 1);
    for (char c : port)
        if (c < '0' || c > '9') return {hostPort, {}};
    return {hostPort.substr(0, colon), port};
}

} // namespace

std::string HostNameOf(std::string_view hostPort) {
    return LowerAscii(SplitHostPort(hostPort).first);
}

std::string PortSuffixOf(std::string_view hostPort) {
    const auto port = SplitHostPort(hostPort).second;
    return port.empty() ? std::string() : ":" + std::string(port);
}

std::string StableUrlKey(std::string_view url) {
    const UrlAuthority a = ReadAuthority(url, {SchemeRule::Anywhere});
    return std::string(url.substr(0, a.authorityAt)) + HostNameOf(a.authority) + std::string(a.rest);
}

// One pass over the input, so the '&' of a reference just written is not escaped again. The single
// quote is left alone, so attribute values need double quotes around them.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string Grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three: 1234567 gets
        // one with six left and one with three left. The test of i keeps "123" from starting with
        // a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace veltrane::standin
