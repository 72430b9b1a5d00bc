// Entity decoding never lengthens its text, keeps valid UTF-8 valid and leaves text without
// '&' alone; a numeric entity of any value decodes to exactly the UTF-8 of its code point.

#include "FuzzCheck.h"

#include "deeplink/HtmlEntities.h"

#include <cstring>

using namespace veltrane;

namespace {

std::string Hex(std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value > 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const std::string decoded = DecodeHtmlEntities(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    if (fuzz::IsValidUtf8(text)) FUZZ_CHECK(fuzz::IsValidUtf8(decoded));
    if (!fuzz::Contains(text, "&")) FUZZ_CHECK(decoded == text);

    // The first four bytes as a code point, written both ways.
    std::uint32_t cp = 0;
    std::memcpy(&cp, data, std::min<std::size_t>(size, sizeof cp));
    const std::string utf8 = EncodeUtf8(cp);
    const bool valid = cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    FUZZ_CHECK(utf8.empty() != valid);
    FUZZ_CHECK(fuzz::IsValidUtf8(utf8));
    FUZZ_CHECK(DecodeHtmlEntities("&#" + std::to_string(cp) + ";") == utf8);
    FUZZ_CHECK(DecodeHtmlEntities("a&#x" + Hex(cp) + ";b") == "a" + utf8 + "b");
    return 0;
}
