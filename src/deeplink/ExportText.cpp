/*
 * Turns the raw bytes of an export into UTF-8 text, choosing the encoding by a byte-order mark if
 * there is one and otherwise by the content. DecodeExportText makes the choice and hands a
 * DecodedText to the helper that fits, which fills in either the text or an error naming the line.
 * The order of the tests matters: marks first, then the zero-byte pattern of UTF-16, then UTF-8,
 * with Windows-1252 as the last resort for unmarked bytes.
 */
#include "deeplink/ExportText.h"

#include "deeplink/HtmlEntities.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace veltrane {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// Offset of the first byte that is not valid UTF-8, or kNone.
std::size_t InvalidUtf8At(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // 0xC0 and 0xC1 could only begin overlong forms, and a continuation byte (0x80 to 0xBF)
        // cannot begin a character, so both fall through to the rejection.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The lead byte alone does not settle this: E0 80 80 decodes to 0, below 0x800, and ED A0
        // 80 to 0xD800, a surrogate; both are refused at the lead byte's offset.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += len;
    }
    return kNone;
}

// Windows-1252 0x80 to 0x9F; 0: undefined there (kept as U+FFFD).
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void DecodeWindows1252(std::string_view bytes, DecodedText& out) {
    std::string& s = out.storage;
    s.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else if (c < 0xA0) {
            // 0x80 takes entry 0, the euro sign 0x20AC; 0x81 finds 0 and becomes U+FFFD, so no
            // byte makes this decoder report an error.
            const std::uint16_t cp = kWindows1252High[c - 0x80];
            AppendUtf8(s, cp ? cp : 0xFFFD);
        } else {
            AppendUtf8(s, c);
        }
    }
    out.text = s;
    out.encoding = "Windows-1252";
}

// UTF-16 without a byte-order mark shows itself by its zero bytes: the high bytes of the
// ASCII characters that fill an export. Nothing when the first bytes do not look so.
std::optional<bool> Utf16WithoutMarkIsBigEndian(std::string_view bytes) {
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
    if (pairs < 2) return std::nullopt;
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        evenZeros += bytes[2 * k] == '\0';
        oddZeros += bytes[2 * k + 1] == '\0';
    }
    // Little-endian "URL," has 4 pairs, 4 odd zeros and no even ones: 8 >= 4 and 0 < 4 give false.
    // Data with as many zeros on one side as on the other gets no answer.
    if (oddZeros * 2 >= pairs && evenZeros * 8 < oddZeros) return false;
    if (evenZeros * 2 >= pairs && oddZeros * 8 < evenZeros) return true;
    return std::nullopt;
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, DecodedText& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    std::string& s = out.storage;
    s.reserve(units + units / 8);
    std::size_t line = 1;
    auto unit = [&](std::size_t k) -> std::uint32_t {
        return bigEndian ? (std::uint32_t(p[2 * k]) << 8) | p[2 * k + 1] : (std::uint32_t(p[2 * k + 1]) << 8) | p[2 * k];
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unit(k);
        if (u < 0x80) {
            s.push_back(static_cast<char>(u));
            if (u == '\n') ++line;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate as the last unit gets 0, which is outside the low range and so ends
            // in the error.
            const std::uint32_t low = k + 1 < units ? unit(k + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (a high surrogate without its pair)";
                return;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step after it skips
            // the low half, which would otherwise be reported as unpaired.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (a low surrogate without its pair)";
            return;
        }
        AppendUtf8(s, u);
    }
    // units was rounded down, so a leftover byte is found only here, once the whole units have
    // decoded without error.
    if (bytes.size() % 2 != 0) {
        out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (the file ends in half a character)";
        return;
    }
    out.text = s;
}

} // namespace

DecodedText DecodeExportText(std::string_view bytes) {
    DecodedText out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        DecodeUtf16(bytes.substr(2), false, out);
        return out;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        DecodeUtf16(bytes.substr(2), true, out);
        return out;
    }
    const bool utf8Mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (utf8Mark) bytes.remove_prefix(3);
    // The condition asks whether a guess was made, not which. It has to precede the UTF-8 test,
    // which would accept ASCII text stored as UTF-16 because zero bytes are valid UTF-8.
    if (const auto bigEndian = utf8Mark ? std::nullopt : Utf16WithoutMarkIsBigEndian(bytes)) {
        DecodeUtf16(bytes, *bigEndian, out);
        if (out.error.empty()) out.encoding = *bigEndian ? "UTF-16 BE" : "UTF-16 LE";
        return out;
    }
    const std::size_t bad = InvalidUtf8At(bytes);
    if (bad != kNone) {
        // A file marked as UTF-8 is taken at its word; without a mark, what is not UTF-8 is
        // what spreadsheets save: Windows-1252.
        if (!utf8Mark) {
            DecodeWindows1252(bytes, out);
            return out;
        }
        out.error = "Line " + std::to_string(LineOfOffset(bytes, bad)) + ": invalid UTF-8 (byte " +
                    std::to_string(bad + 1) + ")";
        return out;
    }
    out.text = bytes;
    return out;
}

} // namespace veltrane
