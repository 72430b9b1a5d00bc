#pragma once

// Ctrl-C for a headless run: the first one asks the run to stop starting new work and write
// what it has; a second one also ends the transfers in flight.

#include <atomic>

namespace veltrane {

struct InterruptFlags {
    std::atomic<bool> stop{false};
    std::atomic<bool> cancel{false};
};

// Routes SIGINT and SIGTERM to the flags for the rest of the process; ignores SIGPIPE, so a
// closed standard output is an error to report rather than a silent death.
InterruptFlags& InstallInterruptHandler();

inline constexpr int kExitDone = 0;
inline constexpr int kExitCannotRun = 1;
inline constexpr int kExitUsage = 2;
// The run completed, but a data source failed for some of its rows.
inline constexpr int kExitIncomplete = 3;
inline constexpr int kExitLinksLost = 4; // --fail-on-lost: a complete run lost a link
inline constexpr int kExitInterrupted = 130;

} // namespace veltrane
