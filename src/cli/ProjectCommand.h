#pragma once

// veltrane project add|edit|list|show|remove|run|test-alert: projects kept in the history,
// their runs now, and their alerts through their channels.

#include "cli/Command.h"
#include "core/Project.h"

namespace veltrane {

inline constexpr int kExitAlertFired = 4;  // project run --fail-on-alert: an alert fired
inline constexpr int kExitUndelivered = 6; // an alert could not be delivered (it waits in the outbox)

class ProjectCommand final : public Command {
public:
    // deliver: how alerts go out on a channel.
    explicit ProjectCommand(DeliverAlerts deliver);
    std::string HelpText() const override;
    // A run whose phrases need the search page, or whose link list is the inlink search page.
    bool NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const override;
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;

private:
    DeliverAlerts deliver_;
};

} // namespace veltrane
