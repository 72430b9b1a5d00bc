#include "core/RankAlerts.h"

#include "core/Visibility.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace veltrane {

namespace {

std::optional<int> PositionOf(const std::string& cell) {
    int value = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || error != std::errc{} || end != cell.data() + cell.size()) return std::nullopt;
    return value;
}

bool IsMove(const RankChange& change) {
    return change.kind != RankChangeKind::FeatureWon && change.kind != RankChangeKind::FeatureLost;
}

bool InTop(std::optional<int> position, int top) {
    return position && *position <= top;
}

// The tracked domain's moves: rank-drop, then rank-top, each in the changes' order.
void AddMoveAlerts(const RankRunPair& runs, const AlertRuleSet& rules, std::vector<Alert>& alerts) {
    for (const AlertRule rule : {AlertRule::RankDrop, AlertRule::RankTop}) {
        if (!rules.On(rule)) continue;
        const int number = rules.Number(rule);
        for (const RankChange& change : runs.changes) {
            if (!IsMove(change) || change.domain != runs.trackedDomain) continue;
            const std::optional<int> before = PositionOf(change.oldValue);
            const std::optional<int> after = PositionOf(change.newValue);
            const bool raised = rule == AlertRule::RankDrop ? before && (!after || *after - *before >= number)
                                                            : InTop(before, number) != InTop(after, number);
            if (raised)
                alerts.push_back({rule, RankAlertSubject(change.phrase, change.market, change.domain), change.oldValue,
                                  change.newValue});
        }
    }
}

// Where a domain stood in each run for one phrase and market.
struct Standing {
    std::optional<int> before;
    std::optional<int> after;
};

// The newer run's position, and the older one's: the move's old side where the domain moved,
// else the same place (no move row means no move).
Standing StandingOf(const RankRow& now, const std::vector<RankChange>& changes) {
    Standing standing{now.position, now.position};
    const std::string market = now.market.Text();
    for (const RankChange& change : changes)
        if (IsMove(change) && change.domain == now.domain && change.phrase == now.phrase && change.market == market)
            standing.before = PositionOf(change.oldValue);
    return standing;
}

bool Above(std::optional<int> competitor, std::optional<int> tracked) {
    return competitor && (!tracked || *competitor < *tracked);
}

const RankRow* RowOf(const std::vector<RankRow>& rows, const RankRow& like, const std::string& domain) {
    for (const RankRow& row : rows)
        if (row.domain == domain && row.phrase == like.phrase && row.market == like.market) return &row;
    return nullptr;
}

// Only phrases and markets where the tracked domain or the competitor moved can change
// their order; those are the ones with a move row, which also means both runs asked them.
bool EitherMoved(const RankRow& tracked, const std::string& competitor, const std::vector<RankChange>& changes) {
    const std::string market = tracked.market.Text();
    for (const RankChange& change : changes)
        if (IsMove(change) && change.phrase == tracked.phrase && change.market == market &&
            (change.domain == tracked.domain || change.domain == competitor))
            return true;
    return false;
}

void AddOvertakenAlerts(const RankRunPair& runs, std::vector<Alert>& alerts) {
    for (const RankRow& tracked : runs.newRows) {
        if (tracked.domain != runs.trackedDomain) continue;
        for (const std::string& competitor : runs.competitors) {
            const RankRow* rival = RowOf(runs.newRows, tracked, competitor);
            if (!rival || !EitherMoved(tracked, competitor, runs.changes)) continue;
            const Standing ours = StandingOf(tracked, runs.changes);
            const Standing theirs = StandingOf(*rival, runs.changes);
            if (Above(theirs.before, ours.before) || !Above(theirs.after, ours.after)) continue;
            const auto text = [](std::optional<int> p) { return p ? std::to_string(*p) : std::string(); };
            alerts.push_back({AlertRule::Overtaken, RankAlertSubject(tracked.phrase, tracked.market.Text(), competitor),
                              text(theirs.before), text(theirs.after)});
        }
    }
}

// The domain's weights in halves and the phrases x markets of a run.
std::pair<std::int64_t, std::int64_t> WeightAndSlots(const std::vector<RankRow>& rows, const std::string& domain) {
    std::int64_t halves = 0;
    std::set<std::pair<std::string, std::string>> slots;
    for (const RankRow& row : rows) {
        if (row.domain != domain) continue;
        halves += PositionWeightHalves(row.position);
        slots.insert({row.phrase, row.market.Text()});
    }
    return {halves, static_cast<std::int64_t>(slots.size())};
}

void AddVisibilityAlert(const RankRunPair& runs, int percent, std::vector<Alert>& alerts) {
    const auto [oldHalves, oldSlots] = WeightAndSlots(runs.oldRows, runs.trackedDomain);
    const auto [newHalves, newSlots] = WeightAndSlots(runs.newRows, runs.trackedDomain);
    if (oldHalves == 0 || oldSlots == 0 || newSlots == 0) return;
    // visibility = halves / (2 slots); old - new >= P % of old, multiplied out so that an exact
    // P % is exact: 100 (h0 s1 - h1 s0) >= P h0 s1.
    const std::int64_t drop = 100 * (oldHalves * newSlots - newHalves * oldSlots);
    if (drop < std::int64_t{percent} * oldHalves * newSlots) return;
    alerts.push_back({AlertRule::VisibilityDrop, runs.trackedDomain, OneDecimal(oldHalves, 2 * oldSlots),
                      OneDecimal(newHalves, 2 * newSlots)});
}

} // namespace

std::string RankAlertSubject(std::string_view phrase, std::string_view market, std::string_view domain) {
    static constexpr std::string_view kDot = "\xC2\xB7"; // U+00B7 MIDDLE DOT
    std::string subject(phrase);
    subject.append(kDot).append(market).append(kDot).append(domain);
    return subject;
}

std::vector<Alert> RankAlerts(const RankRunPair& runs, const AlertRuleSet& rules) {
    std::vector<Alert> alerts;
    AddMoveAlerts(runs, rules, alerts);
    if (rules.On(AlertRule::Overtaken)) AddOvertakenAlerts(runs, alerts);
    if (rules.On(AlertRule::VisibilityDrop)) AddVisibilityAlert(runs, rules.Number(AlertRule::VisibilityDrop), alerts);
    return alerts;
}

} // namespace veltrane
