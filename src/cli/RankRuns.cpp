/*
 * Ties rank runs to the history store: records a run while it is made, fills best and previous
 * from earlier runs, and writes stored runs or their changes as tables. Both a fresh and a stored
 * run get their past ranks through HistoryPastRanks, so they are worked out alike. A history error
 * while recording switches the recording off and leaves the search results usable.
 */
#include "cli/RankRuns.h"

#include "rank/RankHistory.h"

#include <cstdio>
#include <map>
#include <utility>

namespace veltrane {

// The returned function reads lazily and keeps a reference to store, which must outlive it. The
// maps are shared so that copies of the function use one cache: 100 phrases in 2 markets for 3
// domains make 600 calls but 200 reads.
PastRanks HistoryPastRanks(HistoryStore& store, long long before, const std::vector<RankRow>& current) {
    using Key = std::pair<std::string, std::string>; // phrase, market
    auto earlier = std::make_shared<std::map<Key, std::vector<StoredRankSerp>>>();
    auto positions = std::make_shared<std::map<std::pair<Key, std::string>, std::optional<int>>>();
    for (const RankRow& row : current)
        (*positions)[{{row.phrase, row.market.Text()}, row.domain}] = row.position;
    return [&store, before, earlier, positions](const std::string& phrase, const RankMarket& market,
                                                const std::string& domain) {
        const Key key{phrase, market.Text()};
        auto found = earlier->find(key);
        // Each phrase and market is read once, whatever the number of domains.
        if (found == earlier->end()) found = earlier->emplace(key, store.EarlierRankSerps(phrase, market, before)).first;
        // A domain with no row in the current run is treated like one that was not found.
        const auto now = positions->find({key, domain});
        return PastRankOf(found->second, domain, now == positions->end() ? std::nullopt : now->second);
    };
}

RankRecording::RankRecording(const std::string& location, const std::vector<std::string>& domains,
                             const std::string& sources, int depth, const std::string& project)
    : domains_(domains.size()) {
    try {
        store_ = std::make_unique<HistoryStore>(location);
        run_ = store_->BeginRun(RunKind::Rank, RankRunTarget(domains), sources, "depth=" + std::to_string(depth),
                                false, project);
    } catch (const HistoryError& e) {
        Drop(e.what());
    }
}

RankRecording::~RankRecording() = default;

// An empty store_ is the mark for "not recording": Finish then returns at once, so the message is
// not repeated.
void RankRecording::Drop(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s; this run is not recorded\n", message.c_str());
    store_.reset();
}

void RankRecording::Finish(RankOutcome& outcome) {
    if (!store_) return;
    try {
        // Each result page stands for one row per domain, so 200 pages and 3 domains are stored as
        // 600 rows.
        store_->AddRankSerps(run_, outcome.serps, static_cast<long long>(outcome.serps.size() * domains_));
        const RunState state = outcome.stopped            ? RunState::Interrupted
                               : outcome.failures.empty() ? RunState::Complete
                                                          : RunState::Incomplete;
        store_->FinishRun(run_, state);
        // Passing this run's own id keeps it out of its own past.
        ApplyPastRanks(outcome.rows, HistoryPastRanks(*store_, run_, outcome.rows));
    } catch (const HistoryError& e) {
        Drop(e.what());
    }
}

void WriteRankRun(HistoryStore& store, const RunRecord& run, TableOutput& output) {
    std::vector<RankRow> rows;
    for (const RankSerp& serp : store.RankSerps(run.id))
        for (RankRow& row : RankRowsOfSerp(serp, RankTargetDomains(run.target)))
            rows.push_back(std::move(row));
    // Needs the full set of rows first, as their positions count toward best.
    ApplyPastRanks(rows, HistoryPastRanks(store, run.id, rows));
    for (const RankRow& row : rows)
        output.WriteRow(RankRowCells(row), RankRowJson(row));
    output.Finish();
}

void WriteRankChanges(HistoryStore& store, const RunRecord& before, const RunRecord& now, TableOutput& output) {
    for (const RankChange& change :
         RankChanges(store.RankSerps(before.id), store.RankSerps(now.id), RankTargetDomains(now.target)))
        output.WriteRow(RankChangeCells(change), RankChangeJson(change));
    output.Finish();
}

} // namespace veltrane
