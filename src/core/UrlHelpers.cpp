/*
 * Cuts a URL down to its site root and converts percent escapes in both directions. Encoding works
 * byte by byte in one pass, while decoding makes repeated replacements over its own output, so the
 * two are not exact inverses.
 */
#include "core/UrlHelpers.h"

#include "core/Text.h"

namespace veltrane {

std::string SiteRootOf(std::string_view url) {
    std::string rest = Trim(url);
    std::string prefix;
    auto takePrefix = [&](std::string_view p) {
        if (StartsWithNoCase(rest, p)) {
            rest.erase(0, p.size());
            prefix.append(p);
        }
    };
    takePrefix("https://");
    takePrefix("http://");
    takePrefix("www.");
    auto slash = rest.find('/');
    if (slash != std::string::npos) rest.erase(slash);
    return prefix + rest;
}

std::string PercentDecode(std::string_view text) {
    static constexpr char lowerHex[] = "0123456789abcdef";
    static constexpr char upperHex[] = "0123456789ABCDEF";
    std::string out(text);
    if (out.find('%') == std::string::npos) return out;
    // Escapes outside this range stay as written, for example %0A and %7E.
    for (int c = 32; c <= 125; ++c) {
        const std::string replacement(1, static_cast<char>(c));
        for (const char* hex : {lowerHex, upperHex}) {
            // Code 74 is 0x4A, so the two rounds look for "%4a" and "%4A". The array has no
            // terminating zero, hence the explicit length of 3 below.
            const char escape[3] = {'%', hex[c >> 4], hex[c & 15]};
            if (out.find(std::string_view(escape, 3)) != std::string::npos)
                out = ReplaceAll(out, std::string_view(escape, 3), replacement);
        }
    }
    return out;
}

std::string UrlEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The unsigned type keeps the table index in range: byte 0xE9 gives indexes 14 and 9, so
    // "%E9".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace veltrane
