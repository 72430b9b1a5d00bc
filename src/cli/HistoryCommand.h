#pragma once

// veltrane history list|show|changes|prune: the recorded runs, a run's table as its command
// wrote it, what changed between two runs, and making room.

#include <string>
#include <vector>

namespace veltrane {

// args: after "history". Returns the exit status (0 done, 1 could not run, 2 usage).
int RunHistoryCommand(const std::vector<std::string>& args, bool help);

std::string HistoryUsageText();

} // namespace veltrane
