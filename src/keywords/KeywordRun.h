#pragma once

// One keyword analysis run, as the worker thread executes it: phase 1 harvests every
// phrase's typed results and appends their rows, phase 2 fills in the counts and averages
// and writes them into those rows. Everything that touches the window, the network or the
// clock goes through KeywordRunSteps, so the run itself is plain logic.

#include "core/PageRequest.h"
#include "core/ServiceSources.h"
#include "core/SourceTally.h"
#include "keywords/Harvest.h"
#include "keywords/Metrics.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// How the run's search source and link index answered, for the message at the end of a
// run; a null tally records nothing.
struct KeywordSourceTallies {
    SourceTally* search = nullptr;
    SourceTally* linkIndex = nullptr;
};

// The name each tally carries.
std::string SearchSourceTitle(SearchSource source, const std::string& searchHost);
std::string LinkIndexTitle(const std::string& linkIndexHost);

class KeywordRunSteps {
public:
    virtual ~KeywordRunSteps() = default;
    // Grid and window steps (the worker runs them in the user-interface thread).
    virtual int ReadRowCount() = 0;
    // A row of the phrase's block (the phrase as far as the run knows it), appended.
    virtual void AddPhraseRow(const PhraseResults& phrase, PhraseRow row) = 0;
    // The metrics filled in tableRow, a row of the phrase's block.
    virtual void UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) = 0;
    virtual void PostPageRequest(const PageRequest& request) = 0;
    virtual PageRequest PollPageRequest() = 0;
    virtual void ShowProgress(int position) = 0;
    // Worker-side services.
    virtual AuthorityFigure PageRankOf(std::string_view url) = 0;
    virtual std::string DownloadWithTimeout(std::string_view url, std::uint32_t timeoutMs) = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    virtual bool StopRequested() = 0;
    // The data services; the defaults are those of a run with the search page.
    // The phrase's results from the chosen search service.
    virtual SearchAnswer SearchService(const std::string& phrase) {
        (void)phrase;
        return {};
    }
    // Result pages whose PageRank will be asked for next (one batch for a phrase).
    virtual void ExpectPageRanks(const std::vector<std::string>& urls) { (void)urls; }
    // Where the run records how the search source and the link index answered; none: not
    // recorded.
    virtual KeywordSourceTallies Tallies() { return {}; }
    // True when a link-index service gives the counts; ServiceCounts then answers a
    // phrase's pages at once, in order, instead of the count pages.
    virtual bool CountsFromService() { return false; }
    virtual std::vector<CountCells> ServiceCounts(const std::vector<std::string>& urls) {
        return std::vector<CountCells>(urls.size());
    }
};

inline constexpr int kPagePolls = 16;
inline constexpr std::uint32_t kPollIntervalMs = 1000;
inline constexpr std::uint32_t kPhrasePauseMs = 500;
inline constexpr std::uint32_t kCountPageTimeoutMs = 20000;

// How the main window's timer serves the search page requests: each navigation is waited
// for, and a loaded page is judged once.
inline constexpr PageRequestTimings kKeywordPageTimings{25000, 30000, true};

// The search and link-index hosts (host[:port]) and where the results come from;
// PageRank lookups are the steps' own.
struct KeywordRunHosts {
    std::string search;
    std::string linkIndex;
    SearchSource source = SearchSource::Page;
};

// What one phrase's harvest takes from its surroundings. The window's run fills it from its
// steps, the command line from its own page loader and services.
struct PhraseSources {
    std::function<std::string(const std::string& url)> loadSearchPage;    // the search page source
    std::function<SearchAnswer(const std::string& phrase)> searchService; // SerpApi, Serper
    // Result pages whose PageRank will be asked for next (one batch for the phrase).
    std::function<void(const std::vector<std::string>& urls)> expectPageRanks;
    SourceTally* tally = nullptr; // where each phrase's answer or failure is counted
};

// One phrase's results from the chosen search source, each result's PageRank through
// pageRank, its rows handed to onRow as they are found. Nothing, having emitted nothing,
// when the phrase yielded no rows.
std::optional<PhraseResults> HarvestPhrase(const KeywordRunHosts& hosts, const std::string& phrase,
                                           const PhraseSources& sources, const PageRankLookup& pageRank,
                                           const PhraseRowSink& onRow);

// Posts the request and polls the slots until the page is served or the polls run out;
// the empty text when it never came.
std::string LoadSearchPage(KeywordRunSteps& steps, const std::string& url);

// Progress positions: phase 1 covers 0 to 20, phase 2 20 to 100.
int HarvestProgress(int phraseIndex, int phraseCount);
int MetricsProgress(int row, int firstRow, int endRow);

// The phrases' typed results go to results as far as the run got. False when a stop ended it
// early.
bool RunAnalysis(KeywordRunSteps& steps, const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                 std::vector<PhraseResults>* results = nullptr);

// Phase 2 alone, over the phrases whose rows the run appended from firstRow on, handing each
// filled row back. False when a stop ended it early.
bool FillMetrics(KeywordRunSteps& steps, std::vector<PhraseResults>& phrases, int firstRow,
                 const std::string& linkIndexHost);

} // namespace veltrane
