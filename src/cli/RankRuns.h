#pragma once

// Rank runs and the history: a run recorded as the command makes it, best and previous read
// from the runs before it, and a stored run shown or compared again.

#include "cli/TableOutput.h"
#include "rank/RankRun.h"
#include "store/HistoryStore.h"

#include <memory>
#include <string>
#include <vector>

namespace veltrane {

// best and previous from the complete rank runs before run `before`; current: the rows of
// that run, whose own position counts toward best.
PastRanks HistoryPastRanks(HistoryStore& store, long long before, const std::vector<RankRow>& current);

// A rank run in the history as its command goes: nothing when there is no history or it
// cannot be used (said on standard error once; the run goes on).
class RankRecording final {
public:
    // project: the project the run is made for (empty: none).
    RankRecording(const std::string& location, const std::vector<std::string>& domains, const std::string& sources,
                  int depth, const std::string& project = {});
    ~RankRecording();
    RankRecording(const RankRecording&) = delete;
    RankRecording& operator=(const RankRecording&) = delete;

    // Stores the outcome, ends the run by it and fills the rows' best and previous.
    void Finish(RankOutcome& outcome);

private:
    void Drop(const std::string& message);

    std::unique_ptr<HistoryStore> store_;
    long long run_ = 0;
    std::size_t domains_ = 0;
};

// The rows the run's command wrote, and the changes between two rank runs for the newer run's domains.
void WriteRankRun(HistoryStore& store, const RunRecord& run, TableOutput& output);
void WriteRankChanges(HistoryStore& store, const RunRecord& before, const RunRecord& now, TableOutput& output);

} // namespace veltrane
