#pragma once

// veltrane monitor [install|uninstall]: runs every project that is due and exits; installs
// and removes the systemd user timer that starts it every hour.

#include "cli/Command.h"

namespace veltrane {

class MonitorCommand final : public Command {
public:
    MonitorCommand();
    std::string HelpText() const override;
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
