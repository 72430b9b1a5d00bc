/*
 * Checks the decisions of the scheduler tick without real workers. Slots keeps one state per
 * worker, and Tick asks PlanTick for a plan based on those states, then marks the planned slots as
 * running. Tests call Finish between ticks to play the part of workers that are done. A plan
 * therefore describes the moment before its own new workers start.
 */
#include "deeplink/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {

namespace {

// Slots as the window holds them: filled from 0 without gaps.
struct Slots {
    std::vector<SlotState> states = std::vector<SlotState>(kInlinkCheckLimit, SlotState::Empty);
    SlotState operator()(int i) const { return states[static_cast<std::size_t>(i)]; }
    void Start(const TickPlan& plan) {
        // New workers go directly behind those already started, which keeps the slots free of
        // gaps.
        for (int k = 0; k < plan.toStart; ++k)
            states[static_cast<std::size_t>(plan.started + k)] = SlotState::Running;
    }
    void Finish(int first, int count) {
        for (int k = first; k < first + count; ++k)
            states[static_cast<std::size_t>(k)] = SlotState::Finished;
    }
};

TickPlan Tick(Slots& slots, int rowCount, int limit, bool stop = false) {
    TickPlan plan = PlanTick(rowCount, limit, stop, [&](int i) { return slots(i); });
    slots.Start(plan);
    return plan;
}

TEST(SchedulerTick, StartsUpToTheLimitAndTopsUpAsWorkersFinish) {
    Slots slots;
    const int rows = 1 + 12; // title row + 12 linking pages
    auto plan = Tick(slots, rows, 5);
    EXPECT_TRUE(plan.startMore);
    EXPECT_EQ(plan.started, 0);
    EXPECT_EQ(plan.toStart, 5);

    plan = Tick(slots, rows, 5); // nobody finished: nothing new
    EXPECT_EQ(plan.running, 5);
    EXPECT_EQ(plan.toStart, 0);

    slots.Finish(1, 2);
    plan = Tick(slots, rows, 5);
    // Started includes finished workers: 5 were started, 2 of them finished, so 3 run and 5 - 3 =
    // 2 may start.
    EXPECT_EQ(plan.started, 5);
    EXPECT_EQ(plan.running, 3);
    EXPECT_EQ(plan.toStart, 2);

    // Finishing a slot twice changes nothing, so the range may cover slots that are already done.
    slots.Finish(0, 7);
    plan = Tick(slots, rows, 5);
    EXPECT_EQ(plan.toStart, 5);
    EXPECT_EQ(plan.started, 7);

    slots.Finish(0, 12);
    plan = Tick(slots, rows, 5);
    EXPECT_FALSE(plan.startMore);
    EXPECT_TRUE(plan.endRun);
    EXPECT_EQ(plan.started, 12);
}

TEST(SchedulerTick, LoweringTheLimitStartsNothingUntilEnoughHaveFinished) {
    Slots slots;
    Tick(slots, 101, 50);
    auto plan = Tick(slots, 101, 10);
    EXPECT_EQ(plan.running, 50);
    EXPECT_EQ(plan.toStart, 0);
    slots.Finish(0, 39);
    // 50 - 39 = 11 still run, one above the new limit. With 42 finished, 8 run and 2 may start.
    EXPECT_EQ(Tick(slots, 101, 10).toStart, 0);
    slots.Finish(0, 42);
    plan = Tick(slots, 101, 10);
    EXPECT_EQ(plan.running, 8);
    EXPECT_EQ(plan.toStart, 2);
}

TEST(SchedulerTick, NeverStartsMoreThanTheRowsThatExist) {
    Slots slots;
    EXPECT_EQ(Tick(slots, 4, 100).toStart, 3);
    // All three pages have been started, so there is nothing more to start even though they are
    // still running.
    EXPECT_FALSE(Tick(slots, 4, 100).startMore);
}

TEST(SchedulerTick, ChecksAtMostOneThousandRows) {
    Slots slots;
    const int rows = 1 + 1500;
    int started = 0;
    for (int tick = 0; tick < 20; ++tick) {
        const auto plan = Tick(slots, rows, 100);
        started += plan.toStart;
        // Everything started so far finishes before the next tick, so each tick can start a full
        // 100 until the cap is reached. The bound of 20 ticks keeps the loop finite if endRun
        // never comes.
        slots.Finish(0, plan.started + plan.toStart);
        if (plan.endRun) break;
    }
    EXPECT_EQ(started, kInlinkCheckLimit);
    const auto last = Tick(slots, rows, 100);
    EXPECT_TRUE(last.endRun);
    EXPECT_EQ(last.started, kInlinkCheckLimit);
}

TEST(SchedulerTick, StopStartsNothingAndEndsOnceTheRunningHaveFinished) {
    Slots slots;
    Tick(slots, 51, 10);
    auto plan = Tick(slots, 51, 10, true);
    EXPECT_FALSE(plan.startMore);
    EXPECT_EQ(plan.toStart, 0);
    // Ten workers are still running, so the stop has to wait for them.
    EXPECT_FALSE(plan.endRun);
    slots.Finish(0, 10);
    plan = Tick(slots, 51, 10, true);
    EXPECT_TRUE(plan.endRun);
    EXPECT_EQ(plan.started, 10);
}

TEST(SchedulerTick, StopBeforeTheFirstTickEndsAtOnce) {
    Slots slots;
    const auto plan = Tick(slots, 30, 10, true);
    EXPECT_TRUE(plan.endRun);
    EXPECT_EQ(plan.started, 0);
}

TEST(SchedulerTick, EmptyListStillStartsOneWorker) {
    Slots slots;
    // The row count of 2 is the title row plus one blank row, and that blank row counts as a page.
    EXPECT_EQ(Tick(slots, 2, 50).toStart, 1); // row 1 with an empty address
}

TEST(SchedulerTick, ProgressCountsFinishedWorkersOutOfAThousand) {
    Slots slots;
    Tick(slots, 1001, 100);
    slots.Finish(0, 25);
    EXPECT_EQ(Tick(slots, 1001, 100).progress, 2); // 2.5 -> 2
    slots.Finish(25, 10);
    EXPECT_EQ(Tick(slots, 1001, 100).progress, 4); // 3.5 -> 4
}

TEST(ProgressPosition, RoundsHalfToEven) {
    // The position is finished / 10. Exact halves go to the even neighbour: 5 gives 0.5 and 0, 15
    // gives 1.5 and 2, 25 gives 2.5 and 2, while 26 gives 2.6 and 3.
    const std::pair<int, int> cases[] = {{0, 0},  {4, 0},  {5, 0},     {6, 1},     {15, 2},
                                         {25, 2}, {26, 3}, {995, 100}, {1000, 100}};
    for (const auto& [finished, position] : cases)
        EXPECT_EQ(ProgressPosition(finished), position) << finished;
}

} // namespace

} // namespace veltrane

namespace veltrane {
namespace {

TEST(ListProgressPosition, CountsTheListsOwnRowsRoundingHalvesToEven) {
    // Here the share is taken of the list's own total: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5
    // and gives 38. A total of 0 must give 0 rather than divide by it.
    const struct {
        int finished, total, position;
    } cases[] = {{0, 7, 0}, {1, 8, 12}, {3, 8, 38}, {1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {2500, 2500, 100}, {1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ListProgressPosition(c.finished, c.total), c.position) << c.finished << "/" << c.total;
}

} // namespace
} // namespace veltrane
