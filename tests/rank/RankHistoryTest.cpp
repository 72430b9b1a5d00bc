// Rank runs compared: the change kinds between two runs for the newer run's domains, and best
// and previous from the runs before.

#include "rank/RankHistory.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

// The location is empty, so the market is written with three parts, us:en:desktop, as the expected
// changes have it.
const RankMarket kUs{"us", "en", "desktop", ""};

// A page whose organic results are on these hosts, in order; "" is a result on no tracked domain.
RankSerp Page(const std::vector<std::string>& hosts, std::vector<RankFeatureHolders> features = {}) {
    // Every page is for "spades" unless a test changes its phrase, so two pages made here belong
    // to the same question and are compared.
    RankSerp serp{"spades", kUs, {}, std::move(features)};
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // The list {"", "", "a.example"} gives other0.example, other1.example and a.example at
        // places 1, 2 and 3. Places count from 1 while the filler names count from 0.
        const std::string host = hosts[i].empty() ? "other" + std::to_string(i) + ".example" : hosts[i];
        serp.organic.push_back({static_cast<int>(i + 1), "https://" + host + "/p", "t", host});
    }
    return serp;
}

TEST(RankChanges, EachKindForTheNewerRunsDomains) {
    // Holders are page addresses, not domains. The box passes from a.example to b.example between
    // two pages, and the local pack belongs to a.example only through its second holder, on a
    // subdomain.
    const RankFeatureHolders boxOnA{SerpFeature::AnswerBox, {"https://a.example/box"}};
    const RankFeatureHolders boxOnB{SerpFeature::AnswerBox, {"https://www.b.example/"}};
    const RankFeatureHolders packOnA{SerpFeature::LocalPack, {"https://x.example/", "https://shop.a.example/"}};
    // In a move, the last two fields are the old and new positions, with an empty text for "not
    // found". For a feature they hold its name, on the old side when lost and on the new side when
    // won.
    const struct {
        const char* name;
        RankSerp before;
        RankSerp after;
        std::vector<RankChange> changes;
    } cases[] = {
        {"up", Page({"", "", "a.example"}), Page({"a.example"}), {{RankChangeKind::Up, "spades", "us:en:desktop", "a.example", "3", "1"}}},
        {"down", Page({"a.example"}), Page({"", "www.a.example"}), {{RankChangeKind::Down, "spades", "us:en:desktop", "a.example", "1", "2"}}},
        {"entered", Page({""}), Page({"", "", "a.example"}), {{RankChangeKind::Entered, "spades", "us:en:desktop", "a.example", "", "3"}}},
        {"left", Page({"", "a.example"}), Page({""}), {{RankChangeKind::Left, "spades", "us:en:desktop", "a.example", "2", ""}}},
        {"same place, a subdomain's result", Page({"", "a.example"}), Page({"", "blog.a.example"}), {}},
        {"feature won and another lost by the same domain", Page({}, {boxOnA}), Page({}, {boxOnB, packOnA}),
         {{RankChangeKind::FeatureLost, "spades", "us:en:desktop", "a.example", "answer_box", ""},
          {RankChangeKind::FeatureWon, "spades", "us:en:desktop", "a.example", "", "local_pack"}}},
        {"a feature present on both pages but held by none", Page({}, {{SerpFeature::Images, {}}}),
         Page({}, {{SerpFeature::Images, {}}}), {}},
        {"a move and a feature", Page({"a.example"}, {boxOnA}), Page({"", "a.example"}),
         {{RankChangeKind::Down, "spades", "us:en:desktop", "a.example", "1", "2"},
          {RankChangeKind::FeatureLost, "spades", "us:en:desktop", "a.example", "answer_box", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a.example is tracked, so b.example winning the box makes no row. The lists are
        // compared in order, so the move must come before the feature change in the last case.
        EXPECT_EQ(RankChanges({c.before}, {c.after}, {"a.example"}), c.changes);
    }
}

TEST(RankChanges, PhrasesBothRunsAskedInTheNewerOrderEveryDomain) {
    RankSerp oldSpades = Page({"a.example", "b.example"});
    RankSerp oldRakes = Page({"b.example"});
    oldRakes.phrase = "rakes";
    RankSerp newRakes = Page({"a.example", "b.example"});
    newRakes.phrase = "rakes";
    RankSerp newHoes = Page({"a.example"});
    newHoes.phrase = "hoes"; // only the newer run asked it
    // Its phrase is "spades" like the older page, but the market is gb. A page is matched by
    // phrase and market together, so this one finds no partner and adds nothing.
    RankSerp otherMarket = Page({});
    otherMarket.market = {"gb", "en", "desktop", ""};
    // The rows follow the newer run, so rakes comes before spades although the older run had them
    // the other way round. On rakes a.example enters at 1 and pushes b.example from 1 to 2. The
    // newer spades page is empty, so both domains left it. Within a phrase the order is that of
    // the domain list.
    const std::vector<RankChange> expected = {
        {RankChangeKind::Entered, "rakes", "us:en:desktop", "a.example", "", "1"},
        {RankChangeKind::Down, "rakes", "us:en:desktop", "b.example", "1", "2"},
        {RankChangeKind::Left, "spades", "us:en:desktop", "a.example", "1", ""},
        {RankChangeKind::Left, "spades", "us:en:desktop", "b.example", "2", ""},
    };
    EXPECT_EQ(RankChanges({oldSpades, oldRakes}, {newRakes, newHoes, Page({}), otherMarket}, {"a.example", "b.example"}),
              expected);
    EXPECT_EQ(RankChangeCells(expected[1]), (std::vector<std::string>{"down", "rakes", "us:en:desktop", "b.example", "1", "2"}));
    // JSON gives a position as a number, a feature as a string and an empty side as null, whereas
    // the cells above keep all of them as text.
    EXPECT_EQ(RankChangeJson(expected[0]),
              R"({"change":"entered","phrase":"rakes","market":"us:en:desktop","domain":"a.example","old":null,"new":1})");
    EXPECT_EQ(RankChangeJson({RankChangeKind::FeatureWon, "p", "us:en:desktop", "a.example", "", "images"}),
              R"({"change":"feature-won","phrase":"p","market":"us:en:desktop","domain":"a.example","old":null,"new":"images"})");
}

TEST(PastRanks, PreviousIsTheNewestEarlierRunBestCountsTheCurrentOne) {
    // The runs are listed newest first. In run 9 a.example is fifth, in run 7 second, and in run 4
    // it is not found. Previous is thus 5, and best is the smallest of 5, 2 and the current 3,
    // which is 2. With a current place of 1 the best becomes 1.
    const std::vector<StoredRankSerp> earlier = {{9, Page({"", "", "", "", "a.example"})},
                                                 {7, Page({"", "a.example"})},
                                                 {4, Page({""})}};
    const PastRank withNow = PastRankOf(earlier, "a.example", 3);
    EXPECT_EQ(withNow.previous, 5);
    EXPECT_EQ(withNow.best, 2);
    EXPECT_EQ(PastRankOf(earlier, "a.example", 1).best, 1);
    // Not found now, and not in the newest earlier run: previous is empty, best from the others.
    const PastRank gone = PastRankOf({{9, Page({""})}, {7, Page({"", "a.example"})}}, "a.example", std::nullopt);
    // Previous looks at run 9 alone. It does not fall back to the 2 from run 7, so an empty value
    // means "not found last time".
    EXPECT_FALSE(gone.previous);
    EXPECT_EQ(gone.best, 2);
    const PastRank first = PastRankOf({}, "a.example", 4);
    EXPECT_FALSE(first.previous);
    // With no earlier run the current place is itself the best. Without a current place either,
    // there is no best at all.
    EXPECT_EQ(first.best, 4);
    EXPECT_FALSE(PastRankOf({}, "a.example", std::nullopt).best);
}

TEST(RankRunTarget, DomainsGoThereAndBackInOrder) {
    const std::vector<std::string> domains = {"a.example", "b.example.co.uk", "c.example"};
    // Checks the round trip and not the form of the text between, so that form may change as long
    // as names with several dots and their order survive it.
    EXPECT_EQ(RankTargetDomains(RankRunTarget(domains)), domains);
}

} // namespace
} // namespace veltrane
