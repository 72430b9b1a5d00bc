#include "core/GridCellRules.h"

#include "core/Text.h"

namespace veltrane {

namespace {
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

bool HoldsTags(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size()) return false;
        const char next = text[at + 1];
        if (!IsAsciiLetter(next) && next != '/' && next != '!') continue;
        // The first "<" that opens a tag decides: without a ">" after it, nothing later can close one.
        return text.find('>', at + 2) != std::string_view::npos;
    }
    return false;
}

bool IsLinkCell(std::string_view text) {
    const bool looksLikeAddress =
        text.find("://") != std::string_view::npos || text.find("mailto:") != std::string_view::npos;
    return looksLikeAddress && !HoldsTags(text);
}

bool IsOpenableAddress(std::string_view text) {
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") || StartsWithNoCase(text, "mailto:");
}

} // namespace veltrane
