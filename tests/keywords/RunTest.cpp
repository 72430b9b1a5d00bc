#include "keywords/KeywordRun.h"
#include "keywords/Metrics.h"

#include "FakeSteps.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

const KeywordRunHosts kHosts{"search.test", "links.test"};

// A search page with one http result per phrase, and count pages for it.
std::string PageFor(const std::string& phrase) {
    return "<DIV id=resultStats>About 2 results</DIV><DIV id=ires><OL><LI class=g><H3 class=r><A href=\"http://" +
           phrase + ".localhost/\" class=l>" + phrase + "</A></H3></LI><LI class=g><H3 class=r><A href=\"https://" +
           phrase + ".localhost/s\" class=l>" + phrase + " secure</A></H3></LI></OL></DIV><DIV id=foot></DIV>";
}

void ServeCountsFor(FakeSteps& steps, const std::string& phrase) {
    const std::string url = "http://" + phrase + ".localhost/";
    steps.downloads[LinkIndexUrl(kHosts.linkIndex, CountKind::Backlinks, url)] = CountPage("10");
    steps.downloads[LinkIndexUrl(kHosts.linkIndex, CountKind::SiteLinks, url)] = CountPage("20");
}

// Serves every phrase except those listed as unserved.
void ServePages(FakeSteps& steps, std::vector<std::string> unserved = {}) {
    steps.searchPages = [unserved](const std::string& url) {
        const auto q = url.find("q=%22");
        const std::string phrase = url.substr(q + 5, url.size() - q - 8);
        for (const auto& u : unserved)
            if (u == phrase) return std::string();
        return PageFor(phrase);
    };
}

TEST(Run, ProgressThroughBothPhases) {
    FakeSteps steps;
    ServePages(steps);
    for (const char* p : {"alpha", "beta", "gamma"})
        ServeCountsFor(steps, p);
    RunAnalysis(steps, {"alpha", "beta", "gamma"}, kHosts);

    // Phase 1 divides by 4, phase 2 by one more than its 15 rows; only http rows move the bar.
    EXPECT_EQ(steps.progress, (std::vector<int>{5, 10, 15, 30, 55, 80}));
    ASSERT_EQ(steps.grid.size(), 2u + 3u * 5u);
    EXPECT_EQ(steps.grid[3][3], "10");
    EXPECT_EQ(steps.grid[5], (GridRow{"", "", "<b>Averages:</b>", "<b>10</b>", "<b>20</b>", "<b>0</b>"}));
    // One 500 ms pause after each phrase that gave rows; the pages came on the first poll.
    EXPECT_EQ(steps.sleeps, (std::vector<std::uint32_t>{500, 500, 500}));
    ASSERT_EQ(steps.posted.size(), 3u);
    EXPECT_EQ(steps.posted[1].pendingURL, "http://search.test/search?hl=en&source=hp&q=%22beta%22");
    EXPECT_EQ(steps.posted[1].expectedMarker, "foot");
    EXPECT_EQ(steps.posted[1].capturedHTML, "");
}

TEST(Run, UnservedPageIsPolledSixteenTimesThenSkipped) {
    FakeSteps steps;
    ServePages(steps, {"lost"});
    RunAnalysis(steps, {"lost", "found"}, kHosts);
    EXPECT_EQ(steps.polls, 16 + 1);
    // Sixteen one-second sleeps for the lost page, no pause after it, one after the found one.
    std::vector<std::uint32_t> expected(16, 1000);
    expected.push_back(500);
    EXPECT_EQ(steps.sleeps, expected);
    EXPECT_EQ(steps.grid[2][1], "<b>found</b>");
    EXPECT_EQ(steps.progress.front(), 13); // (1 + 1) / 3 * 20 = 13.3
}

TEST(Run, StopInPhaseOneEndsAfterTheCurrentPhrase) {
    FakeSteps steps;
    ServePages(steps);
    for (const char* p : {"alpha", "beta", "gamma"})
        ServeCountsFor(steps, p);
    int checks = 0;
    steps.stop = [&checks] { return ++checks >= 2; }; // pressed while "beta" loads
    RunAnalysis(steps, {"alpha", "beta", "gamma"}, kHosts);

    EXPECT_EQ(steps.posted.size(), 2u);
    ASSERT_EQ(steps.grid.size(), 2u + 2u * 5u);
    EXPECT_EQ(steps.grid[8][5], "0");      // harvested rows keep their PageRank
    EXPECT_TRUE(steps.downloaded.empty()); // but no counts and no averages
    EXPECT_EQ(steps.grid[10][3], "");
    EXPECT_EQ(steps.progress, (std::vector<int>{5, 10}));
}

TEST(Run, StopWhileTheRestYieldNothingEndsAfterTheFirstHttpRow) {
    FakeSteps steps;
    ServePages(steps, {"beta", "gamma"});
    ServeCountsFor(steps, "alpha");
    bool pressed = false;
    steps.stop = [&] { return pressed; };
    steps.searchPages = [&, serve = steps.searchPages](const std::string& url) {
        if (url.find("beta") != std::string::npos) pressed = true;
        return serve(url);
    };
    RunAnalysis(steps, {"alpha", "beta", "gamma"}, kHosts);

    EXPECT_EQ(steps.posted.size(), 3u);
    EXPECT_EQ(steps.grid[3][3], "10"); // the first http row was filled
    EXPECT_EQ(steps.grid[5][3], "");   // its averages were not
    EXPECT_EQ(steps.downloaded.size(), 2u);
}

TEST(Run, StopInPhaseTwoLeavesLaterRowsUnfilled) {
    FakeSteps steps;
    ServePages(steps);
    for (const char* p : {"alpha", "beta"})
        ServeCountsFor(steps, p);
    int checks = 0;
    steps.stop = [&checks] { return ++checks > 2; }; // two phrase checks pass, then the first http row stops
    RunAnalysis(steps, {"alpha", "beta"}, kHosts);

    EXPECT_EQ(steps.grid[3][4], "20");
    EXPECT_EQ(steps.grid[5][3], "");
    EXPECT_EQ(steps.grid[8][3], "");
    EXPECT_EQ(steps.downloaded.size(), 2u);
}

TEST(Run, KeptRowsOfEarlierRunsAreNotLookedAt) {
    FakeSteps steps;
    steps.grid = {steps.grid[0],
                  {"", "<b>old</b>", "<b>5 results</b>", "", "", ""},
                  {"1", "Old", "http://old.localhost/", "", "", "9"},
                  {"", "", "<b>Averages:</b>", "", "", ""},
                  {"", "", "", "", "", ""}};
    ServePages(steps);
    ServeCountsFor(steps, "alpha");
    RunAnalysis(steps, {"alpha"}, kHosts);
    EXPECT_EQ(steps.grid[2][3], "");
    EXPECT_EQ(steps.grid[3][5], "");
    EXPECT_EQ(steps.grid[8], (GridRow{"", "", "<b>Averages:</b>", "<b>10</b>", "<b>20</b>", "<b>0</b>"}));
}

} // namespace

} // namespace veltrane
