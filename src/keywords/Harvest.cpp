/*
 * Builds a search address and turns a result page or a service's answer into one phrase's block of
 * rows. Both ways run through the same three steps: StartPhrase emits the header, AddResult looks
 * up a figure and emits the result's row, and EndPhrase emits the averages and separator rows.
 * Failure is decided before StartPhrase, so a page or answer that gives nothing has emitted no
 * row. Text positions in the page parser count from 1, and 0 means not found.
 */
#include "keywords/Harvest.h"

#include "core/Text.h"
#include "core/TextCut.h"

#include <algorithm>
#include <exception>

namespace veltrane {

std::string SearchUrl(std::string_view host, std::string_view phrase) {
    std::string phraseQuery = "%22";
    phraseQuery.append(phrase);
    phraseQuery.append("%22");
    // The host goes in first, so a phrase that contains _HOST_ is left as typed.
    return ReplaceAllNoCase(ReplaceAll(kSearchUrlTemplate, "_HOST_", host), "_KEYWORDS_", phraseQuery);
}

std::string StripTags(std::string_view text) {
    std::string out(text);
    // Each pass removes the first run and starts over, so "a<1>b<2" becomes "ab<2": the last "<"
    // has no ">" after it and ends the loop.
    for (std::size_t open = out.find('<'); open != std::string::npos; open = out.find('<')) {
        const std::size_t close = out.find('>', open + 1);
        if (close == std::string::npos) break;
        out.erase(open, close - open + 1);
    }
    return out;
}

namespace {

// Starts the phrase's block: the header row is shown before any PageRank lookup.
PhraseResults StartPhrase(std::string_view phrase, std::string statistics, const PhraseRowSink& onRow) {
    PhraseResults results;
    results.phrase = std::string(phrase);
    results.statistics = StatisticsCellOf(std::move(statistics));
    onRow(results, {KeywordRowKind::Header});
    return results;
}

void AddResult(PhraseResults& phrase, int position, std::string title, std::string url, const PageRankLookup& pageRank,
               const PhraseRowSink& onRow) {
    CountCell rank = RankCellOf(pageRank(url));
    phrase.AddResult(position, std::move(title), std::move(url), std::move(rank));
    onRow(phrase, {KeywordRowKind::Result, phrase.results.size() - 1});
}

// Closes the block with the averages placeholder and the separator.
PhraseResults EndPhrase(PhraseResults phrase, const PhraseRowSink& onRow) {
    onRow(phrase, {KeywordRowKind::Averages});
    onRow(phrase, {KeywordRowKind::Separator});
    return phrase;
}

// The sink keeps a reference to addRow, so it must not outlive it; the callers here use it up
// within one call.
PhraseRowSink AsCells(const RowSink& addRow) {
    return [&addRow](const PhraseResults& phrase, PhraseRow row) { addRow(KeywordRowCells(phrase, row)); };
}

// One result item: its link and title, or nothing when the link is not absolute.
void HarvestItem(std::string item, int& ordinal, const PageRankLookup& pageRank, PhraseResults& phrase,
                 const PhraseRowSink& onRow) {
    try {
        std::string url;
        // The link has to be taken first, since the title is looked for in what this leaves of the
        // item.
        TakeBetween(item, url, " href=\"", "\"");
        std::string rawTitle;
        // What is left begins at the closing quote of the link, so ">" is the end of the A tag.
        TakeBetween(item, rawTitle, ">", "</a></h3>");
        if (LowerAscii(Copy(url, 1, 4)) != "http") return; // relative links keep the ordinal free
        // When the lookup throws, the increment below is skipped and the catch makes it, so the
        // ordinal moves once either way.
        AddResult(phrase, ordinal, StripTags(rawTitle), std::move(url), pageRank, onRow);
        ++ordinal;
    } catch (const std::exception&) {
        ++ordinal; // a broken item still takes its place in the ranking
    }
}

} // namespace

std::optional<PhraseResults> HarvestPageResults(std::string page, std::string_view phrase,
                                                const PageRankLookup& pageRank, const PhraseRowSink& onRow) {
    static constexpr std::string_view kStatsMarker = "id=resultStats>";
    std::string statsBlock;
    TakeBlock(page, statsBlock, kStatsMarker, "<");
    // Cuts the 15 bytes of the marker and the closing "<" off the block. A block of 33 bytes gives
    // 17 bytes from position 16, such as "About 120 results", which becomes "120 results" below.
    std::string stats =
        Copy(statsBlock, static_cast<long long>(kStatsMarker.size()) + 1,
             static_cast<long long>(statsBlock.size()) - static_cast<long long>(kStatsMarker.size()) - 1);
    std::string results;
    TakeBlock(page, results, "<div id=ires>", "</ol></div>");
    stats = ReplaceAll(stats, "About ", "");
    if (page.empty() || results.empty()) return std::nullopt;

    PhraseResults harvested = StartPhrase(phrase, std::move(stats), onRow);
    static constexpr std::string_view kItemMarker = "<LI ";
    // The next item is looked for 10 bytes past the start of the current one.
    static constexpr long long kItemSkip = 10;
    int ordinal = 1;
    std::size_t itemStart = FindFrom(kItemMarker, results, 1);
    if (itemStart > 0) {
        // Starting past the current marker keeps the search from finding the same item again.
        long long searchFrom = static_cast<long long>(itemStart) + kItemSkip;
        while (true) {
            const std::size_t next = FindFrom(kItemMarker, results, searchFrom);
            std::string item;
            if (next > 0) {
                item = Copy(results, static_cast<long long>(itemStart), static_cast<long long>(next - itemStart));
                itemStart = next;
                searchFrom = static_cast<long long>(next) + kItemSkip;
            } else {
                // The last item runs to the end of the block: from position 91 of 100 that is 100
                // - 91 + 1 = 10 bytes.
                item = Copy(results, static_cast<long long>(itemStart),
                            static_cast<long long>(results.size() - itemStart + 1));
            }
            HarvestItem(std::move(item), ordinal, pageRank, harvested, onRow);
            // After ten places, broken items included, the ordinal is 11 and the loop ends.
            // Relative links take no place, so more than ten items may be read.
            if (next == 0 || ordinal > kMaxResultsPerPhrase) break;
        }
    }
    return EndPhrase(std::move(harvested), onRow);
}

bool HarvestSearchPage(std::string page, std::string_view phrase, const PageRankLookup& pageRank,
                       const RowSink& addRow) {
    return HarvestPageResults(std::move(page), phrase, pageRank, AsCells(addRow)).has_value();
}

std::vector<std::string> SearchPageResultUrls(const std::string& page) {
    std::vector<std::string> urls;
    // Runs the real harvest with an empty lookup and a sink that ignores its rows, so the
    // addresses follow the same rules as the later harvest.
    const auto harvested = HarvestPageResults(
        page, "", [](std::string_view) { return AuthorityFigure{}; }, [](const PhraseResults&, PhraseRow) {});
    if (harvested)
        for (const KeywordResult& result : harvested->results)
            urls.push_back(result.url);
    return urls;
}

std::string ResultsStatistics(std::optional<std::uint64_t> total) {
    return total ? GroupedDigits(*total) + " results" : std::string();
}

std::vector<OrganicResult> SelectOrganicResults(const SearchAnswer& answer) {
    std::vector<OrganicResult> results;
    for (const OrganicResult& result : answer.results)
        if (StartsWithNoCase(result.link, "http://") || StartsWithNoCase(result.link, "https://"))
            results.push_back(result);
    std::stable_sort(results.begin(), results.end(),
                     [](const OrganicResult& a, const OrganicResult& b) { return a.position < b.position; });
    // Links are filtered before this cut, so a dropped one takes none of the ten places, and
    // sorted before it, so the lowest positions are kept.
    if (results.size() > static_cast<std::size_t>(kMaxResultsPerPhrase)) results.resize(kMaxResultsPerPhrase);
    return results;
}

std::optional<PhraseResults> HarvestAnswerResults(const SearchAnswer& answer, std::string_view phrase,
                                                  const PageRankLookup& pageRank, const PhraseRowSink& onRow) {
    if (answer.Failed()) return std::nullopt;
    PhraseResults harvested = StartPhrase(phrase, ResultsStatistics(answer.total), onRow);
    int ordinal = 1;
    // Results are numbered afresh: links at the service's positions 2, 5 and 9 become 1, 2 and 3.
    for (const OrganicResult& result : SelectOrganicResults(answer))
        AddResult(harvested, ordinal++, result.title, result.link, pageRank, onRow);
    return EndPhrase(std::move(harvested), onRow);
}

bool HarvestSearchAnswer(const SearchAnswer& answer, std::string_view phrase, const PageRankLookup& pageRank,
                         const RowSink& addRow) {
    return HarvestAnswerResults(answer, phrase, pageRank, AsCells(addRow)).has_value();
}

} // namespace veltrane
