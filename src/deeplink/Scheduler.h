#pragma once

// The scheduler tick of the link-check workers as a pure decision: what the deep link
// window's ScheduleLinkChecks does is read off the plan.

#include <functional>

namespace veltrane {

// The most rows of an inlink list a run checks, one worker slot each (a checked list has no
// such limit).
inline constexpr int kInlinkCheckLimit = 1000;

enum class SlotState { Empty, Running, Finished };

struct TickPlan {
    int started = 0; // workers started in this run (slots 0 .. started-1)
    int running = 0; // of those, not finished yet
    bool startMore = false;
    int progress = 0;    // bar position, only meaningful with startMore
    int toStart = 0;     // new workers for slots started .. started+toStart-1
    bool endRun = false; // nothing left to start (or stop requested) and none running
};

// Bar position for this many finished workers: one tenth each, rounded half to even.
int ProgressPosition(int finished);

// Bar position for a checked list: finished rows out of all, 0 to 100, halves to even.
int ListProgressPosition(int finished, int total);

// rowCount: the results table's row count (row i+1 is checked by slot i); limit: the
// number of workers the user allows at once; slotCount: the most rows a run checks (a
// checked list has a slot for every row).
TickPlan PlanTick(int rowCount, int limit, bool stopRequested, const std::function<SlotState(int slot)>& slot,
                  int slotCount = kInlinkCheckLimit);

} // namespace veltrane
