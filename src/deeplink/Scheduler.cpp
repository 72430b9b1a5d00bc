/*
 * Works out bar positions in integer arithmetic and plans a tick from the slot states alone,
 * changing no worker itself.
 */
#include "deeplink/Scheduler.h"

namespace veltrane {

int ProgressPosition(int finished) {
    int whole = finished / 10;
    const int tenths = finished % 10;
    // A half goes to the even neighbour: 15 finished gives 2 (1 is odd), and 25 also gives 2.
    if (tenths > 5 || (tenths == 5 && whole % 2 == 1)) ++whole;
    return whole;
}

int ListProgressPosition(int finished, int total) {
    if (total <= 0) return 0;
    const long long scaled = 100LL * finished;
    long long whole = scaled / total;
    const long long rest = scaled % total;
    if (2 * rest > total || (2 * rest == total && whole % 2 == 1)) ++whole;
    return static_cast<int>(whole);
}

TickPlan PlanTick(int rowCount, int limit, bool stopRequested, const std::function<SlotState(int slot)>& slot,
                  int slotCount) {
    TickPlan plan;
    int i = 0;
    // Slots fill from the front, so the first empty one ends the started workers. Slot i needs row
    // i + 1 to exist, since row 0 is not checked.
    while (i < slotCount && i + 1 < rowCount) {
        const SlotState state = slot(i);
        if (state == SlotState::Empty) break;
        if (state == SlotState::Running) ++plan.running;
        ++i;
    }
    plan.started = i;
    if (i < slotCount && i + 1 < rowCount && !stopRequested) {
        plan.startMore = true;
        plan.progress = ProgressPosition(i - plan.running);
        // With a limit of 5 and 3 running, at most 2 start; at or below zero, none do.
        int free = limit - plan.running;
        while (i < slotCount && i + 1 < rowCount && free > 0) {
            ++plan.toStart;
            ++i;
            --free;
        }
    } else {
        plan.endRun = plan.running == 0;
    }
    return plan;
}

} // namespace veltrane
