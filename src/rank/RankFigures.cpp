/*
 * Turns stored rank runs into chart and table figures: rows and summaries for each run, plus the
 * newest run's rows with best and previous positions added. The rows come from RankRowsOfSerp and
 * the history from PastRankOf, so only the selection and order of runs is decided here. Runs must
 * be given oldest first, as the helpers take the last one as the newest.
 */
#include "rank/RankFigures.h"

#include "rank/RankHistory.h"

#include <algorithm>
#include <cstdint>

namespace veltrane {

namespace {

// Walks from the newest run back, so its domains lead and dropped ones follow. With an older
// target of a, b and a newer one of b, c the order is b, c, a.
std::vector<std::string> ChartedDomains(const std::vector<RankRunSerps>& runs) {
    std::vector<std::string> domains;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        for (const std::string& domain : RankTargetDomains(run->target))
            if (std::find(domains.begin(), domains.end(), domain) == domains.end()) domains.push_back(domain);
    return domains;
}

// The phrase in the market as the runs before the newest found it, newest first.
std::vector<StoredRankSerp> EarlierSerps(const std::vector<RankRunSerps>& runs, const RankSerp& now) {
    // Needs at least one run, as rbegin() + 1 skips the newest. A run that did not ask the phrase
    // in this market adds no entry, so the first entry may be several runs old.
    std::vector<StoredRankSerp> earlier;
    for (auto run = runs.rbegin() + 1; run != runs.rend(); ++run)
        for (const RankSerp& serp : run->serps)
            if (serp.phrase == now.phrase && serp.market == now.market) {
                earlier.push_back({run->run, serp});
                break;
            }
    return earlier;
}

std::vector<RankRow> LatestRows(const std::vector<RankRunSerps>& runs) {
    std::vector<RankRow> latest;
    const RankRunSerps& newest = runs.back();
    // Only the newest run's own domains get rows here, unlike the per-run rows, which cover every
    // charted domain.
    const std::vector<std::string> domains = RankTargetDomains(newest.target);
    for (const RankSerp& serp : newest.serps) {
        const std::vector<StoredRankSerp> earlier = EarlierSerps(runs, serp);
        for (RankRow& row : RankRowsOfSerp(serp, domains)) {
            const PastRank past = PastRankOf(earlier, row.domain, row.position);
            row.best = past.best;
            row.previous = past.previous;
            latest.push_back(std::move(row));
        }
    }
    return latest;
}

} // namespace

RankFigures RankFiguresOverRuns(const std::vector<RankRunSerps>& runs) {
    RankFigures figures;
    figures.domains = ChartedDomains(runs);
    for (const RankRunSerps& run : runs) {
        RankRunFigures each;
        each.run = run.run;
        each.startedMs = run.startedMs;
        for (const RankSerp& serp : run.serps)
            for (RankRow& row : RankRowsOfSerp(serp, figures.domains))
                each.rows.push_back(std::move(row));
        // The number of result pages is passed separately because rows holds one entry per page
        // and domain: 3 pages and 2 domains make 6 rows.
        each.summaries = SummariseRanks(each.rows, figures.domains, static_cast<std::int64_t>(run.serps.size()));
        figures.runs.push_back(std::move(each));
    }
    // LatestRows calls back() on the runs, so an empty list must not reach it.
    if (!runs.empty()) figures.latest = LatestRows(runs);
    return figures;
}

} // namespace veltrane
