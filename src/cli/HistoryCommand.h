#pragma once

// veltrane history list|show|changes|prune: the recorded runs, a run's table as its command
// wrote it, what changed between two runs, and making room.

#include "cli/Command.h"

namespace veltrane {

class HistoryCommand final : public Command {
public:
    HistoryCommand();
    std::string HelpText() const override;
    // args: after "history". Returns the exit status (0 done, 1 could not run, 2 usage).
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
