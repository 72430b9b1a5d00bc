#pragma once

// The link-text filter of the deep link results.

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

class LinkRunTable;
class StringTable;

enum class FilterMode { NoneSelected, Matching, StartingWith, Containing };

// The mode named by the drop-down's text; a text that is none of its items
// ("Matching", "Starting With", "Containing") selects nothing.
FilterMode FilterModeOf(std::string_view comboText);

// Lower-cased (A-Z) and trimmed, as both sides of the comparison are.
std::string PrepareFilterText(std::string_view text);

// f and c prepared. An empty f occurs in no text, so it matches only under "Matching"
// (the rows without link text); with no mode selected nothing matches.
bool LinkTextMatches(FilterMode mode, std::string_view f, std::string_view c);

// The filtered window's heading: the mode's prefix, the filter text as typed and a
// closing quote; nothing when no mode is selected (the heading stays as it was).
std::optional<std::string> FilterHeading(FilterMode mode, std::string_view typedText);

// Resets `filtered` (URL, Link Text, PageRank) and copies the URL, Link Text and PageRank
// cells of every row of results whose link text matches into it, unchanged, in row order.
void FilterLinks(const LinkRunTable& results, FilterMode mode, std::string_view typedText, StringTable& filtered);

} // namespace veltrane
