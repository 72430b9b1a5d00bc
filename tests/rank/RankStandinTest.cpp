// Rank runs against veltrane-standin through SerpApi and Serper: the rows are those the
// stand-in's own generator says, and a run that finds nothing sends the dry run's count.

#include "StandinProcess.h"

#include "net/RegistrableDomain.h"
#include "rank/RankRun.h"
#include "rank/TrackedDomains.h"
#include "standin/ApiRoutes.h"
#include "standin/RankContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace veltrane {
namespace {

// The run's depth and the cutoff in ExpectedRow are this one number, so a result at position 31 is
// missing from both sides.
constexpr int kDepth = 30;

std::string DomainOf(const std::string& link) {
    std::string host = HostOfUrl(link);
    return host.starts_with("www.") ? host.substr(4) : host;
}

// What the generator says a domain's row is.
RankRow ExpectedRow(const std::string& phrase, const RankMarket& market, const std::string& domain,
                    const std::string& hostPort) {
    RankRow row;
    row.phrase = phrase;
    row.market = market;
    row.domain = domain;
    const auto all = standin::RankedResults(1, phrase, market, hostPort);
    // The first link on the domain wins and the search stops there. The index counts from 0 and
    // the position from 1, so index 4 becomes position 5. Without a match, position and url stay
    // empty.
    for (std::size_t i = 0; i < all.size() && i < kDepth; ++i)
        if (HostOnDomain(HostOfUrl(all[i].link), domain)) {
            row.position = static_cast<int>(i + 1);
            row.url = all[i].link;
            break;
        }
    const auto features = standin::RankedPageFeatures(1, phrase, market, hostPort);
    for (SerpFeature feature : kSerpFeatures) {
        if (!features.present[static_cast<std::size_t>(feature)]) continue;
        // Stays empty for a feature other than the three below. Such a feature still gets an
        // entry, with held false, while one the page does not show gets no entry.
        std::vector<std::string> holders;
        if (feature == SerpFeature::AnswerBox) holders = {features.answerLink};
        if (feature == SerpFeature::LocalPack) holders = features.placeSites;
        if (feature == SerpFeature::KnowledgePanel) holders = {features.panelSite};
        const bool held = std::any_of(holders.begin(), holders.end(),
                                      [&](const std::string& url) { return !url.empty() && UrlOnDomain(url, domain); });
        row.features.push_back({feature, held});
    }
    return row;
}

// Passes each query on and counts it, which gives the test a figure for the requests that does not
// come from RunRanks itself.
class CountingClient final : public RankSearchClient {
public:
    explicit CountingClient(RankSearchClient& inner) : inner_(inner) {}
    RankPage Page(const RankPageQuery& query) override {
        // Counted before the call goes on, so a request that throws is counted too.
        ++sent;
        return inner_.Page(query);
    }
    // Atomic, so that simultaneous calls to Page from several threads lose no count.
    std::atomic<int> sent{0};

private:
    // Not owned: the wrapped client has to outlive this one.
    RankSearchClient& inner_;
};

TEST(RankStandin, RowsAreTheGeneratorsOnBothServices) {
    // Seed 1 again, as in ExpectedRow.
    StandinProcess standin(1, {"--api-rate", "0"});
    const std::string hostPort = standin.hostPort();
    const std::vector<std::string> phrases = {"espresso beans", "mountain bikes", "garden tools"};
    const RankMarket us{"us", "en", "desktop", ""};
    const RankMarket gb{"gb", "en", "desktop", "London, England"};
    // The tracked domain and one competitor from the first market's list (within and beyond
    // a page), one that is nowhere.
    const auto list = standin::RankedResults(1, phrases[0], us, hostPort);
    // In the first market list[4] is at position 5, and list[23] is within the depth of 30 at
    // position 24, or earlier if its domain has a higher link.
    const std::vector<std::string> domains = {DomainOf(list[4].link), DomainOf(list[23].link), "nowhere.localhost"};
    int foundSeen = 0;
    for (SearchSource source : {SearchSource::SerpApi, SearchSource::Serper}) {
        SCOPED_TRACE(source == SearchSource::SerpApi ? "SerpApi" : "Serper");
        auto client = MakeRankSearchClient(source, standin.url(""), std::string(standin::kStandinDemoKey));
        const RankPlan plan{phrases, {us, gb}, domains, kDepth, 4};
        const std::atomic<bool> stop{false};
        const RankOutcome outcome = RunRanks(plan, *client, stop);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
        std::vector<RankRow> expected;
        for (const std::string& phrase : phrases)
            for (const RankMarket& market : plan.markets)
                for (const std::string& domain : domains) {
                    // The nesting phrase, market, domain is the row order that RunRanks must keep,
                    // because the rows are compared by index. It makes 3 * 2 * 3 = 18 rows.
                    expected.push_back(ExpectedRow(phrase, market, domain, hostPort));
                    foundSeen += expected.back().position.has_value();
                }
        // Fatal, since the loop below indexes both lists with one counter.
        ASSERT_EQ(outcome.rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(RankRowCells(outcome.rows[i]), RankRowCells(expected[i])) << i;
    }
    EXPECT_GE(foundSeen, 4) << "the fixture should find the domains in places";
    EXPECT_EQ(ExpectedRow(phrases[0], us, domains[0], hostPort).position, 5);

    // Domains that never appear: every phrase goes to the depth, as many requests as the dry run says.
    for (SearchSource source : {SearchSource::SerpApi, SearchSource::Serper}) {
        auto inner = MakeRankSearchClient(source, standin.url(""), std::string(standin::kStandinDemoKey));
        CountingClient counting(*inner);
        // With neither domain in the results no phrase can stop early: 3 phrases * 2 markets * 3
        // pages = 18 requests. Tracking two domains does not double them, as one page serves both.
        const RankPlan plan{phrases, {us, gb}, {"absent.localhost", "gone.localhost"}, kDepth, 8};
        const std::atomic<bool> stop{false};
        const RankOutcome outcome = RunRanks(plan, counting, stop);
        EXPECT_EQ(MostRankRequests(plan), 18u);
        EXPECT_EQ(outcome.requests, MostRankRequests(plan));
        EXPECT_EQ(static_cast<std::size_t>(counting.sent.load()), MostRankRequests(plan));
    }
}

TEST(RankStandin, MarketsReorderAndPagesRepeatAcrossTheBreak) {
    const RankMarket us{"us", "en", "desktop", ""};
    const RankMarket mobile{"us", "en", "mobile", ""};
    const auto a = standin::RankedResults(1, "yoga mats", us, "127.0.0.1:1");
    const auto b = standin::RankedResults(1, "yoga mats", mobile, "127.0.0.1:1");
    ASSERT_EQ(a.size(), standin::kRankedResults);
    std::vector<std::string> linksA, linksB;
    for (std::size_t i = 0; i < a.size(); ++i) {
        linksA.push_back(a[i].link);
        linksB.push_back(b[i].link);
    }
    // Has to come before the sorting, which removes the difference in order.
    EXPECT_NE(linksA, linksB);
    std::sort(linksA.begin(), linksA.end());
    std::sort(linksB.begin(), linksB.end());
    EXPECT_EQ(linksA, linksB) << "the same results, in another order";
    // Finds equal neighbours, which shows that the links are distinct only because linksA is
    // sorted by now.
    EXPECT_EQ(std::adjacent_find(linksA.begin(), linksA.end()), linksA.end()) << "distinct";
    int repeats = 0;
    // Pages count from 0 here, and page 0 is left out because no result comes before it.
    for (int page = 1; page < 10; ++page) {
        const auto served = standin::RankedPage(1, "yoga mats", us, page, "127.0.0.1:1");
        // A page has ten results of its own, and an eleventh means that the last result of the
        // page before is put in front. On page 1 that makes served[0] equal a[9] and served[1]
        // equal a[10]; otherwise served[0] is a[10].
        const bool repeated = served.size() == 11;
        repeats += repeated;
        EXPECT_EQ(served[repeated ? 1 : 0].link, a[static_cast<std::size_t>(page) * 10].link);
        if (repeated) {
            EXPECT_EQ(served[0].link, a[static_cast<std::size_t>(page) * 10 - 1].link);
        }
    }
    // Without one repeat the check inside the branch above would not have run.
    EXPECT_GT(repeats, 0);
}

} // namespace
} // namespace veltrane
