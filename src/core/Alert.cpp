/*
 * Gives alert rules their text names and back, and sums up a batch of alerts by rule.
 */
#include "core/Alert.h"

#include <array>

namespace veltrane {

namespace {

// Indexed by the enum's value, so the order must be that of AlertRule. A missing name would still
// compile and leave an empty one at the end.
constexpr std::array<std::string_view, std::size(kAlertRules)> kNames = {
    "lost",        "recovered",  "gone",      "new",       "nofollow",  "noindex",   "redirect",
    "anchor",      "domain-lost", "domain-new", "rank-drop", "rank-top", "overtaken", "visibility-drop"};

} // namespace

std::string_view AlertRuleName(AlertRule rule) {
    return kNames[static_cast<std::size_t>(rule)];
}

std::optional<AlertRule> AlertRuleFromName(std::string_view name) {
    // The match is exact and case-sensitive; an unknown name gives nullopt.
    for (AlertRule rule : kAlertRules)
        if (AlertRuleName(rule) == name) return rule;
    return std::nullopt;
}

bool AlertRuleTakesNumber(AlertRule rule) {
    return rule == AlertRule::RankDrop || rule == AlertRule::RankTop || rule == AlertRule::VisibilityDrop;
}

std::string AlertCounts(const std::vector<Alert>& alerts) {
    std::string text;
    // Walking the rules rather than the alerts fixes the order of the summary; no alerts give an
    // empty text.
    for (AlertRule rule : kAlertRules) {
        std::size_t count = 0;
        for (const Alert& alert : alerts)
            if (alert.rule == rule) ++count;
        if (count == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + std::string(AlertRuleName(rule));
    }
    return text;
}

} // namespace veltrane
