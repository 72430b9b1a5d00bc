#pragma once

// veltrane keywords: the main window's keyword run, headless. Each phrase's search page is
// loaded as soon as the previous phrase is done (after the pause between phrases), the
// PageRank lookups and the link-index counts are fetched concurrently, and the table comes
// out as the main window's export.

#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "core/PageRequest.h"
#include "keywords/KeywordRun.h"

#include <functional>
#include <string>
#include <vector>

namespace veltrane {

class StringTable;

// The phrases as the main window's box takes them: one per line, empty lines included; a
// final line break ends the last line. A CR before the LF belongs to the line break.
std::vector<std::string> PhrasesFromText(const std::string& text);

struct KeywordServices {
    // Where a phrase's results come from: the search page (loadSearchPage gives it for a
    // phrase's address, empty when it never came) or a search service.
    PhraseSources phrase;
    std::function<std::string(const std::string& url)> pageRank;
    // True when pageRank answers a phrase's results from one batch (Open PageRank): the
    // lookups are then made in the harvest, as the window makes them. Per-page lookups (the
    // toolbar service) run beside the next page loads instead.
    bool batchedPageRank = false;
    std::function<std::string(const std::string& url, std::uint32_t timeoutMs)> download;
    std::function<void(std::uint32_t ms)> sleep;
};

// The run over phrases into table (the main window's six columns, title row and the empty
// row 1 in place). Returns false when interrupted.
bool RunKeywordAnalysis(const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                        const KeywordServices& services, StringTable& table, std::uint32_t pauseMs, int fetchers,
                        InterruptFlags& interrupt, const std::function<void(int done, int total)>& progress);

// The table the main window starts a run with: titles and one empty row.
StringTable KeywordTable();

} // namespace veltrane
