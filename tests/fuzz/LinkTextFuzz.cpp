// A cleaned link text is no longer than the anchor it came from, holds no A-Z, has no blank
// or control byte at either end and keeps valid UTF-8 valid; the markup strip keeps bytes of
// the anchor in order and never leaves a '<'.

#include "FuzzCheck.h"

#include "deeplink/LinkText.h"

using namespace veltrane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view anchor = fuzz::AsText(data, size);

    const std::string stripped = StripMarkupFromInsideTag(anchor);
    FUZZ_CHECK(fuzz::IsSubsequence(stripped, anchor));
    FUZZ_CHECK(!fuzz::Contains(stripped, "<"));

    const std::string clean = CleanLinkText(anchor);
    FUZZ_CHECK(clean.size() <= anchor.size());
    for (const char c : clean)
        FUZZ_CHECK(c < 'A' || c > 'Z');
    if (!clean.empty()) {
        FUZZ_CHECK(static_cast<unsigned char>(clean.front()) > 32);
        FUZZ_CHECK(static_cast<unsigned char>(clean.back()) > 32);
    }
    if (fuzz::IsValidUtf8(anchor)) FUZZ_CHECK(fuzz::IsValidUtf8(clean));
    // Cleaning what is already clean and free of markup and entities changes nothing.
    if (!fuzz::Contains(clean, "<") && !fuzz::Contains(clean, "&"))
        FUZZ_CHECK(CleanLinkText(">" + clean) == clean);
    return 0;
}
