// Backlink exports as the import reads them. Either an error and nothing else, or pages and
// skipped lines: every linking page an http or https address with no blank at either end,
// each once; no more pages and skipped lines together than the file has lines; skipped
// lines numbered within the file, in order. A UTF-8 file reads the same with a byte-order
// mark, and re-encoded as UTF-16 (either byte order, with its mark).

#include "FuzzCheck.h"

#include "core/Text.h"
#include "deeplink/BacklinkExport.h"

#include <set>

using namespace veltrane;

namespace {

// Lines as a record reader splits them (LF, CR LF or CR), counted in the file's own
// encoding (UTF-16 after either mark).
std::size_t CountLines(std::string_view bytes) {
    std::size_t lines = 1;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t step = 1, first = 0;
    bool bigEndian = false;
    if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
        step = 2;
        first = 2;
        bigEndian = at(0) == 0xFE;
    }
    std::uint32_t previous = 0;
    for (std::size_t k = first; k + step <= bytes.size(); k += step) {
        const std::uint32_t unit =
            step == 1 ? at(k) : bigEndian ? (std::uint32_t(at(k)) << 8) | at(k + 1) : (std::uint32_t(at(k + 1)) << 8) | at(k);
        if (unit == '\r' || (unit == '\n' && previous != '\r')) ++lines;
        previous = unit;
    }
    return lines;
}

bool IsWebAddress(std::string_view text) {
    return (StartsWithNoCase(text, "http://") && text.size() > 7) ||
           (StartsWithNoCase(text, "https://") && text.size() > 8);
}

void CheckShape(std::string_view bytes, const BacklinkExport& list) {
    if (!list.error.empty()) {
        FUZZ_CHECK(list.pages.empty() && list.skipped.empty());
        return;
    }
    const std::size_t lines = CountLines(bytes);
    FUZZ_CHECK(list.pages.size() + list.skipped.size() <= lines);

    std::set<std::string> seen;
    for (const BacklinkRow& row : list.pages) {
        FUZZ_CHECK(IsWebAddress(row.linkingPage));
        for (const char c : row.linkingPage)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        FUZZ_CHECK(Trim(row.linkingPage) == row.linkingPage);
        FUZZ_CHECK(Trim(row.targetPage) == row.targetPage && Trim(row.anchor) == row.anchor);
        FUZZ_CHECK(seen.insert(row.linkingPage).second);
    }
    std::size_t previous = 1;
    for (const SkippedLine& line : list.skipped) {
        FUZZ_CHECK(line.line >= previous && line.line <= lines);
        FUZZ_CHECK(line.reason == kSkipNotWebAddress || line.reason == kSkipRepeated || line.reason == kSkipControlByte);
        previous = line.line;
    }

    const std::string description = DescribeImport(list);
    FUZZ_CHECK(description.starts_with("Read " + std::to_string(list.pages.size()) + " linking page"));
    const std::string site = SiteOfTargets(list.pages);
    FUZZ_CHECK(LowerAscii(site) == site && site.find_first_of("/?#\\") == std::string::npos);
}

void AppendUtf16(std::string& out, std::uint32_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? high : low);
    out.push_back(bigEndian ? low : high);
}

// Valid UTF-8 text as UTF-16 with its byte-order mark.
std::string ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    AppendUtf16(out, 0xFEFF, bigEndian);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (cp < 0x10000) {
            AppendUtf16(out, cp, bigEndian);
        } else {
            cp -= 0x10000;
            AppendUtf16(out, 0xD800 + (cp >> 10), bigEndian);
            AppendUtf16(out, 0xDC00 + (cp & 0x3FF), bigEndian);
        }
    }
    return out;
}

bool SameRead(const BacklinkExport& a, const BacklinkExport& b) {
    if (a.error != b.error || a.pages.size() != b.pages.size() || a.skipped.size() != b.skipped.size()) return false;
    for (std::size_t k = 0; k < a.pages.size(); ++k)
        if (a.pages[k].linkingPage != b.pages[k].linkingPage || a.pages[k].targetPage != b.pages[k].targetPage ||
            a.pages[k].anchor != b.pages[k].anchor)
            return false;
    for (std::size_t k = 0; k < a.skipped.size(); ++k)
        if (a.skipped[k].line != b.skipped[k].line || a.skipped[k].reason != b.skipped[k].reason) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::AsText(data, size);
    const BacklinkExport list = ReadBacklinkExport(bytes);
    CheckShape(bytes, list);

    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // A second mark would stay a character in UTF-16 but go as a mark in UTF-8; zero bytes
    // may make an unmarked file read as UTF-16.
    if (!fuzz::IsValidUtf8(text) || text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos)
        return 0;
    const BacklinkExport plain = text.size() == bytes.size() ? list : ReadBacklinkExport(text);
    FUZZ_CHECK(SameRead(plain, ReadBacklinkExport("\xEF\xBB\xBF" + std::string(text))));
    for (const bool bigEndian : {false, true}) {
        const std::string wide = ToUtf16(text, bigEndian);
        const BacklinkExport fromWide = ReadBacklinkExport(wide);
        FUZZ_CHECK(SameRead(plain, fromWide));
        CheckShape(wide, fromWide);
    }
    return 0;
}
