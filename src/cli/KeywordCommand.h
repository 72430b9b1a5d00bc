#pragma once

// veltrane keywords: the main window's keyword run, headless. Each phrase's search page is
// loaded as soon as the previous phrase is done (after the pause between phrases), the
// PageRank lookups and the link-index counts are fetched concurrently, and the table comes
// out as the main window's export.

#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "core/KeywordResult.h"
#include "core/PageRequest.h"
#include "keywords/KeywordRun.h"
#include "keywords/Metrics.h"
#include "keywords/Phrases.h"

#include <functional>
#include <string>
#include <vector>

namespace veltrane {

struct KeywordServices {
    // Where a phrase's results come from: the search page (loadSearchPage gives it for a
    // phrase's address, empty when it never came) or a search service.
    PhraseSources phrase;
    std::function<AuthorityFigure(const std::string& url)> pageRank;
    // True when pageRank answers a phrase's results from one batch (Open PageRank): the
    // lookups are then made in the harvest, as the window makes them. Per-page lookups (the
    // toolbar service) run beside the next page loads instead.
    bool batchedPageRank = false;
    std::function<std::string(const std::string& url, std::uint32_t timeoutMs)> download;
    // Set when a link-index service gives the counts (one call per phrase); the count pages
    // are then not downloaded.
    std::function<std::vector<CountCells>(const std::vector<std::string>& urls)> serviceCounts;
    std::function<void(std::uint32_t ms)> sleep;
};

// How a run goes: the pause between phrases, how many lookups and count pages are fetched
// at once, Ctrl-C, and progress in work units (the phrases' pages, then the count pages).
struct KeywordRunControl {
    std::uint32_t pauseMs = 0;
    int fetchers = 1;
    InterruptFlags* interrupt = nullptr;
    std::function<void(int done, int total)> progress;
};

// The run over phrases: the typed results of every phrase that yielded rows, in table order
// (KeywordTableRows gives their rows). An interrupted run keeps what the window keeps after
// Stop: the harvested phrases, and the metrics up to the last result whose count pages all
// came. Returns false when interrupted.
bool RunKeywordAnalysis(const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                        const KeywordServices& services, const KeywordRunControl& control,
                        std::vector<PhraseResults>& results);

} // namespace veltrane
