#pragma once

// veltrane ranks download|import|info|lookup: the web graph's domain ranks, fetched and
// imported once, then looked up offline.

#include "cli/Command.h"

namespace veltrane {

class RanksCommand final : public Command {
public:
    RanksCommand();
    std::string HelpText() const override;
    // args: the words after "ranks". Returns the exit status.
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
