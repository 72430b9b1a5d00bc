/*
 * Works on the raw characters of a cell without parsing HTML. IsLinkCell depends on HoldsTags to
 * keep marked-up text from counting as a link, while GridMarkup rewrites the text in one pass on
 * its own. No state is kept between calls.
 */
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
        // A "<" as in "a < b" opens no tag, so the search goes on behind it.
        if (!IsAsciiLetter(next) && next != '/' && next != '!') continue;
        // The first "<" that opens a tag decides: without a ">" after it, nothing later can close one.
        return text.find('>', at + 2) != std::string_view::npos;
    }
    return false;
}

namespace {
// The length of the program's own mark at the start of the text, or 0.
std::size_t OwnMarkLength(std::string_view text, std::string_view& mark) {
    // A mark must match up to its ">", so "<b class=x>" gives 0 and is escaped.
    for (std::string_view own : {"<b>", "</b>", "<br>", "<br/>", "<br />"}) {
        if (StartsWithNoCase(text, own)) {
            // "<br/>" and "<br />" are longer than 4 characters and come out as "<br>"; the
            // 4-character marks come out in lower case.
            mark = own.size() > 4 ? std::string_view("<br>") : own;
            return own.size();
        }
    }
    return 0;
}
} // namespace

std::string GridMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<') {
            std::string_view mark;
            if (const std::size_t length = OwnMarkLength(text.substr(i), mark)) {
                out.append(mark);
                i += length;
                continue;
            }
            out.append("&lt;");
        } else if (c == '>') {
            out.append("&gt;");
        } else if (c == '&') {
            // An entity in the input is escaped too: "&lt;" becomes "&amp;lt;" and shows as typed.
            out.append("&amp;");
        } else {
            out.push_back(c);
        }
        ++i;
    }
    return out;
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
