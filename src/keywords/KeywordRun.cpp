#include "keywords/KeywordRun.h"

#include "core/Text.h"
#include "keywords/Metrics.h"

#include <optional>

namespace veltrane {

namespace {

void WriteAverage(KeywordRunSteps& steps, int col, int row, const std::optional<std::string>& cell) {
    if (cell) steps.WriteCell(col, row, *cell);
}

// Reads one count page into its cell and into the phrase's sums.
void FillCount(KeywordRunSteps& steps, const std::string& linkIndexHost, CountKind kind, const std::string& url,
               int row, PhraseAverages& averages) {
    const std::string page = steps.DownloadWithTimeout(LinkIndexUrl(linkIndexHost, kind, url), kCountPageTimeoutMs);
    const std::string countText = InlinkCountText(page);
    if (countText.empty()) return;
    const int col = kind == CountKind::Backlinks ? 3 : 4;
    steps.WriteCell(col, row, countText);
    const long long count = ParseCount(countText);
    if (count < 0) return; // shown, but no part of the average
    if (kind == CountKind::Backlinks)
        averages.AddBacklinks(count);
    else
        averages.AddSiteLinks(count);
}

} // namespace

std::string LoadSearchPage(KeywordRunSteps& steps, const std::string& url) {
    steps.PostPageRequest({url, "", std::string(kSearchPageMarker)});
    for (int poll = 0; poll < kPagePolls; ++poll) {
        PageRequest request = steps.PollPageRequest();
        if (!request.capturedHTML.empty()) return std::move(request.capturedHTML);
        steps.Sleep(kPollIntervalMs);
    }
    return {};
}

int HarvestProgress(int phraseIndex, int phraseCount) {
    return static_cast<int>(RoundHalfEven(static_cast<double>(phraseIndex + 1) / (phraseCount + 1) * 20.0));
}

int MetricsProgress(int row, int firstRow, int endRow) {
    return static_cast<int>(
        RoundHalfEven(20.0 + static_cast<double>(row + 1 - firstRow) / (endRow + 1 - firstRow) * 80.0));
}

bool FillMetrics(KeywordRunSteps& steps, int firstRow, int endRow, const std::string& linkIndexHost) {
    PhraseAverages averages;
    for (int row = firstRow; row < endRow; ++row) {
        GridRow cells = steps.ReadRow(row);
        cells.resize(6);
        const std::string& url = cells[2];
        if (url.empty()) continue; // separator rows
        if (url == kAveragesLabel) {
            WriteAverage(steps, 3, row, averages.TakeBacklinksCell());
            WriteAverage(steps, 4, row, averages.TakeSiteLinksCell());
            WriteAverage(steps, 5, row, averages.TakePageRankCell());
            continue;
        }
        if (const auto rank = CellToInt(cells[5]); rank && *rank >= 0) averages.AddPageRank(*rank);
        if (LowerAscii(Copy(url, 1, 7)) != "http://") continue; // header rows and https results
        FillCount(steps, linkIndexHost, CountKind::Backlinks, url, row, averages);
        FillCount(steps, linkIndexHost, CountKind::SiteLinks, url, row, averages);
        steps.ShowProgress(MetricsProgress(row, firstRow, endRow));
        if (steps.StopRequested()) return false;
    }
    return true;
}

bool HarvestPhrase(const KeywordRunHosts& hosts, const std::string& phrase, const PhraseSources& sources,
                   const PageRankLookup& pageRank, const RowSink& addRow) {
    if (hosts.source == SearchSource::Page) {
        const std::string page = sources.loadSearchPage(SearchUrl(hosts.search, phrase));
        sources.expectPageRanks(SearchPageResultUrls(page));
        return HarvestSearchPage(page, phrase, pageRank, addRow);
    }
    const SearchAnswer answer = sources.searchService(phrase);
    if (answer.Failed()) {
        sources.noteFailure(answer.failure);
        return false;
    }
    std::vector<std::string> urls;
    for (const OrganicResult& result : SelectOrganicResults(answer))
        urls.push_back(result.link);
    sources.expectPageRanks(urls);
    return HarvestSearchAnswer(answer, phrase, pageRank, addRow);
}

void RunAnalysis(KeywordRunSteps& steps, const std::vector<std::string>& phrases, const KeywordRunHosts& hosts) {
    const int firstRow = steps.ReadRowCount();
    const int phraseCount = static_cast<int>(phrases.size());
    const PageRankLookup pageRank = [&steps](std::string_view url) { return steps.PageRankOf(url); };
    const RowSink addRow = [&steps](const GridRow& row) { steps.AddResultRow(row); };
    PhraseSources sources;
    sources.loadSearchPage = [&steps](const std::string& url) { return LoadSearchPage(steps, url); };
    sources.searchService = [&steps](const std::string& phrase) { return steps.SearchService(phrase); };
    sources.expectPageRanks = [&steps](const std::vector<std::string>& urls) { steps.ExpectPageRanks(urls); };
    sources.noteFailure = [&steps](const std::string& message) { steps.NoteServiceFailure(message); };

    for (int p = 0; p < phraseCount; ++p) {
        if (!HarvestPhrase(hosts, phrases[p], sources, pageRank, addRow)) continue;
        steps.ShowProgress(HarvestProgress(p, phraseCount));
        if (steps.StopRequested()) return;
        steps.Sleep(kPhrasePauseMs);
    }

    const int endRow = steps.ReadRowCount();
    FillMetrics(steps, firstRow, endRow, hosts.linkIndex);
}

} // namespace veltrane
