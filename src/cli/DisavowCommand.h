#pragma once

// veltrane disavow: a disavow file of a site's referring domains, from a stored run's rows
// by status and from the domains and URLs named, written new or merged into a file.

#include "cli/Command.h"

namespace veltrane {

class DisavowCommand final : public Command {
public:
    DisavowCommand();
    std::string HelpText() const override;
    // args: after "disavow". Returns the exit status (0 done, 1 could not run, 2 usage).
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
