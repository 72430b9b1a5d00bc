/*
 * Checks how backlink and site link counts get into a phrase's results and how their averages are
 * formed, once from count pages fetched by URL and once from a service answering for a whole
 * phrase. The table cases build a phrase and a map of pages, run FillPhraseMetrics over steps that
 * read from that map, then compare shown cells, reported result indexes and the averages row.
 * Later tests cover a stop, the mapping of phrases to grid rows, and the parsing, rounding and
 * grouping helpers the cells depend on.
 */
#include "keywords/Metrics.h"
#include "keywords/KeywordRun.h"

#include "FakeSteps.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane {

namespace {

// Part of every key in the page map, so the same host has to go to FillPhraseMetrics or no page is
// found.
const std::string kHost = "links.test:81";

// One web result as a case gives it; the count texts are raw, so they may be malformed on purpose.
struct ResultInput {
    std::string url;
    std::string pageRank;
    std::string backlinks; // count text on the page; empty = download fails
    std::string siteLinks;
};

// The averages are compared as formatted cells, so an empty string (no average) differs from
// "<b></b>" (an average of 0).
struct MetricsCase {
    std::string name;
    std::vector<ResultInput> results;
    GridRow averages; // cells 3, 4, 5 of the averages row
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked averages: 1,234 and 567 give 900.5, which rounds to the even 900, while ranks 3 and 4
// give 3.5 and round to 4. Texts that are no counts leave both sum and divisor, so "x", 5 and 7
// average to 6. Three counts of 2,147,483,647 sum to 6,442,450,941, which needs more than 32 bits
// although the average fits.
std::vector<MetricsCase> Cases() {
    return {
        {"RoundsHalfToEven",
         {{"http://a.localhost/", "3", "1,234", "10"}, {"http://b.localhost/", "4", "567", "11"}},
         {"<b>900</b>", "<b>10</b>", "<b>4</b>"}},
        {"GroupsThousands",
         {{"http://a.localhost/", "", "1,000", "1,000,000"}, {"http://b.localhost/", "", "2,000", "3,000,000"}},
         {"<b>1,500</b>", "<b>2,000,000</b>", ""}},
        {"AllZeroGivesEmptyBold",
         {{"http://a.localhost/", "0", "0", "0"}, {"http://b.localhost/", "0", "0", "0"}},
         {"<b></b>", "<b></b>", "<b>0</b>"}},
        {"HttpsRowCountsOnlyItsPageRank",
         {{"https://a.localhost/", "6", "", ""}, {"http://b.localhost/", "2", "100", "200"}},
         {"<b>100</b>", "<b>200</b>", "<b>4</b>"}},
        {"TextsThatAreNotCountsAreShownButNotCounted",
         {{"http://a.localhost/", "x", "12a", "1 234"},
          {"http://b.localhost/", "5", "2,147,483,648", "40"},
          {"http://c.localhost/", "7", " 30 ", "-5"}},
         {"<b>30</b>", "<b>40</b>", "<b>6</b>"}},
        {"SumsPastThirtyTwoBits",
         {{"http://a.localhost/", "1", "2,147,483,647", "2,000,000,000"},
          {"http://b.localhost/", "1", "2,147,483,647", "2,000,000,001"},
          {"http://c.localhost/", "1", "2,147,483,647", "2,000,000,002"}},
         {"<b>2,147,483,647</b>", "<b>2,000,000,001</b>", "<b>1</b>"}},
        {"FailedDownloadsLeaveEmptyCells", {{"http://a.localhost/", "", "", ""}}, {"", "", ""}},
        {"NoResultRows", {}, {"", "", ""}},
    };
}

// A phrase whose results are the case's, the pages of their counts served from pages.
PhraseResults PhraseOf(const MetricsCase& c, std::map<std::string, std::string>& pages) {
    PhraseResults phrase;
    phrase.phrase = "phrase";
    phrase.statistics = StatisticsCellOf("12 results");
    for (std::size_t i = 0; i < c.results.size(); ++i) {
        const auto& r = c.results[i];
        phrase.AddResult(static_cast<int>(i) + 1, "Title", r.url, RankCellOf(r.pageRank));
        // An empty text stores no page, so the lookup later returns an empty string, which stands
        // for a failed download.
        if (!r.backlinks.empty()) pages[LinkIndexUrl(kHost, CountKind::Backlinks, r.url)] = CountPage(r.backlinks);
        if (!r.siteLinks.empty()) pages[LinkIndexUrl(kHost, CountKind::SiteLinks, r.url)] = CountPage(r.siteLinks);
    }
    return phrase;
}

// The steps hold references to both arguments, so the map and the vector must outlive them. With
// serviceCounts left unset, counts come from countPage.
MetricsSteps ServedFrom(const std::map<std::string, std::string>& pages, std::vector<std::size_t>& counted) {
    MetricsSteps steps;
    steps.countPage = [&pages](const std::string& url) {
        const auto it = pages.find(url);
        return it == pages.end() ? std::string() : it->second;
    };
    steps.resultCounted = [&counted](std::size_t result) { counted.push_back(result); };
    steps.stopRequested = [] { return false; };
    return steps;
}

class MetricsTable : public testing::TestWithParam<MetricsCase> {};

TEST_P(MetricsTable, CountsAndAverages) {
    const MetricsCase& c = GetParam();
    std::map<std::string, std::string> pages;
    PhraseResults phrase = PhraseOf(c, pages);
    std::vector<std::size_t> counted;
    EXPECT_TRUE(FillPhraseMetrics(phrase, kHost, ServedFrom(pages, counted)));

    std::vector<std::size_t> httpResults;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
        const bool http = c.results[i].url.starts_with("http://");
        // In the page-by-page path only http results are expected to be counted; an https result
        // keeps empty count cells but its PageRank still enters the average.
        if (http) httpResults.push_back(i);
        // Count texts land unchanged, whether or not they count.
        EXPECT_EQ(phrase.results[i].backlinks.shown, http ? c.results[i].backlinks : "") << "result " << i;
        EXPECT_EQ(phrase.results[i].siteLinks.shown, http ? c.results[i].siteLinks : "") << "result " << i;
    }
    // A result is reported even when both its downloads failed, in result order.
    EXPECT_EQ(counted, httpResults);
    const GridRow averages = KeywordRowCells(phrase, {KeywordRowKind::Averages});
    EXPECT_EQ(GridRow(averages.begin() + 3, averages.end()), c.averages);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Phrases, MetricsTable, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A stop is already requested at the start, yet the first result is filled: the question is asked
// after a result, not before it. The return value is then false and no average is set, not even
// PageRank, whose values were known beforehand.
TEST(Metrics, StopAfterAResultLeavesTheRestAndTheAverages) {
    const MetricsCase c{"", {{"http://a.localhost/", "1", "10", "20"}, {"http://b.localhost/", "2", "30", "40"}}, {}};
    std::map<std::string, std::string> pages;
    PhraseResults phrase = PhraseOf(c, pages);
    std::vector<std::size_t> counted;
    MetricsSteps steps = ServedFrom(pages, counted);
    steps.stopRequested = [] { return true; };
    EXPECT_FALSE(FillPhraseMetrics(phrase, kHost, steps));
    EXPECT_EQ(phrase.results[0].backlinks.shown, "10");
    EXPECT_EQ(phrase.results[1].backlinks.shown, "");
    EXPECT_FALSE(phrase.averageBacklinks || phrase.averageSiteLinks || phrase.averagePageRank);
}

// A link-index service answers a phrase's web results in one call: https ones too, "0" counts
// in the averages, a missing count leaves its cell empty and out of them.
TEST(Metrics, ServiceCountsComeInOneCallPerPhrase) {
    PhraseResults phrase;
    phrase.AddResult(1, "A", "http://a.localhost/", RankCellOf("1"));
    phrase.AddResult(2, "B", "https://b.localhost/", RankCellOf("3"));
    phrase.AddResult(3, "C", "/images?q=x", RankCellOf(""));
    phrase.AddResult(4, "D", "HTTPS://d.localhost/", RankCellOf(""));
    std::vector<std::vector<std::string>> asked;
    std::vector<std::size_t> counted;
    MetricsSteps steps;
    // With a service present no count page may be fetched, so a call here fails the test.
    steps.countPage = [](const std::string& url) -> std::string {
        ADD_FAILURE() << "count page " << url;
        return {};
    };
    steps.serviceCounts = [&](const std::vector<std::string>& urls) {
        asked.push_back(urls);
        return CountCellsOf({{{1234, 0}, {0, std::nullopt}, {std::nullopt, 5000000000ull}}, ""});
    };
    steps.resultCounted = [&](std::size_t result) { counted.push_back(result); };
    steps.stopRequested = [] { return false; };
    EXPECT_TRUE(FillPhraseMetrics(phrase, kHost, steps));
    // The relative address is left out and the upper-case scheme is accepted. Answers therefore
    // match the asked URLs, not the result indexes: the third answer belongs to result 3.
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{
                         {"http://a.localhost/", "https://b.localhost/", "HTTPS://d.localhost/"}}));
    EXPECT_EQ(counted, (std::vector<std::size_t>{0, 1, 3}));
    const auto cells = [&](std::size_t i) { return phrase.results[i].backlinks.shown + "|" + phrase.results[i].siteLinks.shown; };
    EXPECT_EQ(cells(0), "1,234|0");
    EXPECT_EQ(cells(1), "0|");
    EXPECT_EQ(cells(2), "|");
    EXPECT_EQ(cells(3), "|5,000,000,000");
    // Backlinks (1234 + 0) / 2; site links 0 alone (the count above 2^31 - 1 is shown, not averaged).
    EXPECT_EQ(AverageCountCell(phrase.averageBacklinks), "<b>617</b>");
    EXPECT_EQ(AverageCountCell(phrase.averageSiteLinks), "<b></b>");

    // A failed lookup: every cell empty, no averages of counts.
    PhraseResults failed;
    failed.AddResult(1, "A", "https://a.localhost/", RankCellOf("2"));
    steps.serviceCounts = [](const std::vector<std::string>& urls) {
        LinkCountsAnswer answer;
        // One empty entry per URL keeps the answer aligned with the question even though the
        // lookup failed.
        answer.counts.resize(urls.size());
        answer.failure = "Moz: the credentials were refused (HTTP 401)";
        return CountCellsOf(answer);
    };
    // A failed lookup is not a stop: the call still returns true and the PageRank average is still
    // formed.
    EXPECT_TRUE(FillPhraseMetrics(failed, kHost, steps));
    EXPECT_EQ(failed.results[0].backlinks.shown + failed.results[0].siteLinks.shown, "");
    EXPECT_FALSE(failed.averageBacklinks || failed.averageSiteLinks);
    EXPECT_EQ(AveragePageRankCell(failed.averagePageRank), "<b>2</b>");
}

// The run's metrics write each phrase's cells into the rows it appended for that phrase.
TEST(Metrics, EachPhraseAveragesOnlyItsOwnRows) {
    FakeSteps steps;
    steps.grid.push_back({"kept", "row", "of", "an", "earlier", "run"});
    // Taken before any phrase row is added, so it is the index of the first phrase's header and
    // row(n) counts from there.
    const int first = steps.ReadRowCount();
    std::vector<PhraseResults> phrases;
    for (const auto& [url, count] : {std::pair{"http://a.localhost/", "100"}, {"http://b.localhost/", "300"}}) {
        // The reference is good only until the next emplace_back, which may move the vector's
        // elements.
        PhraseResults& phrase = phrases.emplace_back();
        phrase.phrase = "p";
        phrase.statistics = StatisticsCellOf("1 results");
        phrase.AddResult(1, "T", url, RankCellOf("2"));
        for (const PhraseRow& row : PhraseRowsInOrder(phrase))
            steps.grid.push_back(KeywordRowCells(phrase, row));
        steps.downloads[LinkIndexUrl(kHost, CountKind::Backlinks, url)] = CountPage(count);
    }
    // Each phrase takes four rows, so the second one's result and averages are at offsets 5 and 6.
    // Averaging across phrases would give 200 instead of 100 and 300.
    EXPECT_TRUE(FillMetrics(steps, phrases, first, kHost));
    const auto row = [&](int offset) { return steps.grid[static_cast<std::size_t>(first + offset)]; };
    EXPECT_EQ(row(1), (GridRow{"1", "T", "http://a.localhost/", "100", "", "2"}));
    EXPECT_EQ(row(2), (GridRow{"", "", "<b>Averages:</b>", "<b>100</b>", "", "<b>2</b>"}));
    EXPECT_EQ(row(5)[3], "300");
    EXPECT_EQ(row(6)[3], "<b>300</b>");
    EXPECT_EQ(row(6)[5], "<b>2</b>");
    EXPECT_EQ(steps.grid[static_cast<std::size_t>(first - 1)], (GridRow{"kept", "row", "of", "an", "earlier", "run"}));
    // The http rows are rows 2 and 6 of the nine progress steps: 20 + 80 * 2/9 and 20 + 80 * 6/9.
    EXPECT_EQ(steps.progress, (std::vector<int>{38, 73}));
}

TEST(Metrics, CountPageAddresses) {
    // The page address is percent-encoded, so its own "?" and "=" cannot be taken for parameters
    // of the request; the two kinds differ only in the last parameter.
    EXPECT_EQ(LinkIndexUrl("h:1", CountKind::Backlinks, "http://a.b/c?d=1"),
              "http://h:1/search?p=http%3A%2F%2Fa.b%2Fc%3Fd%3D1&bwm=i&bwmo=&bwmf=u");
    EXPECT_EQ(LinkIndexUrl("h:1", CountKind::SiteLinks, "http://a.b/"),
              "http://h:1/search?p=http%3A%2F%2Fa.b%2F&bwm=i&bwmo=&bwmf=s");
}

// The result -1 means "no count" and stays distinct from a real 0. Commas and surrounding
// whitespace are dropped, but inner spaces, signs, a lone comma and values above 2,147,483,647 are
// refused.
TEST(Metrics, ParseCount) {
    const std::vector<std::pair<std::string, long long>> cases = {
        {"1,234", 1234},    {" 567\r\n", 567},
        {"0", 0},           {"2,147,483,647", 2147483647},
        {"2147483648", -1}, {"99999999999999999999", -1},
        {"1 234", -1},      {"12a", -1},
        {"", -1},           {",", -1},
        {"-5", -1},         {"+5", -1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseCount(text), value) << text;
}

// The count is read only when the tab list is on the page, and tag, attribute and label match in
// either case.
TEST(Metrics, InlinkCountNeedsTheTabList) {
    EXPECT_EQ(InlinkCountText(CountPage("1,234")), "1,234");
    EXPECT_EQ(InlinkCountText("<p>Inlinks (55)</p>"), "");
    EXPECT_EQ(InlinkCountText("<OL ID=\"RESULTS-TAB\" CLASS=\"BTN-LIST\"><li>inlinks (7)</li></OL>"), "7");
    EXPECT_EQ(InlinkCountText(""), "");
}

// Only exact ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Zero formats as an
// empty string, which is why an average of 0 shows as empty bold marks.
TEST(Metrics, RoundingAndGrouping) {
    EXPECT_EQ(RoundHalfEven(900.5), 900);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    EXPECT_EQ(RoundHalfEven(7.0 / 3.0 * 3.0), 7);
    EXPECT_EQ(FormatGrouped(0), "");
    EXPECT_EQ(FormatGrouped(999), "999");
    EXPECT_EQ(FormatGrouped(1000), "1,000");
    EXPECT_EQ(FormatGrouped(21474836470LL), "21,474,836,470");
}

} // namespace

} // namespace veltrane
