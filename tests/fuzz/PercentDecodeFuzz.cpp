// Percent decoding never lengthens its text (each decoded escape takes three bytes down to
// one), never adds a '%', leaves text without '%' alone, and gives back any text of bytes 32
// to 125 without '%' from its URL encoding.

#include "FuzzCheck.h"

#include "core/UrlHelpers.h"

#include <algorithm>

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const std::string decoded = PercentDecode(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK((text.size() - decoded.size()) % 2 == 0);
    FUZZ_CHECK(std::count(decoded.begin(), decoded.end(), '%') <= std::count(text.begin(), text.end(), '%'));
    if (!fuzz::Contains(text, "%")) FUZZ_CHECK(decoded == text);

    std::string plain(text);
    for (char& c : plain) {
        auto byte = static_cast<unsigned char>(c);
        byte = static_cast<unsigned char>(32 + byte % 94); // 32 to 125
        c = byte == '%' ? ' ' : static_cast<char>(byte);
    }
    FUZZ_CHECK(PercentDecode(UrlEncode(plain)) == plain);
    return 0;
}
