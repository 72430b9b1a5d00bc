#include "deeplink/Scheduler.h"

namespace veltrane {

int ProgressPosition(int finished) {
    int whole = finished / 10;
    const int tenths = finished % 10;
    if (tenths > 5 || (tenths == 5 && whole % 2 == 1)) ++whole;
    return whole;
}

TickPlan PlanTick(int rowCount, int limit, bool stopRequested, const std::function<SlotState(int slot)>& slot) {
    TickPlan plan;
    int i = 0;
    while (i < kWorkerSlots && i + 1 < rowCount) {
        const SlotState state = slot(i);
        if (state == SlotState::Empty) break;
        if (state == SlotState::Running) ++plan.running;
        ++i;
    }
    plan.started = i;
    if (i < kWorkerSlots && i + 1 < rowCount && !stopRequested) {
        plan.startMore = true;
        plan.progress = ProgressPosition(i - plan.running);
        int free = limit - plan.running;
        while (i < kWorkerSlots && i + 1 < rowCount && free > 0) {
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
