/*
 * Reduces a raw anchor to comparable text; markup is stripped before entities are decoded, so an
 * "&lt;" in the text is not mistaken for a tag.
 */
#include "deeplink/LinkText.h"

#include "core/Text.h"
#include "deeplink/HtmlEntities.h"

namespace veltrane {

std::string StripMarkupFromInsideTag(std::string_view anchor) {
    std::string out;
    // Without any '>' the result is empty.
    bool insideTag = true;
    for (const char c : anchor) {
        if (insideTag) {
            if (c == '>') insideTag = false;
        } else if (c == '<') {
            insideTag = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string CleanLinkText(std::string_view anchor) {
    return Trim(LowerAscii(DecodeHtmlEntities(StripMarkupFromInsideTag(anchor))));
}

} // namespace veltrane
