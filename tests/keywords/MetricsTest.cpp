#include "keywords/Metrics.h"

#include "FakeSteps.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

const std::string kHost = "links.test:81";

struct ResultInput {
    std::string url;
    std::string pageRank;
    std::string backlinks; // count text on the page; empty = download fails
    std::string siteLinks;
};

struct MetricsCase {
    std::string name;
    std::vector<ResultInput> results;
    GridRow averages; // cells 3, 4, 5 of the averages row
};

void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.name;
}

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

class MetricsTable : public testing::TestWithParam<MetricsCase> {};

TEST_P(MetricsTable, CountsAndAverages) {
    const MetricsCase& c = GetParam();
    FakeSteps steps;
    const int first = steps.ReadRowCount();
    steps.grid.push_back({"", "<b>phrase</b>", "<b>12 results</b>", "", "", ""});
    for (std::size_t i = 0; i < c.results.size(); ++i) {
        const auto& r = c.results[i];
        steps.grid.push_back({std::to_string(i + 1), "Title", r.url, "", "", r.pageRank});
        if (!r.backlinks.empty())
            steps.downloads[LinkIndexUrl(kHost, CountKind::Backlinks, r.url)] = CountPage(r.backlinks);
        if (!r.siteLinks.empty())
            steps.downloads[LinkIndexUrl(kHost, CountKind::SiteLinks, r.url)] = CountPage(r.siteLinks);
    }
    steps.grid.push_back({"", "", "<b>Averages:</b>", "", "", ""});
    steps.grid.push_back({"", "", "", "", "", ""});

    EXPECT_TRUE(FillMetrics(steps, first, steps.ReadRowCount(), kHost));

    for (std::size_t i = 0; i < c.results.size(); ++i) {
        const GridRow& row = steps.grid[static_cast<std::size_t>(first) + 1 + i];
        const bool http = c.results[i].url.starts_with("http://");
        // Count texts land unchanged, whether or not they count.
        EXPECT_EQ(row[3], http ? c.results[i].backlinks : "") << "row " << i;
        EXPECT_EQ(row[4], http ? c.results[i].siteLinks : "") << "row " << i;
    }
    const GridRow& averages = steps.grid[steps.grid.size() - 2];
    EXPECT_EQ(GridRow(averages.begin() + 3, averages.end()), c.averages);
    EXPECT_EQ(steps.grid.back(), GridRow(6));
    EXPECT_EQ(steps.grid[static_cast<std::size_t>(first)][3], ""); // header rows get no lookups
}

INSTANTIATE_TEST_SUITE_P(Phrases, MetricsTable, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Metrics, EachPhraseAveragesOnlyItsOwnRows) {
    FakeSteps steps;
    const int first = steps.ReadRowCount();
    for (const auto& [url, count] : {std::pair{"http://a.localhost/", "100"}, {"http://b.localhost/", "300"}}) {
        steps.grid.push_back({"", "<b>p</b>", "<b>1 results</b>", "", "", ""});
        steps.grid.push_back({"1", "T", url, "", "", "2"});
        steps.grid.push_back({"", "", "<b>Averages:</b>", "", "", ""});
        steps.grid.push_back({"", "", "", "", "", ""});
        steps.downloads[LinkIndexUrl(kHost, CountKind::Backlinks, url)] = CountPage(count);
    }
    FillMetrics(steps, first, steps.ReadRowCount(), kHost);
    EXPECT_EQ(steps.grid[static_cast<std::size_t>(first) + 2][3], "<b>100</b>");
    EXPECT_EQ(steps.grid[static_cast<std::size_t>(first) + 6][3], "<b>300</b>");
    EXPECT_EQ(steps.grid[static_cast<std::size_t>(first) + 6][5], "<b>2</b>");
}

TEST(Metrics, CountPageAddresses) {
    EXPECT_EQ(LinkIndexUrl("h:1", CountKind::Backlinks, "http://a.b/c?d=1"),
              "http://h:1/search?p=http%3A%2F%2Fa.b%2Fc%3Fd%3D1&bwm=i&bwmo=&bwmf=u");
    EXPECT_EQ(LinkIndexUrl("h:1", CountKind::SiteLinks, "http://a.b/"),
              "http://h:1/search?p=http%3A%2F%2Fa.b%2F&bwm=i&bwmo=&bwmf=s");
}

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

TEST(Metrics, InlinkCountNeedsTheTabList) {
    EXPECT_EQ(InlinkCountText(CountPage("1,234")), "1,234");
    EXPECT_EQ(InlinkCountText("<p>Inlinks (55)</p>"), "");
    EXPECT_EQ(InlinkCountText("<OL ID=\"RESULTS-TAB\" CLASS=\"BTN-LIST\"><li>inlinks (7)</li></OL>"), "7");
    EXPECT_EQ(InlinkCountText(""), "");
}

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
