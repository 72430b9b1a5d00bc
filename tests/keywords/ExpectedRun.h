#pragma once

// What a keyword run against veltrane-standin must produce, worked out from the stand-in's
// own content functions, so the window is checked against the server and not against our
// parser.

#include <set>
#include <string>
#include <vector>

namespace veltrane {

using Row = std::vector<std::string>;

struct ExpectedPhrase {
    std::vector<Row> rows;        // header, results, averages, separator, as phase 2 leaves them
    std::vector<bool> httpResult; // per row: a result row whose counts phase 2 looks up
};

// Which of today's services the run used instead of the search page and the toolbar.
struct ExpectedSources {
    enum class Search { Page, SerpApi, Serper } search = Search::Page;
    bool openPageRank = false;
    bool authorityFails = false; // every PageRank cell stays empty
    // A link-index service gives the counts: https results are counted too, and a count
    // the page shows garbled is missing from the service's answer.
    bool linkService = false;
};

// hostPort: the stand-in's "127.0.0.1:PORT", as the browser sends it in Host.
ExpectedPhrase ExpectPhrase(unsigned seed, const std::string& phrase, const std::string& hostPort,
                            const ExpectedSources& sources = {});

// The stand-in's odd-counts name on its port: a search there lists its results on the
// sites whose count pages hold odd texts.
std::string OddCountsHostPort(const std::string& hostPort);
// Which odd count texts ("letters", "blank", "huge") the count pages of the phrases'
// results hold, pages and sites: a run meant to meet them checks it does.
std::set<std::string> OddCountsMet(unsigned seed, const std::vector<std::string>& phrases, const std::string& hostPort);

// The count pages a run of the phrases asks the page link index for, two per http
// result, and how many of them are no count page (which the run reports as failed).
struct CountPages {
    std::size_t asked = 0, failed = 0;
};
CountPages CountPagesOf(unsigned seed, const std::vector<std::string>& phrases, const std::string& hostPort);

// The same rows as phase 1 leaves them: PageRank only, no counts, empty averages.
std::vector<Row> WithoutMetrics(const ExpectedPhrase& phrase);

// The progress positions phase 2 shows for rows laid out as given, from firstRow on.
std::vector<int> MetricsPositions(const std::vector<ExpectedPhrase>& phrases, int firstRow);

} // namespace veltrane
