// The rules of a rank run on fixed answers: which hosts are on a tracked domain, positions
// counted over pages, features held, and the visibility figures.

#include "core/Visibility.h"
#include "rank/RankPositions.h"
#include "rank/TrackedDomains.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(TrackedDomains, OptionsAndHostsMatchByDomainAndSubdomain) {
    std::string error;
    EXPECT_EQ(TrackedDomain("www.Example.co.uk", error), "example.co.uk");
    EXPECT_EQ(TrackedDomain("https://www.shop.example.com/path", error), "shop.example.com");
    EXPECT_EQ(TrackedDomain("wwwexample.com", error), "wwwexample.com");
    for (const char* refused : {"", "co.uk", "com", "www.co.uk", "a..b.com", "two words.com"}) {
        error.clear();
        EXPECT_FALSE(TrackedDomain(refused, error)) << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
    // A host matches when it equals the domain or ends with a dot and the domain. So
    // badexample.co.uk does not match example.co.uk, and a parent is not on its own subdomain.
    // Case, port and a final dot make no difference, and an address without a host matches
    // nothing.
    const struct {
        const char* url;
        const char* domain;
        bool on;
    } cases[] = {
        {"http://example.co.uk/", "example.co.uk", true},
        {"https://www.example.co.uk/a", "example.co.uk", true},
        {"http://deep.shop.example.co.uk:8080/", "example.co.uk", true},
        {"http://EXAMPLE.co.uk./", "example.co.uk", true},
        {"http://badexample.co.uk/", "example.co.uk", false},
        {"http://example.co.uk.evil.com/", "example.co.uk", false},
        {"http://other.co.uk/", "example.co.uk", false},
        {"http://example.com/", "shop.example.com", false},
        {"/url?q=http://example.com/", "example.com", false},
        {"http://a.localhost:8180/x", "a.localhost", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlOnDomain(c.url, c.domain), c.on) << c.url << " on " << c.domain;
}

TEST(TrackedDomains, Markets) {
    std::string error;
    // Country and language are required. The device becomes desktop when left out, and the country
    // is written in lower case.
    const auto plain = ParseMarket("GB:en", error);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Text(), "gb:en:desktop");
    const auto located = ParseMarket("us:es:mobile:Austin, Texas, United States", error);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->device, "mobile");
    // The fourth part is kept as written, with its commas and blanks.
    EXPECT_EQ(located->location, "Austin, Texas, United States");
    for (const char* refused : {"us", "us:en:watch", ":en", "u s:en"}) {
        error.clear();
        EXPECT_FALSE(ParseMarket(refused, error)) << refused;
        EXPECT_FALSE(error.empty());
    }
}

// The links carry no positions of their own: RankPositions counts them over the pages it is given.
// No feature is marked as present.
RankPage PageOf(std::vector<std::string> links) {
    RankPage page;
    for (std::string& link : links)
        page.organic.push_back({std::move(link), ""});
    return page;
}

TEST(RankPositions, CountedOverPagesWithARepeatCountedOnce) {
    RankPositions positions({"b.com", "c.com", "none.com"}, 30);
    std::vector<std::string> first, second;
    for (int i = 1; i <= 10; ++i)
        first.push_back("http://s" + std::to_string(i) + ".org/");
    first[3] = "http://www.b.com/first"; // position 4
    // The second page repeats the first page's last result, then goes on at 11.
    second = {first.back(), "http://b.com/second", "http://shop.c.com/"};
    positions.AddPage(PageOf(first));
    EXPECT_FALSE(positions.Done());
    positions.AddPage(PageOf(second));
    EXPECT_FALSE(positions.Done()) << "none.com is not found and the depth is not reached";
    const auto rows = positions.Rows("p", RankMarket{});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].position, 4);
    EXPECT_EQ(rows[0].url, "http://www.b.com/first");
    EXPECT_EQ(rows[1].position, 12) << "the repeated result takes no second place";
    EXPECT_FALSE(rows[2].position);
    // The fourth cell is the position, empty when the domain was not found.
    EXPECT_EQ(RankRowCells(rows[2])[3], "");
}

TEST(RankPositions, StopsWhenAllFoundAtDepthOrAtTheEnd) {
    // Ends after two results, far from the depth of 100, because the only domain has been found
    // and more pages could not improve its place.
    RankPositions found({"a.com"}, 100);
    found.AddPage(PageOf({"http://x.com/", "http://a.com/"}));
    EXPECT_TRUE(found.Done());
    RankPositions deep({"a.com"}, 10);
    std::vector<std::string> eleven(11, "");
    for (int i = 0; i < 11; ++i)
        eleven[i] = "http://s" + std::to_string(i) + ".org/";
    // Indexes 0 to 9 fill places 1 to 10, so index 10 is the first one past the depth. The run is
    // over because the depth is reached, yet the domain counts as not found.
    eleven[10] = "http://a.com/"; // the 11th, beyond the depth
    deep.AddPage(PageOf(eleven));
    EXPECT_TRUE(deep.Done());
    EXPECT_FALSE(deep.Rows("p", {})[0].position);
    RankPositions ended({"a.com"}, 50);
    ended.AddPage(PageOf({"http://x.com/"}));
    // An empty page means that the results have run out. The run ends at one result of 50 with the
    // domain still missing, so a caller does not go on asking for pages.
    ended.AddPage(PageOf({}));
    EXPECT_TRUE(ended.Done());
}

TEST(RankPositions, FeaturesInOrderMarkedWhereTheDomainHoldsThem) {
    RankPage page = PageOf({"http://a.com/"});
    // Both arrays are indexed by the feature's enum value. Present without holders means that the
    // feature was on the page but belongs to nobody, as with Shopping here. The calls below are
    // not in the order of the expected text, so the text's order cannot come from them.
    const auto set = [&page](SerpFeature f, std::vector<std::string> holders) {
        page.present[static_cast<std::size_t>(f)] = true;
        page.holders[static_cast<std::size_t>(f)] = std::move(holders);
    };
    set(SerpFeature::Shopping, {});
    set(SerpFeature::KnowledgePanel, {"http://www.b.com/"});
    set(SerpFeature::LocalPack, {"http://x.com/", "https://maps.a.com/place"});
    set(SerpFeature::AnswerBox, {"http://a.com/answer"});
    RankPositions positions({"a.com", "b.com", "c.com"}, 10);
    positions.AddPage(page);
    positions.AddPage(PageOf({})); // a later page's features do not count
    const auto rows = positions.Rows("p", {});
    // Every row names all the features of the page, and the star marks those the row's domain
    // holds. a.com holds the local pack through maps.a.com, the second of its two holders.
    EXPECT_EQ(FeaturesText(rows[0].features), "answer_box*;local_pack*;knowledge_panel;shopping");
    EXPECT_EQ(FeaturesText(rows[1].features), "answer_box;local_pack;knowledge_panel*;shopping");
    EXPECT_EQ(FeaturesText(rows[2].features), "answer_box;local_pack;knowledge_panel;shopping");
}

TEST(Visibility, EveryWeightBand) {
    // Weights are counted in half points, so that the smallest, 0.5, is the whole number 1 and
    // sums stay exact: 200 is a weight of 100. From place 11 on, the table has the first and last
    // place of each band, so a limit that is off by one shows up.
    const struct {
        std::optional<int> position;
        std::int64_t halves;
    } bands[] = {{1, 200}, {2, 120}, {3, 80},  {4, 60},  {5, 48},  {6, 38},  {7, 30},  {8, 24},
                 {9, 20},  {10, 16}, {11, 8},  {20, 8},  {21, 4},  {30, 4},  {31, 2},  {50, 2},
                 {51, 1},  {100, 1}, {101, 0}, {0, 0},   {std::nullopt, 0}};
    for (const auto& band : bands)
        EXPECT_EQ(PositionWeightHalves(band.position), band.halves) << band.position.value_or(-1);
}

TEST(Visibility, SummaryRoundsExactHalvesToEven) {
    EXPECT_EQ(OneDecimal(1, 4), "0.2");    // 0.25
    EXPECT_EQ(OneDecimal(3, 4), "0.8");    // 0.75
    EXPECT_EQ(OneDecimal(1, 3), "0.3");
    EXPECT_EQ(OneDecimal(2, 3), "0.7");
    // Nothing out of nothing is 0.0, so a caller need not check for a zero divisor first.
    EXPECT_EQ(OneDecimal(0, 0), "0.0");
    const auto row = [](std::string domain, std::optional<int> position) {
        RankRow r;
        r.domain = std::move(domain);
        r.position = position;
        return r;
    };
    // Four phrases x markets: a.com at 1 and 55, b.com at 31 and nowhere, c.com never.
    const std::vector<RankRow> rows = {row("a.com", 1), row("b.com", 31), row("c.com", {}),
                                       row("a.com", 55), row("b.com", {}), row("c.com", {}),
                                       row("a.com", {}), row("b.com", {}), row("c.com", {}),
                                       row("a.com", {}), row("b.com", {}), row("c.com", {})};
    // The 4 is the number of phrase and market pairs, and the visibility is divided by it. Pairs
    // where a domain was not found still count in that divisor.
    const auto summaries = SummariseRanks(rows, {"a.com", "b.com", "c.com"}, 4);
    ASSERT_EQ(summaries.size(), 3u);
    // a.com: 100.5 / 400 x 100 = 25.125; b.com 1 / 4 = 0.25 (half, to even 0.2).
    EXPECT_EQ(SummaryCells(summaries[0]), (std::vector<std::string>{"a.com", "25.1", "99.0", "1", "1", "2", "28.0"}));
    EXPECT_EQ(SummaryCells(summaries[1]), (std::vector<std::string>{"b.com", "0.2", "1.0", "0", "0", "1", "31.0"}));
    EXPECT_EQ(SummaryCells(summaries[2]), (std::vector<std::string>{"c.com", "0.0", "0.0", "0", "0", "0", ""}));
    const auto none = SummariseRanks({row("a.com", {}), row("b.com", {})}, {"a.com", "b.com"}, 1);
    EXPECT_EQ(none[0].visibility, "0.0");
    // No domain was found, so the weights add up to zero and the share is reported as 0.0.
    EXPECT_EQ(none[0].shareOfVoice, "0.0");
}

} // namespace
} // namespace veltrane
