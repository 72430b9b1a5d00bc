#pragma once

// A project's alert rules (each on or off, with its number where it takes one) and the alerts
// the link and referring domain rules raise from the changes between two consecutive link
// checks. The ranking rules read rank runs (core/RankAlerts).

#include "core/Alert.h"
#include "core/RunChanges.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr std::size_t kAlertRuleCount = std::size(kAlertRules);

struct AlertRuleSet {
    std::array<bool, kAlertRuleCount> on{};
    std::array<int, kAlertRuleCount> number{}; // for the rules that take one; 0 for the others

    bool On(AlertRule rule) const { return on[static_cast<std::size_t>(rule)]; }
    int Number(AlertRule rule) const { return number[static_cast<std::size_t>(rule)]; }
    // number: none for the rule's default (a rule without a number takes none).
    void Set(AlertRule rule, std::optional<int> value = std::nullopt);
    void Clear(AlertRule rule);
    bool operator==(const AlertRuleSet&) const = default;
};

// lost, recovered, nofollow, noindex, redirect, rank-drop=3 and rank-top=10.
AlertRuleSet DefaultAlertRules();
// rank-drop 3 places, rank-top 10, visibility-drop 10 %; 0 for a rule without a number.
int DefaultRuleNumber(AlertRule rule);
// The numbers a rule takes: 1 to 100 for each of them.
inline constexpr int kMostRuleNumber = 100;

// --rule RULE[=N] (on) and --no-rule RULE (off) applied to rules; the error when the text is
// no rule, carries a number the rule does not take, or a number out of range.
std::string ApplyRuleText(AlertRuleSet& rules, std::string_view text, bool on);

// "lost recovered nofollow noindex redirect rank-drop=3 rank-top=10": the rules that are on,
// in rule order, as the store keeps them and `project show` prints them; back again (nothing
// for a text that is not one).
std::string AlertRulesText(const AlertRuleSet& rules);
std::optional<AlertRuleSet> AlertRulesFromText(std::string_view text);

// The alerts of one link check against the previous one, in the changes' order:
//   lost, recovered, gone, new      the change of that name, with its status cells;
//   nofollow                        rel gained nofollow, ugc or sponsored;
//   noindex                         the robots rules gained noindex;
//   redirect                        the final URL changed from one address to another;
//   anchor                          the link text changed.
// Only the rules that are on raise alerts.
std::vector<Alert> LinkAlerts(const std::vector<LinkChange>& changes, const AlertRuleSet& rules);

} // namespace veltrane
