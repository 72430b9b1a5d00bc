/*
 * Runs a keyword analysis in two passes over the same table rows. The harvest appends a block of
 * rows for each phrase that gave something and keeps its typed results in the same order;
 * FillMetrics then finds each row again by counting from the row number read before the first
 * append. This needs the table's rows to stay in place between the passes. A stop ends either pass
 * early, and what was gathered until then is still handed over.
 */
#include "keywords/KeywordRun.h"

#include "core/SourceCatalogue.h"
#include "keywords/Metrics.h"

namespace veltrane {

namespace {

// The separator closes the block, so its offset plus one is the row count: a header, ten results,
// averages and separator make 13.
int BlockRowCount(const PhraseResults& phrase) {
    return static_cast<int>(PhraseRowOffset(phrase, {KeywordRowKind::Separator})) + 1;
}

int RowsOf(const std::vector<PhraseResults>& phrases) {
    int rows = 0;
    for (const PhraseResults& phrase : phrases)
        rows += BlockRowCount(phrase);
    return rows;
}

// Phase 1: every phrase's results into harvested, its rows appended as they are found.
// False when a stop ended it.
bool HarvestPhrases(KeywordRunSteps& steps, const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                    std::vector<PhraseResults>& harvested) {
    const int phraseCount = static_cast<int>(phrases.size());
    const PageRankLookup pageRank = [&steps](std::string_view url) { return steps.PageRankOf(url); };
    const PhraseRowSink appendRow = [&steps](const PhraseResults& phrase, PhraseRow row) {
        steps.AddPhraseRow(phrase, row);
    };
    PhraseSources sources;
    sources.loadSearchPage = [&steps](const std::string& url) { return LoadSearchPage(steps, url); };
    sources.searchService = [&steps](const std::string& phrase) { return steps.SearchService(phrase); };
    sources.expectPageRanks = [&steps](const std::vector<std::string>& urls) { steps.ExpectPageRanks(urls); };
    sources.tally = steps.Tallies().search;

    for (int p = 0; p < phraseCount; ++p) {
        std::optional<PhraseResults> results = HarvestPhrase(hosts, phrases[p], sources, pageRank, appendRow);
        // A phrase that yielded nothing appended no rows, so leaving it out keeps the row
        // arithmetic of FillMetrics in step with the table.
        if (!results) continue;
        harvested.push_back(std::move(*results));
        steps.ShowProgress(HarvestProgress(p, phraseCount));
        if (steps.StopRequested()) return false;
        steps.Sleep(kPhrasePauseMs);
    }
    return true;
}

} // namespace

std::string SearchSourceTitle(SearchSource source, const std::string& searchHost) {
    if (source == SearchSource::Page) return "Web search (" + searchHost + ")";
    return std::string(SourceOf(source).title);
}

std::string LinkIndexTitle(const std::string& linkIndexHost) {
    return "Link index (" + linkIndexHost + ")";
}

std::string LoadSearchPage(KeywordRunSteps& steps, const std::string& url) {
    steps.PostPageRequest({url, "", std::string(kSearchPageMarker)});
    // The first poll comes at once and each miss waits a second, so a page that never comes costs
    // 16 x 1000 ms = 16 seconds of waiting.
    for (int poll = 0; poll < kPagePolls; ++poll) {
        PageRequest request = steps.PollPageRequest();
        if (!request.capturedHTML.empty()) return std::move(request.capturedHTML);
        steps.Sleep(kPollIntervalMs);
    }
    return {};
}

int HarvestProgress(int phraseIndex, int phraseCount) {
    // The + 1 in the divisor keeps the value below 20 until it is rounded: three phrases give 5,
    // 10 and 15.
    return static_cast<int>(RoundHalfEven(static_cast<double>(phraseIndex + 1) / (phraseCount + 1) * 20.0));
}

int MetricsProgress(int row, int firstRow, int endRow) {
    // endRow is one past the last row. With rows 1 to 13 it is 14, and the result in row 2 gives
    // 20 + 2 / 14 * 80 = 31.4, shown as 31.
    return static_cast<int>(
        RoundHalfEven(20.0 + static_cast<double>(row + 1 - firstRow) / (endRow + 1 - firstRow) * 80.0));
}

bool FillMetrics(KeywordRunSteps& steps, std::vector<PhraseResults>& phrases, int firstRow,
                 const std::string& linkIndexHost) {
    const int endRow = firstRow + RowsOf(phrases);
    int blockRow = firstRow; // the header row of the phrase being filled
    for (PhraseResults& phrase : phrases) {
        // Reads blockRow at the time of the call, so it must be used before blockRow moves on to
        // the next phrase.
        const auto tableRow = [&](PhraseRow row) { return blockRow + static_cast<int>(PhraseRowOffset(phrase, row)); };
        MetricsSteps metrics;
        metrics.countPage = [&steps](const std::string& url) {
            std::string page = steps.DownloadWithTimeout(url, kCountPageTimeoutMs);
            NoteCountPage(steps.Tallies().linkIndex, page);
            return page;
        };
        metrics.resultCounted = [&](std::size_t result) {
            const PhraseRow row{KeywordRowKind::Result, result};
            steps.UpdatePhraseRow(tableRow(row), phrase, row);
            steps.ShowProgress(MetricsProgress(tableRow(row), firstRow, endRow));
        };
        metrics.stopRequested = [&steps] { return steps.StopRequested(); };
        if (steps.CountsFromService())
            metrics.serviceCounts = [&steps](const std::vector<std::string>& urls) {
                return steps.ServiceCounts(urls);
            };
        // A stop leaves this phrase's averages row and the later phrases' rows as the harvest
        // wrote them.
        if (!FillPhraseMetrics(phrase, linkIndexHost, metrics)) return false;
        const PhraseRow averages{KeywordRowKind::Averages};
        steps.UpdatePhraseRow(tableRow(averages), phrase, averages);
        blockRow += BlockRowCount(phrase);
    }
    return true;
}

std::optional<PhraseResults> HarvestPhrase(const KeywordRunHosts& hosts, const std::string& phrase,
                                           const PhraseSources& sources, const PageRankLookup& pageRank,
                                           const PhraseRowSink& onRow) {
    if (hosts.source == SearchSource::Page) {
        const std::string page = sources.loadSearchPage(SearchUrl(hosts.search, phrase));
        if (sources.tally) {
            // The marker decides whether the source answered, so a page that has it but holds no
            // results still counts as an answer.
            if (page.find(kSearchPageMarker) != std::string::npos)
                sources.tally->Answered();
            else
                sources.tally->Failed("no result page for \"" + phrase + "\"");
        }
        // Announced before the harvest asks for the first figure, so the figures can be fetched as
        // one batch.
        sources.expectPageRanks(SearchPageResultUrls(page));
        return HarvestPageResults(page, phrase, pageRank, onRow);
    }
    const SearchAnswer answer = sources.searchService(phrase);
    if (answer.Failed()) {
        if (sources.tally) sources.tally->Failed(answer.failure);
        return std::nullopt;
    }
    if (sources.tally) sources.tally->Answered();
    std::vector<std::string> urls;
    // The same selection HarvestAnswerResults makes, so the batch matches the figures it will ask
    // for.
    for (const OrganicResult& result : SelectOrganicResults(answer))
        urls.push_back(result.link);
    sources.expectPageRanks(urls);
    return HarvestAnswerResults(answer, phrase, pageRank, onRow);
}

bool RunAnalysis(KeywordRunSteps& steps, const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                 std::vector<PhraseResults>* results) {
    // Read before anything is appended: this is the number the first new row will get.
    const int firstRow = steps.ReadRowCount();
    std::vector<PhraseResults> harvested;
    const bool whole = HarvestPhrases(steps, phrases, hosts, harvested) &&
                       FillMetrics(steps, harvested, firstRow, hosts.linkIndex);
    if (results) *results = std::move(harvested);
    return whole;
}

} // namespace veltrane
