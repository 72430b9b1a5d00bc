#pragma once

// First phase of a keyword analysis: the search address for a phrase and the cut of the
// result page into a header row, up to 10 result rows, an averages placeholder and a
// separator row.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

using GridRow = std::vector<std::string>;

inline constexpr std::string_view kSearchUrlTemplate = "http://_HOST_/search?hl=en&source=hp&q=_KEYWORDS_";
inline constexpr std::string_view kSearchPageMarker = "foot";
inline constexpr std::string_view kAveragesLabel = "<b>Averages:</b>";
inline constexpr int kMaxResultsPerPhrase = 10;

// The search address on host: every "_KEYWORDS_" (any case) becomes %22 + phrase + %22.
// The phrase goes in as typed; the browser encodes what a URL cannot hold.
std::string SearchUrl(std::string_view host, std::string_view phrase);

// Removes every "<...>" run; a "<" without a later ">" stays with everything after it.
std::string StripTags(std::string_view text);

// The PageRank text of a result URL (GetPageRank in the program, a counter in tests).
using PageRankLookup = std::function<std::string(std::string_view url)>;
// Receives each row as soon as it is known, so the grid fills while lookups run.
using RowSink = std::function<void(const GridRow& row)>;

// Parses one search page for phrase. Returns false, having emitted nothing, when the page
// lacks the statistics or the results block.
bool HarvestSearchPage(std::string page, std::string_view phrase, const PageRankLookup& pageRank,
                       const RowSink& addRow);

} // namespace veltrane
