#pragma once

// The windows' entry: what the program does when no command is named. --help prints the
// program's usage, --version its version; otherwise the windows open (the program without
// the window libraries hands them to the one with them).

#include "cli/Command.h"

namespace veltrane {

class WindowsEntry final : public Command {
public:
    WindowsEntry();
    std::string HelpText() const override;
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
