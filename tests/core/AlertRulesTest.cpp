// Which link change raises which alert, under which rules, and the rules' texts.

#include "core/AlertRules.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// One link change and the alert it must raise. An empty raised means the change stays silent even
// though nothing is switched off.
struct RuleCase {
    LinkChange change;
    std::optional<AlertRule> raised; // under every rule on
};

// Each change is judged twice: with all rules set it must give exactly its one alert, and with
// that rule alone cleared it must give none. The second pass proves that no other rule picks the
// same change up.
TEST(AlertRulesTest, EachLinkChangeRaisesItsRule) {
    const std::string u = "http://a.example/p";
    // For some kinds the values decide, not the kind alone. A rel change alerts when a token is
    // gained, so "nofollow" to "nofollow sponsored" counts. A robots change alerts here for
    // noindex but not for a bare nofollow.
    const std::vector<RuleCase> cases = {
        {{LinkChangeKind::Lost, u, "OK", "Link Not Found"}, AlertRule::Lost},
        {{LinkChangeKind::Recovered, u, "Link Not Found", "OK"}, AlertRule::Recovered},
        {{LinkChangeKind::Gone, u, "OK", std::nullopt}, AlertRule::Gone},
        {{LinkChangeKind::New, u, std::nullopt, "OK"}, AlertRule::New},
        {{LinkChangeKind::Rel, u, std::nullopt, "nofollow"}, AlertRule::Nofollow},
        {{LinkChangeKind::Rel, u, "nofollow", "nofollow sponsored"}, AlertRule::Nofollow},
        {{LinkChangeKind::Rel, u, "nofollow ugc", "nofollow"}, std::nullopt}, // lost a token, gained none
        {{LinkChangeKind::Robots, u, "nofollow", "noindex,nofollow"}, AlertRule::Noindex},
        {{LinkChangeKind::Robots, u, std::nullopt, "nofollow"}, std::nullopt},
        {{LinkChangeKind::Redirect, u, "http://a.example/p", "http://b.example/"}, AlertRule::Redirect},
        {{LinkChangeKind::Redirect, u, "http://a.example/p", std::nullopt}, std::nullopt}, // no answer now
        {{LinkChangeKind::Text, u, "garden", "tools"}, AlertRule::Anchor},
        {{LinkChangeKind::Http, u, "200", "301"}, std::nullopt},
        {{LinkChangeKind::PageRank, u, "3", "4"}, std::nullopt},
        {{LinkChangeKind::DomainLost, u, "2", "0"}, AlertRule::DomainLost},
        {{LinkChangeKind::DomainNew, u, "0", "1"}, AlertRule::DomainNew},
    };
    // A new set starts empty, so a rule left out of kAlertRules would stay off here and its case
    // would fail.
    AlertRuleSet all;
    for (AlertRule rule : kAlertRules)
        all.Set(rule);
    for (const RuleCase& c : cases) {
        const std::vector<Alert> alerts = LinkAlerts({c.change}, all);
        // The assertions below don't say which case they belong to, so the trace gives the kind
        // and both values, with "-" for a missing one.
        SCOPED_TRACE(std::string(LinkChangeName(c.change.kind)) + " " + c.change.oldValue.value_or("-") + " -> " +
                     c.change.newValue.value_or("-"));
        if (!c.raised) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        // Has to be an ASSERT: it ends the test before alerts[0] is read from an empty list.
        ASSERT_EQ(alerts.size(), 1u);
        // An alert holds plain texts, so a missing value arrives as "": the Gone case gives "OK"
        // and "".
        EXPECT_EQ(alerts[0], (Alert{*c.raised, u, c.change.oldValue.value_or(""), c.change.newValue.value_or("")}));
        // The same change under rules without that one raises nothing.
        AlertRuleSet without = all;
        without.Clear(*c.raised);
        EXPECT_TRUE(LinkAlerts({c.change}, without).empty());
    }
}

TEST(AlertRulesTest, NewProjectsWatchTheDefaultRulesAndGoneAndNewAreOff) {
    const AlertRuleSet rules = DefaultAlertRules();
    EXPECT_EQ(AlertRulesText(rules), "lost recovered nofollow noindex redirect rank-drop=3 rank-top=10");
    // Only the last of these may alert, since gone, new and anchor are absent from the default
    // text above.
    const std::vector<LinkChange> changes = {{LinkChangeKind::Gone, "http://x/", "OK", std::nullopt},
                                             {LinkChangeKind::New, "http://y/", std::nullopt, "OK"},
                                             {LinkChangeKind::Text, "http://z/", "a", "b"},
                                             {LinkChangeKind::Lost, "http://w/", "OK", "Download Error"}};
    const std::vector<Alert> alerts = LinkAlerts(changes, rules);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rule, AlertRule::Lost);
    // The text must carry the whole set, numbers included, because reading it back has to give an
    // equal set.
    EXPECT_EQ(AlertRulesFromText(AlertRulesText(rules)), rules);
}

TEST(AlertRulesTest, RuleTextsAreCheckedWithTheirNumbers) {
    // A bare "rank-drop" is taken, but "rank-drop=" is refused because the number after the sign
    // is empty. Switching off takes the name alone, so "rank-top=3" fails with on false.
    const std::vector<std::tuple<std::string, bool, std::string>> cases = {
        // text, on, the error's words (empty: taken)
        {"rank-drop=5", true, ""},       {"rank-top=1", true, ""},      {"visibility-drop=100", true, ""},
        {"anchor", true, ""},            {"rank-drop", true, ""},       {"lost", false, ""},
        {"rank-drop=0", true, "1 to 100"}, {"rank-drop=101", true, "1 to 100"}, {"rank-drop=x", true, "1 to 100"},
        {"rank-drop=", true, "1 to 100"}, {"lost=3", true, "takes no number"}, {"lots", true, "no alert rule"},
        {"rank-top=3", false, "without a number"},
    };
    for (const auto& [text, on, error] : cases) {
        AlertRuleSet rules = DefaultAlertRules();
        const AlertRuleSet before = rules;
        const std::string got = ApplyRuleText(rules, text, on);
        if (error.empty()) {
            EXPECT_EQ(got, "") << text;
        } else {
            EXPECT_NE(got.find(error), std::string::npos) << text << ": " << got;
            // A refused text must leave the set exactly as it was, with no part of it applied.
            EXPECT_EQ(rules, before) << text;
        }
    }
    AlertRuleSet rules;
    EXPECT_EQ(ApplyRuleText(rules, "rank-drop=7", true), "");
    // Without a number the rule gets its default, so this one is written back as 10, while
    // rank-drop keeps the 7 it was given.
    EXPECT_EQ(ApplyRuleText(rules, "rank-top", true), "");
    EXPECT_EQ(AlertRulesText(rules), "rank-drop=7 rank-top=10");
}

} // namespace
} // namespace veltrane
