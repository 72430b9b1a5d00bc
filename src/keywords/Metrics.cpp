/*
 * Fills in the backlink and site link counts of a phrase's results and averages them.
 * FillPhraseMetrics drives the work: with a link-index service it gets the cells of all eligible
 * results in one call, otherwise it loads a count page per figure and cuts the number out of the
 * HTML. Values that count are summed in a PhraseAverages as the results go by, and the averages
 * are stored only when the loop reaches its end. The address tests decide which results are looked
 * up, and the service path relies on using the same test for asking and for handing out.
 */
#include "keywords/Metrics.h"

#include "core/Text.h"
#include "core/TextCut.h"
#include "core/UrlHelpers.h"

#include <cmath>

namespace veltrane {

namespace {
constexpr std::string_view kBacklinksTemplate = "http://_HOST_/search?p=_SITE_&bwm=i&bwmo=&bwmf=u";
constexpr std::string_view kCountTabList = "<ol id=\"results-tab\" class=\"btn-list\">";
constexpr std::string_view kSiteLinksTemplate = "http://_HOST_/search?p=_SITE_&bwm=i&bwmo=&bwmf=s";
} // namespace

std::string LinkIndexUrl(std::string_view host, CountKind kind, std::string_view resultUrl) {
    // The two templates differ only in their last parameter, u for backlinks and s for site links.
    const std::string_view tmpl = kind == CountKind::Backlinks ? kBacklinksTemplate : kSiteLinksTemplate;
    // The host goes in before the result's address, so a "_HOST_" that happens to be part of that
    // address is left alone.
    return ReplaceAllNoCase(ReplaceAll(tmpl, "_HOST_", host), "_SITE_", UrlEncode(resultUrl));
}

std::string InlinkCountText(std::string page) {
    std::string tabList;
    // Narrowing to the tab list first keeps an "Inlinks (" elsewhere on the page from being read
    // as the count.
    TakeBlock(page, tabList, kCountTabList, "</ol>");
    std::string count;
    TakeBetween(tabList, count, "Inlinks (", ")");
    return count;
}

std::int64_t RoundHalfEven(double value) {
    const double floor = std::floor(value);
    // Measured from the floor, the fraction lies from 0 up to 1 for negative values too.
    const double fraction = value - floor;
    auto result = static_cast<std::int64_t>(floor);
    // For 900.5 the floor 900 is even and stays; for 3.5 the floor 3 is odd and becomes 4. The
    // comparison is with 0 because an odd negative number leaves -1: -2.5 has the floor -3 and
    // gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && result % 2 != 0)) ++result;
    return result;
}

std::optional<std::int64_t> PhraseAverages::TakeAverage(Accumulator& acc) {
    std::optional<std::int64_t> average;
    // With no contributions the result stays empty, which keeps "nothing counted" apart from an
    // average of 0 and avoids dividing by zero. A sum of 1801 over 2 is 900.5 and gives 900.
    if (acc.count > 0) average = RoundHalfEven(static_cast<double>(acc.sum) / static_cast<double>(acc.count));
    acc = {};
    return average;
}

// The tab list alone marks a count page, so one that has the list but no figure in it is still
// noted as answered.
void NoteCountPage(SourceTally* tally, const std::string& page) {
    if (!tally) return;
    if (page.empty())
        tally->Failed("no answer");
    else if (page.find(kCountTabList) == std::string::npos)
        tally->Failed("an answer that is not its count page");
    else
        tally->Answered();
}

bool CountsLinksOf(std::string_view url) {
    return StartsWithNoCase(url, "http://");
}

bool ServiceCountsLinksOf(std::string_view url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::vector<CountCells> CountCellsOf(const LinkCountsAnswer& answer) {
    std::vector<CountCells> cells;
    for (const LinkCounts& counts : answer.counts)
        cells.push_back({CountCellOfCount(counts.backlinks), CountCellOfCount(counts.siteLinks)});
    return cells;
}

namespace {

// A count added to the phrase's sums when it counts.
void AddCount(CountKind kind, const CountCell& count, PhraseAverages& averages) {
    if (!count.value) return; // shown, but no part of the average
    const auto value = static_cast<long long>(*count.value);
    if (kind == CountKind::Backlinks)
        averages.AddBacklinks(value);
    else
        averages.AddSiteLinks(value);
}

// The count of one count page, added to the phrase's sums when it counts.
CountCell ReadCount(const MetricsSteps& steps, const std::string& linkIndexHost, CountKind kind,
                    const std::string& url, PhraseAverages& averages) {
    CountCell count = CountCellOf(InlinkCountText(steps.countPage(LinkIndexUrl(linkIndexHost, kind, url))));
    AddCount(kind, count, averages);
    return count;
}

// The service's cells of the phrase's counted results, asked for in one call.
std::vector<CountCells> ServiceCells(const PhraseResults& phrase, const MetricsSteps& steps) {
    std::vector<std::string> urls;
    for (const KeywordResult& result : phrase.results)
        if (ServiceCountsLinksOf(result.url)) urls.push_back(result.url);
    // With no eligible address the service is not called at all.
    std::vector<CountCells> cells = urls.empty() ? std::vector<CountCells>() : steps.serviceCounts(urls);
    // Makes the list exactly as long as the request, so the caller can index it without checks. If
    // three addresses were asked and one cell pair came back, two empty pairs are added.
    cells.resize(urls.size());
    return cells;
}

} // namespace

bool FillPhraseMetrics(PhraseResults& phrase, const std::string& linkIndexHost, const MetricsSteps& steps) {
    PhraseAverages averages;
    const bool service = static_cast<bool>(steps.serviceCounts);
    std::vector<CountCells> cells;
    if (service) cells = ServiceCells(phrase, steps);
    std::size_t nextCell = 0;
    for (std::size_t i = 0; i < phrase.results.size(); ++i) {
        KeywordResult& result = phrase.results[i];
        // Stands before the address tests, so a result whose links are not looked up still adds
        // its PageRank to the average.
        if (result.pageRank.value) averages.AddPageRank(static_cast<long long>(*result.pageRank.value));
        if (service) {
            // Must be the test ServiceCells used, in the same result order, or cells land on the
            // wrong rows. For an http, an ftp and an https result, the first takes cell 0, the
            // second is skipped and the third takes cell 1.
            if (!ServiceCountsLinksOf(result.url)) continue;
            CountCells& counted = cells[nextCell++];
            result.backlinks = std::move(counted.backlinks);
            result.siteLinks = std::move(counted.siteLinks);
            AddCount(CountKind::Backlinks, result.backlinks, averages);
            AddCount(CountKind::SiteLinks, result.siteLinks, averages);
        } else {
            if (!CountsLinksOf(result.url)) continue;
            result.backlinks = ReadCount(steps, linkIndexHost, CountKind::Backlinks, result.url, averages);
            result.siteLinks = ReadCount(steps, linkIndexHost, CountKind::SiteLinks, result.url, averages);
        }
        // Reported once both counts are in the phrase, since the caller shows them from there.
        steps.resultCounted(i);
        // Asked only after a counted result, as skipped ones have already gone on to the next.
        // Counts filled so far stay in the phrase.
        if (steps.stopRequested()) return false;
    }
    phrase.averageBacklinks = averages.TakeBacklinks();
    phrase.averageSiteLinks = averages.TakeSiteLinks();
    phrase.averagePageRank = averages.TakePageRank();
    return true;
}

} // namespace veltrane
