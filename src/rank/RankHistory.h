#pragma once

// Rank runs as the history keeps them: the rows of any domain read back from a run's results,
// what earlier runs say of a phrase, market and domain (best, previous), and the changes
// between two runs.

#include "core/RankChange.h"
#include "core/RankResult.h"
#include "core/RankSerp.h"
#include "rank/RankRun.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// One row per domain, in the given order, as a run that tracked them would have written it
// (best and previous empty): the domain's first counted result and the features it holds.
std::vector<RankRow> RankRowsOfSerp(const RankSerp& serp, const std::vector<std::string>& domains);
std::optional<int> PositionOnDomain(const RankSerp& serp, const std::string& domain);

// A rank run's target: its domains, the tracked one first, one a line.
std::string RankRunTarget(const std::vector<std::string>& domains);
std::vector<std::string> RankTargetDomains(const std::string& target);

// earlier: the phrase and market in complete runs before this one, newest first. previous is
// the domain's position in the newest of them; best is the best of theirs and the current one.
PastRank PastRankOf(const std::vector<StoredRankSerp>& earlier, const std::string& domain,
                    std::optional<int> current);

std::string_view RankChangeName(RankChangeKind kind);

// For each phrase and market both runs asked (in the newer run's order) and each domain: its
// move, then each feature it won or lost in kSerpFeatures order.
std::vector<RankChange> RankChanges(const std::vector<RankSerp>& before, const std::vector<RankSerp>& after,
                                    const std::vector<std::string>& domains);
std::vector<std::string> RankChangeTitles(); // change,phrase,market,domain,old,new
std::vector<std::string> RankChangeCells(const RankChange& change);
std::string RankChangeJson(const RankChange& change);

} // namespace veltrane
