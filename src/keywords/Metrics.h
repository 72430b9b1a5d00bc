#pragma once

// Second phase of a keyword analysis: link-index count pages, the counts read from them
// and the per-phrase averages.

#include "core/CountText.h"
#include "core/KeywordResult.h"
#include "net/LinkIndex.h"
#include "core/SourceTally.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class CountKind { Backlinks, SiteLinks };

// http://HOST/search?p=<url-encoded result URL>&bwm=i&bwmo=&bwmf=u (Backlinks) or ...&bwmf=s.
std::string LinkIndexUrl(std::string_view host, CountKind kind, std::string_view resultUrl);

// The text inside "Inlinks (" ... ")" of the page's tab list; empty when it is missing.
std::string InlinkCountText(std::string page);

// To the nearest integer, an exact half to the even neighbour (900.5 -> 900, 3.5 -> 4).
std::int64_t RoundHalfEven(double value);

// The running sums of one phrase. The sums are 64-bit: ten counts near the 32-bit limit
// must still average correctly.
class PhraseAverages final {
public:
    void AddBacklinks(long long count) { backlinks_.Add(count); }
    void AddSiteLinks(long long count) { siteLinks_.Add(count); }
    void AddPageRank(long long rank) { pageRank_.Add(rank); }

    // Each average, or nothing where no row contributed. Each call empties its
    // accumulator, ready for the next phrase.
    std::optional<std::int64_t> TakeBacklinks() { return TakeAverage(backlinks_); }
    std::optional<std::int64_t> TakeSiteLinks() { return TakeAverage(siteLinks_); }
    std::optional<std::int64_t> TakePageRank() { return TakeAverage(pageRank_); }

private:
    struct Accumulator {
        std::int64_t sum = 0;
        std::int64_t count = 0;
        void Add(long long value) {
            sum += value;
            ++count;
        }
    };
    static std::optional<std::int64_t> TakeAverage(Accumulator& acc);

    Accumulator backlinks_;
    Accumulator siteLinks_;
    Accumulator pageRank_;
};

// Whether the metrics look up a result's counts: http links only (any case), so https
// results count only with their PageRank.
bool CountsLinksOf(std::string_view url);

// With a link-index service the https results are counted too: today almost every result is
// one. Header rows and other addresses still stay out.
bool ServiceCountsLinksOf(std::string_view url);

// The two count cells of one result from a link-index service.
struct CountCells {
    CountCell backlinks;
    CountCell siteLinks;
};

// The cells of a link index's answer, one per page asked (all empty when it failed).
std::vector<CountCells> CountCellsOf(const LinkCountsAnswer& answer);

// What the metrics of a phrase take from their surroundings.
// Counts a link-index page in the tally (when there is one): answered when it is a count
// page, failed when it did not come or is some other page.
void NoteCountPage(SourceTally* tally, const std::string& page);

struct MetricsSteps {
    // Set when a link-index service gives the counts: one call per phrase for the addresses
    // of its counted results, the cells in the same order (empty where the lookup failed).
    // countPage is then not used.
    std::function<std::vector<CountCells>(const std::vector<std::string>& urls)> serviceCounts;
    // The link-index page at url; empty when it did not come.
    std::function<std::string(const std::string& url)> countPage;
    // The result at this index has its counts (they are in the phrase), for the caller to show.
    std::function<void(std::size_t result)> resultCounted;
    // Asked after each counted result: true ends the metrics there.
    std::function<bool()> stopRequested;
};

// Fills in the counts of the phrase's http results (and https ones with a service) and then
// its averages of the counted values (CountCell). False, the averages left out, when a stop
// ended it.
bool FillPhraseMetrics(PhraseResults& phrase, const std::string& linkIndexHost, const MetricsSteps& steps);

} // namespace veltrane
