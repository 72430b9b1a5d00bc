#pragma once

// A project's run now: its link list as a backlinks (or deep link) run, its phrases as a
// keyword run and, with a domain, as a rank run, each recorded with the project; each
// compared with the project's previous complete run of its kind, the changes turned into
// alerts by the project's rules, kept, and sent with whatever still waits in the outbox.

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "core/Project.h"

#include <string>

namespace veltrane {

struct ProjectRunOptions {
    std::string db;
    bool quiet = false;
    bool failOnAlert = false;
};

// Returns the exit status: 0 done, 1 could not run, 2 its rank tracking cannot run with its
// search, 3 a source failed, 4 an alert fired (failOnAlert), 6 an alert could not be
// delivered, 130 interrupted. The summary goes to
// standard error.
int RunProject(const Project& project, const ProjectRunOptions& options, CommandContext& context,
               const DeliverAlerts& deliver, InterruptFlags& interrupt);

// One sample alert through each of the project's channels; 0 when each took it, 6 when one
// did not, 1 when the project has none.
int SendTestAlert(const Project& project, const DeliverAlerts& deliver);

} // namespace veltrane
