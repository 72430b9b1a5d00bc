#pragma once

// The words of an alert batch that every channel shares: the title with the summary's
// counts, one line per alert, and the HTML escaping of the mail's rich part.

#include "core/Alert.h"

#include <string>
#include <string_view>

namespace veltrane {

// "Veltrane: PROJECT: 3 lost, 1 nofollow, 1 rank-drop"; control characters become blanks.
std::string AlertTitle(const AlertBatch& batch);

// "lost: https://a.example/page (200 → 404)"; without the parentheses when neither value
// is known, and with only the one that is.
std::string AlertLine(const Alert& alert);

// "Run 12 of PROJECT (SITE), compared with run 11."
std::string AlertRunLine(const AlertBatch& batch);

// & < > " ' as entities.
std::string HtmlEscaped(std::string_view text);

// Whether the text is an http or https address (shown as a link).
bool IsWebAddress(std::string_view text);

// Control characters (CR, LF, TAB, ...) as blanks: for a line of its own or a header.
std::string OneLine(std::string_view text);

// Code points in UTF-8 text (a byte that starts no sequence counts as one).
std::size_t CodePoints(std::string_view text);

} // namespace veltrane
