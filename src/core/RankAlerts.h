#pragma once

// The ranking alert rules over two consecutive rank runs of a project, read from the change
// rows the history gives for them and from each run's rows (for the standings the changes
// leave alone, and for visibility):
//   rank-drop=N        the tracked domain fell by N places or more for a phrase and market,
//                      or left the depth;
//   rank-top=K         it entered the top K, or left it;
//   overtaken          a competitor that was below it (or not within the depth) is now above
//                      it; a tie is not above;
//   visibility-drop=P  its visibility fell by P % of the old figure or more (relative: from
//                      20.0 to 18.0 is 10 %); an old visibility of 0 never raises.
// The subject is phrase·market·domain (the competitor's for overtaken; the tracked domain
// alone for visibility-drop); old and new are positions, empty when not within the depth, or
// visibilities with one decimal.

#include "core/Alert.h"
#include "core/AlertRules.h"
#include "core/RankChange.h"
#include "core/RankResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct RankRunPair {
    std::string trackedDomain;              // the first of the newer run's domains
    std::vector<std::string> competitors;   // the others, in its order
    const std::vector<RankChange>& changes; // RankChanges of the two runs
    const std::vector<RankRow>& oldRows;    // each run's rows for those domains
    const std::vector<RankRow>& newRows;
};

// In rule order, each rule's alerts in the newer run's phrase and market order. Only the
// rules that are on raise alerts.
std::vector<Alert> RankAlerts(const RankRunPair& runs, const AlertRuleSet& rules);

// "garden tools·us:en:desktop·garden-tools.localhost".
std::string RankAlertSubject(std::string_view phrase, std::string_view market, std::string_view domain);

} // namespace veltrane
