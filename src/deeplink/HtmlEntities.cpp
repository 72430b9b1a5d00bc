#include "deeplink/HtmlEntities.h"

#include <array>
#include <utility>

namespace veltrane {

namespace {

// Reads an integer the way the numeric entity wants it: leading blanks, a sign, an
// optional hexadecimal prefix, then digits until the first byte that does not fit.
// Whatever was read counts; the value saturates far above U+10FFFF, so huge texts stay
// "too large" instead of wrapping into a valid code point.
long long ReadEntityNumber(std::string_view text) {
    constexpr long long kSaturated = 0x7FFFFFFFLL + 1;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * base + digit;
        if (value > kSaturated) value = kSaturated;
    }
    return negative ? -value : value;
}

constexpr std::array<std::pair<std::string_view, char>, 5> kNamed{{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&nbsp;", ' '},
    {"&quot;", '"'},
}};

} // namespace

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string EncodeUtf8(long long cp) {
    std::string out;
    if (cp <= 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return out;
    AppendUtf8(out, static_cast<std::uint32_t>(cp));
    return out;
}

std::string DecodeHtmlEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The next ";" at or after the current position, found once and reused: a text of many
    // "&#" and no ";" is read in one pass.
    std::size_t nextSemicolon = 0;
    bool semicolonKnown = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out.push_back(text[i++]);
            continue;
        }
        const std::string_view rest = text.substr(i);
        bool decoded = false;
        for (const auto& [name, c] : kNamed) {
            if (rest.starts_with(name)) {
                out.push_back(c);
                i += name.size();
                decoded = true;
                break;
            }
        }
        if (decoded) continue;
        if (rest.size() > 1 && rest[1] == '#') {
            if (!semicolonKnown || (nextSemicolon != std::string_view::npos && nextSemicolon < i + 2)) {
                nextSemicolon = text.find(';', i + 2);
                semicolonKnown = true;
            }
            if (nextSemicolon != std::string_view::npos) {
                const std::size_t semicolon = nextSemicolon - i;
                // Every numeric form is at least as long as the UTF-8 bytes of the code
                // point it can name, so the result never outgrows the input.
                out += EncodeUtf8(ReadEntityNumber(rest.substr(2, semicolon - 2)));
                i += semicolon + 1;
                continue;
            }
        }
        out.push_back('&');
        ++i;
    }
    return out;
}

} // namespace veltrane
