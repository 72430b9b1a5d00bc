#pragma once

// How a results grid shows a cell, decided from its text alone.

#include <string>
#include <string_view>

namespace veltrane {

// True when the text holds a tag: a "<" followed by a letter, "/" or "!", with a ">" after it.
// Such a cell is rendered as simple HTML ("<b>" for bold) where the program writes its own
// marks; elsewhere its tags are text.
bool HoldsTags(std::string_view text);

// The cell's text as the grid renders it: the marks this program writes itself ("<b>",
// "</b>" and "<br>", in any case, "<br/>" too) stay markup, and every other "<", ">" and "&"
// is escaped, so text from pages and services shows as it stands and can load nothing.
std::string GridMarkup(std::string_view text);

// True when the text holds "://" or "mailto:" and no tags: the cell is shown as a link.
bool IsLinkCell(std::string_view text);

// True for the addresses the shell may open: http://, https:// or mailto: at the start,
// letters in any case.
bool IsOpenableAddress(std::string_view text);

} // namespace veltrane
