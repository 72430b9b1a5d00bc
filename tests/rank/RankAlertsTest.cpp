// The ranking alert rules over two rank runs, fed with the change rows and rows the history
// makes of the runs' stored pages.

#include "core/RankAlerts.h"
#include "rank/RankHistory.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane {
namespace {

const RankMarket kUs{"us", "en", "desktop", ""};
const std::string kMine = "mine.example";
const std::string kRival = "rival.example";
// Built from the two constants above, so it must stay below them: objects in one file are
// initialised in the order they are defined.
const std::vector<std::string> kDomains = {kMine, kRival, "third.example"};

// A page of the phrase whose results are on those hosts at those positions (1 first); the
// other places hold sites of no tracked domain.
using Places = std::map<std::string, int>;
// With mine at 3 and the rival at 5 the page has five results: filler1, filler2, mine, filler4,
// rival. Nothing follows the last named host. Without places the page is empty but still belongs
// to the phrase, so the run counts as having asked it.
RankSerp Page(const std::string& phrase, const Places& places) {
    RankSerp serp{phrase, kUs, {}, {}};
    int last = 0;
    for (const auto& [host, position] : places)
        last = std::max(last, position);
    for (int position = 1; position <= last; ++position) {
        std::string host = "filler" + std::to_string(position) + ".example";
        for (const auto& [named, at] : places)
            if (at == position) host = named;
        serp.organic.push_back({position, "https://" + host + "/page", "t", host});
    }
    return serp;
}

// Makes a row for each domain of kDomains on each page, also where the domain was not found, so
// that the rules can tell "not within the depth" from "not asked".
std::vector<RankRow> RowsOf(const std::vector<RankSerp>& serps) {
    std::vector<RankRow> rows;
    for (const RankSerp& serp : serps)
        for (RankRow& row : RankRowsOfSerp(serp, kDomains))
            rows.push_back(std::move(row));
    return rows;
}

// The changes and both sets of rows are made from the same pages and the same domains, so they
// cannot disagree. mine.example is the tracked site, and the other two domains are its
// competitors.
std::vector<Alert> AlertsOf(const std::vector<RankSerp>& before, const std::vector<RankSerp>& after,
                            const AlertRuleSet& rules) {
    const std::vector<RankChange> changes = RankChanges(before, after, kDomains);
    const std::vector<RankRow> oldRows = RowsOf(before), newRows = RowsOf(after);
    return RankAlerts({kMine, {kRival, "third.example"}, changes, oldRows, newRows}, rules);
}

std::string Subject(const std::string& domain) {
    // The bytes C2 B7 are a middle dot in UTF-8. A hex escape takes in every hex digit after it,
    // so a market that starts with a letter from a to f would need the literal split after \xB7.
    return "shoes\xC2\xB7us:en:desktop\xC2\xB7" + domain;
}

// In the case names below N is 3 and K is 10. Overtaken takes no number.
AlertRuleSet PositionRules() {
    AlertRuleSet rules;
    rules.Set(AlertRule::RankDrop, 3);
    rules.Set(AlertRule::RankTop, 10);
    rules.Set(AlertRule::Overtaken);
    return rules;
}

TEST(RankAlertsTest, PositionRulesAtTheirEdges) {
    // An empty position means the domain was not within the depth. The expected alerts are
    // compared in order: drop, then top, then overtaken. An overtaken alert names the competitor
    // and its own two positions, hence "4" and "4" when the tracked site fell past a rival that
    // stayed.
    const struct {
        const char* name;
        Places before, after;
        std::vector<Alert> alerts;
    } cases[] = {
        {"fell exactly N", {{kMine, 2}}, {{kMine, 5}}, {{AlertRule::RankDrop, Subject(kMine), "2", "5"}}},
        {"fell N-1", {{kMine, 2}}, {{kMine, 4}}, {}},
        {"rose", {{kMine, 8}}, {{kMine, 2}}, {}},
        {"left the depth from the top K",
         {{kMine, 4}},
         {},
         {{AlertRule::RankDrop, Subject(kMine), "4", ""}, {AlertRule::RankTop, Subject(kMine), "4", ""}}},
        {"left the depth from beyond the top K", {{kMine, 14}}, {}, {{AlertRule::RankDrop, Subject(kMine), "14", ""}}},
        {"entered the top K from beyond it",
         {{kMine, 12}},
         {{kMine, 9}},
         {{AlertRule::RankTop, Subject(kMine), "12", "9"}}},
        {"entered the top K at K from outside the depth",
         {},
         {{kMine, 10}},
         {{AlertRule::RankTop, Subject(kMine), "", "10"}}},
        {"left the top K by one place",
         {{kMine, 10}},
         {{kMine, 11}},
         {{AlertRule::RankTop, Subject(kMine), "10", "11"}}},
        {"fell N and out of the top K",
         {{kMine, 9}},
         {{kMine, 12}},
         {{AlertRule::RankDrop, Subject(kMine), "9", "12"}, {AlertRule::RankTop, Subject(kMine), "9", "12"}}},
        {"a competitor moved above",
         {{kMine, 3}, {kRival, 5}},
         {{kMine, 3}, {kRival, 2}},
         {{AlertRule::Overtaken, Subject(kRival), "5", "2"}}},
        {"a competitor came from outside the depth to above",
         {{kMine, 3}},
         {{kMine, 3}, {kRival, 1}},
         {{AlertRule::Overtaken, Subject(kRival), "", "1"}}},
        {"a competitor above while it is not within the depth",
         {},
         {{kRival, 7}},
         {{AlertRule::Overtaken, Subject(kRival), "", "7"}}},
        {"it fell below a competitor that stayed",
         {{kMine, 2}, {kRival, 4}},
         {{kMine, 6}, {kRival, 4}},
         {{AlertRule::RankDrop, Subject(kMine), "2", "6"}, {AlertRule::Overtaken, Subject(kRival), "4", "4"}}},
        {"a competitor above before and after", {{kMine, 5}, {kRival, 1}}, {{kMine, 5}, {kRival, 2}}, {}},
        {"a competitor moved up to just below", {{kMine, 3}, {kRival, 9}}, {{kMine, 3}, {kRival, 4}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RankSerp> before = {Page("shoes", c.before)}, after = {Page("shoes", c.after)};
        // From 9 to 12 is a fall of three that also crosses place 10, so it raises two alerts.
        // From 2 to 4 is a fall of two within the top ten and raises none. Leaving the depth is a
        // drop from any place, but a top alert only from place 10 or better.
        EXPECT_EQ(AlertsOf(before, after, PositionRules()), c.alerts);
        // Each rule off: its alerts go, the others stay.
        for (AlertRule rule : {AlertRule::RankDrop, AlertRule::RankTop, AlertRule::Overtaken}) {
            // Starts from the full set in each round, so exactly one rule is missing. This shows
            // that no rule relies on another being on, and that the order of the remaining alerts
            // does not change.
            AlertRuleSet without = PositionRules();
            without.Clear(rule);
            std::vector<Alert> expected;
            for (const Alert& alert : c.alerts)
                if (alert.rule != rule) expected.push_back(alert);
            EXPECT_EQ(AlertsOf(before, after, without), expected) << AlertRuleName(rule);
        }
    }
}

// A competitor that is a part of the tracked site shares its result: a tie, which is not above.
TEST(RankAlertsTest, ATieIsNotAbove) {
    // A domain list of its own, because kDomains has no subdomain of the tracked site. AlertsOf
    // always uses kDomains, so this test makes the rows and changes itself.
    const std::vector<std::string> domains = {kMine, "shop.mine.example"};
    const std::vector<RankSerp> before = {Page("shoes", {{kMine, 3}})};
    const std::vector<RankSerp> after = {Page("shoes", {{"shop.mine.example", 2}, {"www.mine.example", 5}})};
    const std::vector<RankRow> oldRows = RankRowsOfSerp(before[0], domains);
    const std::vector<RankRow> newRows = RankRowsOfSerp(after[0], domains);
    // The result of shop.mine.example at 2 is also the best one for mine.example, ahead of www at
    // 5, so both rows say 2. The rival did enter, but it is level, and the tracked site rose from
    // 3 to 2 within the top ten, so no rule has a reason to fire.
    ASSERT_EQ(newRows[0].position, 2);
    ASSERT_EQ(newRows[1].position, 2);
    const std::vector<RankChange> changes = RankChanges(before, after, domains);
    ASSERT_EQ(changes.size(), 2u); // the tracked domain up, the competitor entered
    EXPECT_EQ(RankAlerts({kMine, {"shop.mine.example"}, changes, oldRows, newRows}, PositionRules()),
              std::vector<Alert>{});
}

TEST(RankAlertsTest, APhraseOnlyTheNewerRunAskedRaisesNothing) {
    const std::vector<RankSerp> before = {Page("shoes", {{kMine, 2}})};
    // On "boots" the rival is first and the tracked site is absent. If the phrase were not left
    // out, it would look like a rival that came from nowhere to above.
    const std::vector<RankSerp> after = {Page("shoes", {{kMine, 2}}), Page("boots", {{kRival, 1}})};
    EXPECT_TRUE(AlertsOf(before, after, PositionRules()).empty());
}

TEST(RankAlertsTest, VisibilityDropIsRelativeToTheOldFigure) {
    // Visibility is the mean weight of the positions over a run's phrases. Place 1 weighs 100,
    // place 2 weighs 60, place 9 weighs 10, place 10 weighs 8 and place 60 weighs 0.5. Two firsts
    // give 100.0, and a first and a second give (100 + 60) / 2 = 80.0. That drop is 20 % of the
    // old figure, so it alerts at 20 but not at 21.
    const struct {
        const char* name;
        std::vector<Places> before, after; // one page each, phrases p0, p1, ...
        int percent;
        std::vector<Alert> alerts;
    } cases[] = {
        // 100.0 -> 80.0 is 20 % of the old figure.
        {"exactly P",
         {{{kMine, 1}}, {{kMine, 1}}},
         {{{kMine, 1}}, {{kMine, 2}}},
         20,
         {{AlertRule::VisibilityDrop, kMine, "100.0", "80.0"}}},
        {"just under P", {{{kMine, 1}}, {{kMine, 1}}}, {{{kMine, 1}}, {{kMine, 2}}}, 21, {}},
        // 10.0 -> 8.0: two points, and 20 % of the old.
        {"relative, not points",
         {{{kMine, 9}}},
         {{{kMine, 10}}},
         20,
         {{AlertRule::VisibilityDrop, kMine, "10.0", "8.0"}}},
        {"old 0 never raises", {{{kRival, 1}}}, {{{kRival, 2}}}, 1, {}},
        {"a rise", {{{kMine, 5}}}, {{{kMine, 1}}}, 1, {}},
        {"to nothing", {{{kMine, 60}}}, {{}}, 100, {{AlertRule::VisibilityDrop, kMine, "0.5", "0.0"}}},
        // Each run's own phrases: 100.0 over one phrase, 50.0 over two.
        {"over each run's phrases",
         {{{kMine, 1}}},
         {{{kMine, 1}}, {}},
         50,
         {{AlertRule::VisibilityDrop, kMine, "100.0", "50.0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RankSerp> before, after;
        // Phrases are named by index, so entry i of both runs is the same phrase. A longer list in
        // the newer run adds a phrase that the older run never asked.
        for (std::size_t i = 0; i < c.before.size(); ++i)
            before.push_back(Page("p" + std::to_string(i), c.before[i]));
        for (std::size_t i = 0; i < c.after.size(); ++i)
            after.push_back(Page("p" + std::to_string(i), c.after[i]));
        AlertRuleSet rules;
        // The only rule switched on, so falls in position, such as 9 to 10, add no alerts of their
        // own. The subject is the bare domain, since the figure covers the whole run.
        rules.Set(AlertRule::VisibilityDrop, c.percent);
        EXPECT_EQ(AlertsOf(before, after, rules), c.alerts);
    }
}

} // namespace
} // namespace veltrane
