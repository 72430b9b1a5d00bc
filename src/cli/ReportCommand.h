#pragma once

// veltrane report: a client report of a project's or site's links over a period, as one HTML
// file or a PDF. The figures are gathered here with Qt Core; drawing them needs Qt Gui, which
// only veltrane-windows links, so the veltrane program hands the command to it.

#include "cli/Command.h"

namespace veltrane {

class ReportCommand final : public Command {
public:
    ReportCommand();
    std::string HelpText() const override;
    bool NeedsWindowLibraries(const std::vector<std::string>& args, const ServiceSources& sources) const override;
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
