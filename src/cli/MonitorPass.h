#pragma once

// One pass of the monitor: every project that is due runs, each as a `veltrane project run`
// of its own (a process per project: a run's browser, its Qt application and its history
// connection stay its own, and a stuck run is ended alone), up to N at once. Each is claimed
// first, and its lease renewed while it runs; a child dies with its monitor, so that a killed
// monitor leaves no run going on without a lease.

#include "cli/Command.h"
#include "cli/Interrupt.h"

#include <string>
#include <vector>

namespace veltrane {

inline constexpr int kDefaultLeaseSeconds = 300;
inline constexpr int kMostParallelRuns = 64;

struct MonitorOptions {
    std::string db;
    int parallel = 1;
    int leaseSeconds = kDefaultLeaseSeconds;
    bool quiet = false;
};

// This program's file (from /proc/self/exe), else fallback.
std::string ThisProgramPath(const std::string& fallback);

// The program's own options that each run must see as the monitor saw them: the service
// hosts, the CA bundle and the data-source options.
// onlyChanged: the hosts only where they are not the defaults.
std::vector<std::string> ProgramOptionsFor(const CommandContext& context, bool onlyChanged = false);

// Returns 0 when every due project ran (or none was due, or another monitor holds an SQLite
// history), else the worst of the runs: 130 interrupted, 6 an alert not delivered, 3 a source
// failed, 1 a run could not run.
int RunMonitorPass(const MonitorOptions& options, const CommandContext& context, InterruptFlags& interrupt);

} // namespace veltrane
