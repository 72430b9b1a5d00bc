#pragma once

// A rank run: every phrase in every market paged until its domains are found or the depth
// is reached, with up to `concurrency` requests in flight at once across phrases and
// markets. The rows come out in input order (phrase, then market, then domain).

#include "core/RankResult.h"
#include "core/RankSerp.h"
#include "net/RankSearch.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr int kDefaultRankConcurrency = 8;
inline constexpr int kMostRankConcurrency = 64;

struct RankPlan final {
    std::vector<std::string> phrases;
    std::vector<RankMarket> markets;
    std::vector<std::string> domains; // the tracked domain first, then the competitors
    int depth = 10;
    int concurrency = kDefaultRankConcurrency;
};

// What earlier runs say of a phrase, market and domain: the best position and the one of
// the last complete run before this one. A run without a history knows neither.
struct PastRank final {
    std::optional<int> best;
    std::optional<int> previous;
};
using PastRanks = std::function<PastRank(const std::string& phrase, const RankMarket& market,
                                         const std::string& domain)>;

struct RankOutcome final {
    std::vector<RankRow> rows;         // the phrases and markets that completed, in input order
    std::vector<RankSerp> serps;       // what their pages held, in the same order
    std::vector<std::string> failures; // one line per phrase and market whose paging failed
    std::size_t requests = 0;          // requests sent
    std::size_t slotsDone = 0;         // phrases x markets that completed
    bool stopped = false;              // a stop ended the run before every phrase was asked
};

// The most requests the run can send: phrases x markets x pages for the depth.
std::size_t MostRankRequests(const RankPlan& plan);

// progress(done, total) over phrases x markets, from the run's threads (one at a time).
RankOutcome RunRanks(const RankPlan& plan, RankSearchClient& client, const std::atomic<bool>& stop,
                     const std::function<void(std::size_t done, std::size_t total)>& progress = {});

// Fills best and previous from the history's view (none: left empty).
void ApplyPastRanks(std::vector<RankRow>& rows, const PastRanks& past);

} // namespace veltrane
