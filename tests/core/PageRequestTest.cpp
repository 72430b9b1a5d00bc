/*
 * Drives PageRequestServer by hand, with a fake browser and a clock the tests set. A test posts a
 * request by filling the shared slots and then calls Tick: one tick takes the address and
 * navigates, a later one judges the document and either stores it or drops it. An emptied
 * expectedMarker means the request is over, which tells a dropped page from one still awaited,
 * since capturedHTML is empty in both cases.
 */
#include "core/PageRequest.h"

#include "FakePageBrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

// Timings that wait for each navigation and judge the page once.
constexpr PageRequestTimings kWaitAndJudgeOnce{25000, 30000, true};

struct ServerFixture : testing::Test {
    std::int64_t now = 1'000'000;
    // The clock reads the fixture's own counter on each call, so a test moves time on by adding
    // milliseconds to it.
    PageRequestServer server{kWaitAndJudgeOnce, [this] { return now; }};
    FakePageBrowser browser;
    PageRequest slots;

    // Replaces all three slots at once, so an earlier capture is cleared along with the old
    // address.
    void Post(const std::string& url) { slots = {url, "", "foot"}; }
};

TEST_F(ServerFixture, NavigatesOnOneTickAndCapturesOnTheNext) {
    browser.pages["http://s/a"] = "<DIV id=foot>page a</DIV>";
    Post("http://s/a");
    server.Tick(slots, browser);
    EXPECT_EQ(browser.NavigatedUrls(), std::vector<std::string>{"http://s/a"});
    EXPECT_EQ(browser.navigations[0].waitMs, 25000u);
    EXPECT_EQ(browser.shown, 1);
    EXPECT_EQ(slots.pendingURL, "");
    EXPECT_EQ(slots.capturedHTML, ""); // not yet: the page is looked at on a later tick
    server.Tick(slots, browser);
    EXPECT_EQ(slots.capturedHTML, "<DIV id=foot>page a</DIV>");
    EXPECT_EQ(slots.expectedMarker, "");
    server.Tick(slots, browser); // served: nothing more happens
    EXPECT_EQ(browser.navigations.size(), 1u);
    EXPECT_EQ(slots.capturedHTML, "<DIV id=foot>page a</DIV>");
}

TEST_F(ServerFixture, TickDuringAWaitDoesNothingAndAPostThenIsServedWithItsOwnPage) {
    browser.pages["http://s/a"] = "<DIV id=foot>page a</DIV>";
    browser.pages["http://s/b"] = "<DIV id=foot>page b</DIV>";
    Post("http://s/a");
    // Runs inside the navigation, while the outer Tick has not yet returned, and so plays both the
    // worker posting and a timer firing again.
    browser.duringWait = [this] {
        EXPECT_TRUE(server.InNavigationWait());
        Post("http://s/b"); // the worker gave up on a and posted b
        server.Tick(slots, browser);
        EXPECT_EQ(slots.pendingURL, "http://s/b"); // the guarded tick left b alone
    };
    server.Tick(slots, browser);
    EXPECT_FALSE(server.InNavigationWait());
    EXPECT_EQ(browser.NavigatedUrls(), std::vector<std::string>{"http://s/a"});
    // The outer tick must take its address out of the slot before it waits; clearing the slot
    // afterwards would wipe out b.
    EXPECT_EQ(slots.pendingURL, "http://s/b"); // not lost
    EXPECT_EQ(slots.capturedHTML, "");         // and not answered with page a

    // The first of these ticks navigates to b and the second captures it.
    server.Tick(slots, browser);
    server.Tick(slots, browser);
    EXPECT_EQ(browser.NavigatedUrls(), (std::vector<std::string>{"http://s/a", "http://s/b"}));
    EXPECT_EQ(slots.capturedHTML, "<DIV id=foot>page b</DIV>");
}

TEST_F(ServerFixture, PageWithoutTheMarkerIsDropped) {
    browser.pages["http://s/a"] = "<DIV id=FOOT>almost</DIV>"; // the marker test is case-sensitive
    Post("http://s/a");
    server.Tick(slots, browser);
    server.Tick(slots, browser);
    EXPECT_EQ(slots.pendingURL, "");
    EXPECT_EQ(slots.capturedHTML, "");
    // With these timings a page is judged once, so a missing marker ends the request at the first
    // look.
    EXPECT_EQ(slots.expectedMarker, "");
}

TEST_F(ServerFixture, MissingDocumentIsAwaitedForThirtySecondsAfterTheWait) {
    Post("http://s/never");
    server.Tick(slots, browser);
    // At 29,999 ms the request is still open; one more millisecond reaches the limit of 30,000 and
    // ends it. No page is registered for this address, so there is no document to judge.
    now += 29'999;
    server.Tick(slots, browser);
    EXPECT_EQ(slots.expectedMarker, "foot");
    now += 1;
    server.Tick(slots, browser);
    EXPECT_EQ(slots.expectedMarker, "");
    EXPECT_EQ(slots.capturedHTML, "");
}

TEST_F(ServerFixture, EmptySlotsDoNothing) {
    server.Tick(slots, browser);
    EXPECT_TRUE(browser.navigations.empty());
    EXPECT_EQ(browser.shown, 0);
}

} // namespace

} // namespace veltrane
