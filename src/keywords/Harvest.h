#pragma once

// First phase of a keyword analysis: the search address for a phrase and the cut of the
// result page (or a search service's answer) into the phrase's typed results, up to 10.

#include "core/CountText.h"
#include "core/KeywordResult.h"
#include "net/SearchApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace veltrane {

inline constexpr std::string_view kSearchUrlTemplate = "http://_HOST_/search?hl=en&source=hp&q=_KEYWORDS_";
inline constexpr std::string_view kSearchPageMarker = "foot";
inline constexpr int kMaxResultsPerPhrase = 10;

// The search address on host: every "_KEYWORDS_" (any case) becomes %22 + phrase + %22.
// The phrase goes in as typed; the browser encodes what a URL cannot hold.
std::string SearchUrl(std::string_view host, std::string_view phrase);

// Removes every "<...>" run; a "<" without a later ">" stays with everything after it.
std::string StripTags(std::string_view text);

// The PageRank figure of a result URL (the run's authority in the program, a counter in tests).
using PageRankLookup = std::function<AuthorityFigure(std::string_view url)>;
// Receives each row of the phrase's block as soon as the harvest knows it (the header once
// the statistics are read, a result once its PageRank came, then the averages placeholder
// and the separator), so the grid fills while lookups run. phrase holds what is known so far.
using PhraseRowSink = std::function<void(const PhraseResults& phrase, PhraseRow row)>;
// The same rows as table cells.
using RowSink = std::function<void(const GridRow& row)>;

// Parses one search page for phrase. Nothing, having emitted nothing, when the page lacks
// the statistics or the results block.
std::optional<PhraseResults> HarvestPageResults(std::string page, std::string_view phrase,
                                                const PageRankLookup& pageRank, const PhraseRowSink& onRow);

// HarvestPageResults with its rows as cells; false when the page gave nothing.
bool HarvestSearchPage(std::string page, std::string_view phrase, const PageRankLookup& pageRank,
                       const RowSink& addRow);

// The result URLs a page harvest would take (the http ones, in order, at most 10), so
// that their figures can be asked for together before the rows are written.
std::vector<std::string> SearchPageResultUrls(const std::string& page);

// "N results" with N grouped as "#,###"; the empty text without a total.
std::string ResultsStatistics(std::optional<std::uint64_t> total);

// The results a service answer contributes: http(s) links only, in position order (the
// answer's order among equal positions), at most 10.
std::vector<OrganicResult> SelectOrganicResults(const SearchAnswer& answer);

// A search service's answer as the page harvest gives a page: the statistics from the
// total, results numbered 1 to 10 with their PageRank. Nothing, emitting nothing, for a
// failed answer.
std::optional<PhraseResults> HarvestAnswerResults(const SearchAnswer& answer, std::string_view phrase,
                                                  const PageRankLookup& pageRank, const PhraseRowSink& onRow);

// HarvestAnswerResults with its rows as cells; false for a failed answer.
bool HarvestSearchAnswer(const SearchAnswer& answer, std::string_view phrase, const PageRankLookup& pageRank,
                         const RowSink& addRow);

} // namespace veltrane
