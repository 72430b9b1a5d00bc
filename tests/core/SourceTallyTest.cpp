/*
 * Checks how a tally of answered and failed requests becomes one failure report. The tests call
 * Answered and Failed, then read Failure, which stays empty until a request has failed. Its Line
 * joins the first reason given with the counts.
 */
#include "core/SourceTally.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace veltrane {

namespace {

TEST(SourceTally, KeepsTheFirstReasonAndCountsEveryRequest) {
    SourceTally tally("SerpApi");
    EXPECT_FALSE(tally.Failure());
    tally.Answered();
    EXPECT_FALSE(tally.Failure()) << "answers alone are no failure";
    tally.Failed("SerpApi: the key was refused (HTTP 401)");
    tally.Failed("no answer in time");
    const auto failure = tally.Failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message(), "SerpApi: the key was refused (HTTP 401)");
    // The second failure raises the count but does not replace the reason; the answered request is
    // the third of the 3.
    EXPECT_EQ(failure->Line(), "SerpApi: the key was refused (HTTP 401) (2 of 3 requests failed)");
    EXPECT_FALSE(failure->Whole());
}

TEST(SourceTally, WholeWhenNothingWasAnswered) {
    // Whole holds only while nothing was answered: 0 answered and 4 failed is whole, 1 and 1 is
    // not. A single request has its own wording instead of "1 of 1".
    const struct {
        int answered;
        int failed;
        bool whole;
        const char* line;
    } cases[] = {
        {0, 1, true, "Link index (h): no answer (its one request failed)"},
        {0, 4, true, "Link index (h): no answer (4 of 4 requests failed)"},
        {1, 1, false, "Link index (h): no answer (1 of 2 requests failed)"},
    };
    for (const auto& c : cases) {
        SourceTally tally("Link index (h)");
        for (int i = 0; i < c.answered; ++i) tally.Answered();
        for (int i = 0; i < c.failed; ++i) tally.Failed("no answer");
        ASSERT_TRUE(tally.Failure());
        EXPECT_EQ(tally.Failure()->Whole(), c.whole) << c.line;
        EXPECT_EQ(tally.Failure()->Line(), c.line);
    }
}

TEST(SourceTally, CountsFromManyThreads) {
    SourceTally tally("PageRank service (h)");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Even i fail and odd i are answered, so a thread adds 500 of both, and four threads
            // give 2000 failures in 4000 requests. A lost update would lower these totals.
            for (int i = 0; i < 1000; ++i) i % 2 ? tally.Answered() : tally.Failed("HTTP status 500");
        });
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(tally.Failure());
    EXPECT_EQ(tally.Failure()->asked, 4000u);
    EXPECT_EQ(tally.Failure()->failed, 2000u);
}

} // namespace

} // namespace veltrane
