/*
 * Decides which link changes become alerts, and reads and writes a project's set of rules as text.
 * A change is first mapped to at most one rule, and the set then says whether that rule is on.
 * ApplyRuleText is the one place where rule text is checked; AlertRulesFromText runs each word of
 * a saved set through it, so saved text meets the same limits as a single rule.
 */
#include "core/AlertRules.h"

#include "core/Text.h"

#include <algorithm>
#include <charconv>

namespace veltrane {

namespace {

std::size_t Index(AlertRule rule) {
    return static_cast<std::size_t>(rule);
}

// The tokens of a rel or robots cell ("nofollow ugc", "noindex,nofollow").
std::vector<std::string> CellTokens(const std::optional<std::string>& cell) {
    std::vector<std::string> tokens;
    std::string token;
    // The added space ends the last token, so "noindex,nofollow" gives both words without a
    // special case after the loop. Lower-casing makes later comparisons ignore ASCII case, and a
    // missing cell gives no tokens.
    for (const char c : cell.value_or("") + " ") {
        if (c == ' ' || c == ',') {
            if (!token.empty()) tokens.push_back(LowerAscii(token));
            token.clear();
        } else {
            token += c;
        }
    }
    return tokens;
}

bool Holds(const std::vector<std::string>& tokens, std::string_view token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// Whether the new cell holds one of tokens that the old one lacks.
bool Gained(const LinkChange& change, std::initializer_list<std::string_view> tokens) {
    const std::vector<std::string> before = CellTokens(change.oldValue);
    const std::vector<std::string> now = CellTokens(change.newValue);
    // One newly added token is enough: "ugc" becoming "ugc nofollow" counts, while "nofollow ugc"
    // becoming "nofollow" does not.
    return std::any_of(tokens.begin(), tokens.end(),
                       [&](std::string_view token) { return Holds(now, token) && !Holds(before, token); });
}

// The rule a change raises, if any rule does.
std::optional<AlertRule> RuleOf(const LinkChange& change) {
    switch (change.kind) {
    case LinkChangeKind::Lost:
        return AlertRule::Lost;
    case LinkChangeKind::Recovered:
        return AlertRule::Recovered;
    case LinkChangeKind::Gone:
        return AlertRule::Gone;
    case LinkChangeKind::New:
        return AlertRule::New;
    case LinkChangeKind::Rel:
        if (Gained(change, {"nofollow", "ugc", "sponsored"})) return AlertRule::Nofollow;
        return std::nullopt;
    case LinkChangeKind::Robots:
        if (Gained(change, {"noindex"})) return AlertRule::Noindex;
        return std::nullopt;
    case LinkChangeKind::Redirect:
        // A page that gave no answer has no final URL: that is told by lost, not as a move.
        if (change.oldValue && change.newValue) return AlertRule::Redirect;
        return std::nullopt;
    case LinkChangeKind::Text:
        return AlertRule::Anchor;
    case LinkChangeKind::DomainLost:
        return AlertRule::DomainLost;
    case LinkChangeKind::DomainNew:
        return AlertRule::DomainNew;
    // These changes have no rule, so they raise no alert.
    case LinkChangeKind::Http:
    case LinkChangeKind::PageRank:
        break;
    }
    return std::nullopt;
}

std::optional<int> ParseRuleNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "3x" stops early, and a value too large for int sets
    // error. A negative number passes here and is refused by the caller's range check.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

// A rule that takes a number gets its default when none is given; for the others a given value is
// dropped and 0 stored. The range is not checked here but in ApplyRuleText.
void AlertRuleSet::Set(AlertRule rule, std::optional<int> value) {
    on[Index(rule)] = true;
    number[Index(rule)] = AlertRuleTakesNumber(rule) ? value.value_or(DefaultRuleNumber(rule)) : 0;
}

void AlertRuleSet::Clear(AlertRule rule) {
    on[Index(rule)] = false;
    number[Index(rule)] = 0;
}

int DefaultRuleNumber(AlertRule rule) {
    switch (rule) {
    case AlertRule::RankDrop:
        return 3;
    case AlertRule::RankTop:
    case AlertRule::VisibilityDrop:
        return 10;
    default:
        return 0;
    }
}

AlertRuleSet DefaultAlertRules() {
    AlertRuleSet rules;
    for (AlertRule rule : {AlertRule::Lost, AlertRule::Recovered, AlertRule::Nofollow, AlertRule::Noindex,
                           AlertRule::Redirect, AlertRule::RankDrop, AlertRule::RankTop})
        rules.Set(rule);
    return rules;
}

// Turns one rule on or off from text such as "rank-drop=5". Returns an empty string on success,
// otherwise the message to show, and then rules is unchanged.
std::string ApplyRuleText(AlertRuleSet& rules, std::string_view text, bool on) {
    const std::size_t equals = text.find('=');
    // Without "=" the length is npos, so the name is the whole text.
    const std::string_view name = text.substr(0, equals);
    std::string known;
    for (AlertRule rule : kAlertRules)
        known += (known.empty() ? "" : ", ") + std::string(AlertRuleName(rule));
    const std::optional<AlertRule> rule = AlertRuleFromName(name);
    if (!rule) return "no alert rule is called '" + std::string(name) + "' (the rules are " + known + ")";
    if (!on) {
        if (equals != std::string_view::npos) return "--no-rule takes a rule without a number: " + std::string(text);
        rules.Clear(*rule);
        return {};
    }
    if (equals == std::string_view::npos) {
        rules.Set(*rule);
        return {};
    }
    if (!AlertRuleTakesNumber(*rule)) return "the rule " + std::string(name) + " takes no number: " + std::string(text);
    const std::optional<int> value = ParseRuleNumber(text.substr(equals + 1));
    // "rank-drop=" and "rank-drop=0" both end here: the first has no number to parse, the second
    // is below 1.
    if (!value || *value < 1 || *value > kMostRuleNumber)
        return "the rule " + std::string(name) + " takes a whole number from 1 to " + std::to_string(kMostRuleNumber) +
               ", not: " + std::string(text.substr(equals + 1));
    rules.Set(*rule, value);
    return {};
}

// Writes the form AlertRulesFromText reads, such as "lost rank-drop=3", in the order of
// kAlertRules and not in the order the rules were set.
std::string AlertRulesText(const AlertRuleSet& rules) {
    std::string text;
    for (AlertRule rule : kAlertRules) {
        if (!rules.On(rule)) continue;
        if (!text.empty()) text += ' ';
        text += AlertRuleName(rule);
        if (AlertRuleTakesNumber(rule)) text += "=" + std::to_string(rules.Number(rule));
    }
    return text;
}

std::optional<AlertRuleSet> AlertRulesFromText(std::string_view text) {
    AlertRuleSet rules;
    std::size_t at = 0;
    while (at < text.size()) {
        // For the last word find gives npos, which min cuts to the text's end.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        // Empty stretches between spaces are skipped, but one bad word rejects the whole text, so
        // no partly read set is returned.
        if (end > at && !ApplyRuleText(rules, text.substr(at, end - at), true).empty()) return std::nullopt;
        at = end + 1;
    }
    return rules;
}

// Keeps the order of the changes, with at most one alert for each. The rank, overtaken and
// visibility rules are not raised here, since no link change maps to them.
std::vector<Alert> LinkAlerts(const std::vector<LinkChange>& changes, const AlertRuleSet& rules) {
    std::vector<Alert> alerts;
    for (const LinkChange& change : changes) {
        const std::optional<AlertRule> rule = RuleOf(change);
        if (rule && rules.On(*rule))
            alerts.push_back({*rule, change.url, change.oldValue.value_or(""), change.newValue.value_or("")});
    }
    return alerts;
}

} // namespace veltrane
