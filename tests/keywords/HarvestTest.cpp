/*
 * Feeds saved or inline search pages, and a search service's answer, to the harvest functions and
 * compares the grid rows that come out. Two callbacks take the place of the outside world: one
 * answers the PageRank lookup and records which URL was asked for, the other collects each row.
 * Comparing both lists shows what was written and also that no lookup was spent on a skipped or
 * surplus result. A harvested phrase is framed by a header, an averages row and a separator, while
 * a page that can't be read gives no rows at all. The tag stripping and the search address are
 * checked on their own.
 */
#include "keywords/Harvest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veltrane {

namespace {

// Reads in binary mode so that line ends reach the parser unchanged. A missing file is reported by
// name but does not stop the caller, which gets an empty page.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/keywords/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Empty rows stand for a page the harvest must refuse: RowsAndLookups then expects false as well
// as no output.
struct HarvestCase {
    std::string name;
    std::string page;
    std::vector<GridRow> rows;       // header, results, averages placeholder, separator
    std::vector<std::string> looked; // URLs given to the PageRank lookup, in order
};

// GoogleTest finds this by argument type and prints the name in place of the whole page.
void PrintTo(const HarvestCase& c, std::ostream* os) {
    *os << c.name;
}

GridRow Header(const std::string& phrase, const std::string& stats) {
    return {"", "<b>" + phrase + "</b>", "<b>" + stats + "</b>", "", "", ""};
}
// The rank cell repeats the URL in the form the lookup in RowsAndLookups answers with, so a figure
// written to the wrong row shows up as a mismatch.
GridRow Result(int ordinal, const std::string& title, const std::string& url) {
    return {std::to_string(ordinal), title, url, "", "", "PR(" + url + ")"};
}
const GridRow kAverages = {"", "", "<b>Averages:</b>", "", "", ""};
const GridRow kSeparator = {"", "", "", "", "", ""};

std::vector<HarvestCase> Cases() {
    std::vector<HarvestCase> cases;
    {
        HarvestCase c{"TwelveItemsGiveTenOrdinals", Fixture("twelve-results.html"), {}, {}};
        c.rows.push_back(Header("phrase", "1,230 results"));
        // Items 11 and 12 of the page must leave neither a row nor a lookup.
        for (int i = 1; i <= 10; ++i) {
            const std::string url =
                "http://site" + std::to_string(i) + ".localhost:8180/page" + std::to_string(i) + ".html";
            c.rows.push_back(Result(i, "Espresso beans guide " + std::to_string(i), url));
            c.looked.push_back(url);
        }
        c.rows.push_back(kAverages);
        c.rows.push_back(kSeparator);
        cases.push_back(std::move(c));
    }
    // The skipped link takes no ordinal, so the rows count 1, 2, 3 without a gap. Entities and the
    // case of the scheme stay as the page has them, and a "<" that no ">" closes is text, as in
    // "Tea <for two".
    cases.push_back({"RelativeLinkSkippedAndTitlesStripped",
                     Fixture("mixed-items.html"),
                     {Header("phrase", "3 results"), Result(1, "Green tea shop", "http://green.localhost:8180/"),
                      Result(2, "5 > 3 teas &amp; more", "HTTP://Black.localhost:8180/a?b=1&amp;c=2"),
                      Result(3, "Tea <for two", "https://white.localhost:8180/"), kAverages, kSeparator},
                     {"http://green.localhost:8180/", "HTTP://Black.localhost:8180/a?b=1&amp;c=2",
                      "https://white.localhost:8180/"}});
    cases.push_back({"SingleItemReachesTheEndOfTheBlock",
                     Fixture("single-item.html"),
                     {Header("phrase", "1 result"), Result(1, "The only one", "http://only.localhost:8180/"), kAverages,
                      kSeparator},
                     {"http://only.localhost:8180/"}});
    // An empty list is still an answer: the phrase gets its header, averages and separator, and
    // the harvest returns true.
    cases.push_back({"BlockWithoutItemsStillFramesThePhrase",
                     "<DIV id=resultStats>About 0 results</DIV><DIV id=ires><OL></OL></DIV><DIV id=foot>",
                     {Header("phrase", "0 results"), kAverages, kSeparator},
                     {}});
    cases.push_back({"StatisticsAfterTheResultsGiveNothing", Fixture("no-stats.html"), {}, {}});
    cases.push_back({"NoStatisticsAtAllGiveNothing",
                     "<DIV id=ires><OL><LI class=g><H3 class=r><A href=\"http://a/\" class=l>A</A></H3></OL></DIV>",
                     {},
                     {}});
    cases.push_back({"NoResultsBlockGivesNothing", Fixture("no-results.html"), {}, {}});
    // Even the header must not be written here, although the statistics before the block can be
    // read.
    cases.push_back({"UnterminatedResultsBlockGivesNothing",
                     "<DIV id=resultStats>About 5 results</DIV><DIV id=ires><OL><LI class=g>",
                     {},
                     {}});
    cases.push_back({"EmptyPageGivesNothing", "", {}, {}});
    return cases;
}

class HarvestTable : public testing::TestWithParam<HarvestCase> {};

TEST_P(HarvestTable, RowsAndLookups) {
    const HarvestCase& c = GetParam();
    std::vector<std::string> looked;
    std::vector<GridRow> rows;
    const bool yielded = HarvestSearchPage(
        c.page, "phrase",
        [&looked](std::string_view url) {
            looked.emplace_back(url);
            return AuthorityFigureOf("PR(" + std::string(url) + ")");
        },
        [&rows](const GridRow& row) { rows.push_back(row); });
    EXPECT_EQ(yielded, !c.rows.empty());
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(looked, c.looked);
}

INSTANTIATE_TEST_SUITE_P(Pages, HarvestTable, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Harvest, LookupErrorUsesUpTheOrdinalOnly) {
    std::vector<GridRow> rows;
    int calls = 0;
    HarvestSearchPage(
        Fixture("twelve-results.html"), "p",
        [&calls](std::string_view) {
            // The harvest has to catch this itself; if it got out, the whole test would fail
            // instead of one row going missing.
            if (++calls == 2) throw std::runtime_error("lookup failed");
            return AuthorityFigureOf("3");
        },
        [&rows](const GridRow& row) { rows.push_back(row); });
    // The second item gives no row but keeps its rank: the third is ranked 3, the tenth 10,
    // and the 11th is not looked at.
    ASSERT_EQ(rows.size(), 1u + 9u + 2u);
    EXPECT_EQ(rows[1][0], "1");
    EXPECT_EQ(rows[2][0], "3");
    EXPECT_EQ(rows[2][1], "Espresso beans guide 3");
    EXPECT_EQ(rows[9][0], "10");
    EXPECT_EQ(calls, 10);
}

// The typed results carry what their rows show, and each row reaches the sink before the
// next lookup starts, so the grid fills while lookups run.
TEST(Harvest, TypedResultsArriveRowByRow) {
    std::vector<std::string> events;
    const auto harvested = HarvestPageResults(
        Fixture("mixed-items.html"), "green tea",
        [&events](std::string_view url) {
            events.push_back("lookup " + std::string(url));
            return AuthorityFigureOf("7");
        },
        [&events](const PhraseResults& phrase, PhraseRow row) {
            // Header rows are logged by their phrase cell and the rest by the URL cell, which
            // holds "Averages:" in the averages row and nothing in the separator, hence the empty
            // last event.
            events.push_back(KeywordRowCells(phrase, row)[row.kind == KeywordRowKind::Header ? 1 : 2]);
        });
    ASSERT_TRUE(harvested);
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "<b>green tea</b>", "lookup http://green.localhost:8180/", "http://green.localhost:8180/",
                  "lookup HTTP://Black.localhost:8180/a?b=1&amp;c=2", "HTTP://Black.localhost:8180/a?b=1&amp;c=2",
                  "lookup https://white.localhost:8180/", "https://white.localhost:8180/", "<b>Averages:</b>", ""}));
    ASSERT_EQ(harvested->results.size(), 3u);
    const KeywordResult& second = harvested->results[1];
    EXPECT_EQ(second.phrase, "green tea");
    // A count cell keeps the text as shown next to the number read from it.
    EXPECT_EQ(second.statistics, (CountCell{"3 results", 3}));
    EXPECT_EQ(second.position, 2);
    EXPECT_EQ(second.title, "5 > 3 teas &amp; more");
    EXPECT_EQ(second.pageRank, (CountCell{"7", 7}));
    EXPECT_EQ(second.backlinks.shown + second.siteLinks.shown, "");
    // The averages stay unset, which is not the same as zero, because the harvest has no link
    // counts to work them out from.
    EXPECT_FALSE(harvested->averageBacklinks || harvested->averageSiteLinks || harvested->averagePageRank);
}

TEST(StripTags, Cases) {
    // A tag needs both ends: a ">" with no "<" before it and a "<" with no ">" after it are kept
    // as text. In "<B>x</B> < y" the two tags go and the last "<" stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Best <EM>coffee</EM> beans", "Best coffee beans"},
        {"a > b <B>c</B>", "a > b c"},
        {"left <open right", "left <open right"},
        {"<B>x</B> < y", "x < y"},
        {"<><>", ""},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripTags(in), out) << in;
}

TEST(SearchUrl, QuotesThePhraseAsTyped) {
    // Only the surrounding quotes are written as %22. Spaces, "&" and accented letters go in
    // untouched, padding is not trimmed, and an empty phrase leaves the two quotes side by side.
    EXPECT_EQ(SearchUrl("127.0.0.1:8180", "espresso beans"),
              "http://127.0.0.1:8180/search?hl=en&source=hp&q=%22espresso beans%22");
    EXPECT_EQ(SearchUrl("h", ""), "http://h/search?hl=en&source=hp&q=%22%22");
    EXPECT_EQ(SearchUrl("h", " café & co "), "http://h/search?hl=en&source=hp&q=%22 café & co %22");
}

} // namespace

} // namespace veltrane

namespace veltrane {
namespace {

// A search service's answer becomes rows as the page harvest writes them.
TEST(HarvestSearchAnswer, PositionsLinksAndStatistics) {
    SearchAnswer answer;
    // Too large for 32 bits, so a narrower total on the way to the header would show.
    answer.total = 5000000000ull;
    // Added from last to first, so the rows come out right only if the harvest orders them by
    // position.
    for (int i = 12; i >= 1; --i)
        answer.results.push_back({i, "T" + std::to_string(i), "http://r" + std::to_string(i) + ".com/"});
    // The equal position makes the order of arrival count: this one follows the first 3 and is
    // numbered 4, which moves r4 to 5 and r9 to 10. Positions sort the results, but the ordinals
    // are counted afresh.
    answer.results.push_back({3, "Dup", "HTTPS://dup.com/"});       // same position: after the first 3
    answer.results.push_back({1, "Rel", "/url?q=http://x.com/"});  // not http(s): skipped
    answer.results.push_back({2, "Ftp", "ftp://files.com/"});
    std::vector<GridRow> rows;
    std::vector<std::string> asked;
    ASSERT_TRUE(HarvestSearchAnswer(
        answer, "phrase",
        [&](std::string_view url) {
            asked.emplace_back(url);
            return AuthorityFigureOf("4");
        },
        [&](const GridRow& row) { rows.push_back(row); }));
    // One header, ten results, the averages and the separator; r10 to r12 fall past the limit.
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], (GridRow{"", "<b>phrase</b>", "<b>5,000,000,000 results</b>", "", "", ""}));
    const std::vector<std::string> links = {"http://r1.com/", "http://r2.com/", "http://r3.com/", "HTTPS://dup.com/",
                                            "http://r4.com/", "http://r5.com/", "http://r6.com/", "http://r7.com/",
                                            "http://r8.com/", "http://r9.com/"};
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(rows[i + 1][0], std::to_string(i + 1));
        EXPECT_EQ(rows[i + 1][2], links[i]);
        EXPECT_EQ(rows[i + 1][5], "4");
    }
    EXPECT_EQ(asked, links) << "no figure is asked for results past the tenth";
    EXPECT_EQ(rows[11][2], "<b>Averages:</b>");
    EXPECT_EQ(rows[12], GridRow(6));

    EXPECT_EQ(ResultsStatistics(std::nullopt), "");
    EXPECT_EQ(ResultsStatistics(999), "999 results");
    EXPECT_EQ(ResultsStatistics(1000), "1,000 results");
    // A failed answer returns false before the sink is called even once, so not even a header is
    // left in the grid.
    SearchAnswer failed;
    failed.failure = "SerpApi: no answer in time";
    EXPECT_FALSE(HarvestSearchAnswer(
        failed, "p", [](std::string_view) { return AuthorityFigure{}; }, [&](const GridRow&) { FAIL(); }));
}

} // namespace
} // namespace veltrane
