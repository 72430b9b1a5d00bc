#pragma once

// An alert: one change between two consecutive runs of a project that one of its rules asks
// to be told of, and the batch of them a run delivers through the project's channels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// In the order a summary counts them.
enum class AlertRule {
    Lost,
    Recovered,
    Gone,
    New,
    Nofollow,       // rel gained nofollow, ugc or sponsored
    Noindex,        // the page's robots rules gained noindex
    Redirect,       // the final URL changed
    Anchor,         // the anchor text changed
    DomainLost,     // a referring domain went
    DomainNew,      // a referring domain came
    RankDrop,       // the tracked domain fell by at least N places, or left the depth
    RankTop,        // it entered or left the top K
    Overtaken,      // a competitor moved above it
    VisibilityDrop, // its visibility fell by at least P %
};

inline constexpr AlertRule kAlertRules[] = {
    AlertRule::Lost,       AlertRule::Recovered, AlertRule::Gone,     AlertRule::New,
    AlertRule::Nofollow,   AlertRule::Noindex,   AlertRule::Redirect, AlertRule::Anchor,
    AlertRule::DomainLost, AlertRule::DomainNew, AlertRule::RankDrop, AlertRule::RankTop,
    AlertRule::Overtaken,  AlertRule::VisibilityDrop};

// "lost", "recovered", ..., "domain-lost", "rank-drop", "visibility-drop".
std::string_view AlertRuleName(AlertRule rule);
std::optional<AlertRule> AlertRuleFromName(std::string_view name);
// Whether the rule takes a number (rank-drop=N, rank-top=K, visibility-drop=P).
bool AlertRuleTakesNumber(AlertRule rule);

struct Alert {
    AlertRule rule = AlertRule::Lost;
    std::string subject; // a URL, or phrase·market·domain
    std::string oldValue;
    std::string newValue;
    bool operator==(const Alert&) const = default;
};

// What one run of a project raised, for its channels.
struct AlertBatch {
    std::string project;
    std::string site;
    long long run = 0;
    long long previousRun = 0;
    std::vector<Alert> alerts;
};

// "3 lost, 1 nofollow, 1 rank-drop": the counts in rule order, rules without alerts left out.
std::string AlertCounts(const std::vector<Alert>& alerts);

// Whether a channel took the batch; error says why not (never holding a secret).
struct Delivery {
    bool delivered = false;
    std::string error;
};

} // namespace veltrane
