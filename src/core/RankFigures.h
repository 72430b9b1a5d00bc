#pragma once

// Rank runs over time, as the windows chart and tabulate them: what each run holds, and what
// the rank layer makes of it (positions, visibility and share of voice of every domain, best
// and previous). The windows hand the runs to a RankFiguresOf they are given, so the figures
// are the commands' own.

#include "core/RankResult.h"
#include "core/RankSerp.h"
#include "core/Visibility.h"

#include <functional>
#include <string>
#include <vector>

namespace veltrane {

// A complete rank run as the store holds it.
struct RankRunSerps final {
    long long run = 0;
    long long startedMs = 0;
    std::string target;          // its domains, one a line: the tracked domain first, then its competitors
    std::vector<RankSerp> serps; // its phrases and markets, in the order it asked them
};

struct RankRunFigures final {
    long long run = 0;
    long long startedMs = 0;
    // One row per phrase x market of the run x charted domain (best and previous empty).
    std::vector<RankRow> rows;
    // One per charted domain, in their order, over the run's phrases x markets.
    std::vector<DomainSummary> summaries;
};

struct RankFigures final {
    // The newest run's domains, then those only older runs named: each is read from every
    // run's stored results, so a competitor added later has figures back in time.
    std::vector<std::string> domains;
    std::vector<RankRunFigures> runs; // oldest first
    // The newest run's rows for its own domains, with best and previous from the runs before it.
    std::vector<RankRow> latest;
};

// runs: oldest first.
using RankFiguresOf = std::function<RankFigures(const std::vector<RankRunSerps>& runs)>;

} // namespace veltrane
