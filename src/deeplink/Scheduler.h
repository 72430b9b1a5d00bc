#pragma once

// The scheduler tick of the link-check workers as a pure decision: what the window's
// Timer3 handler does is read off the plan.

#include <functional>

inline constexpr int kWorkerSlots = 1000;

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

// rowCount: gRes's row count (row i+1 is checked by slot i); limit: edNum's value.
TickPlan PlanTick(int rowCount, int limit, bool stopRequested, const std::function<SlotState(int slot)>& slot);
