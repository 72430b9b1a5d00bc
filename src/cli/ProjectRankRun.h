#pragma once

// A project's rank tracking: its phrases for its domain and competitors, in its markets, to
// its depth, through its search service, run by the code `veltrane rank` runs and recorded as
// a rank run of the project; then the alerts of that run against the project's previous
// complete rank run.

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "core/Alert.h"
#include "core/Project.h"
#include "store/HistoryStore.h"

#include <QTemporaryDir>

#include <optional>
#include <string>

namespace veltrane {

// A project tracks ranks when it has a domain and phrases.
bool TracksRanks(const Project& project);

// Runs the project's rank tracking with the context's sources (checked by RankTrackingError);
// its rows go to a file in folder. The exit status as `veltrane rank` gives it.
int RunProjectRanks(const Project& project, const std::string& db, bool quiet, const CommandContext& context,
                    InterruptFlags& interrupt, const QTemporaryDir& folder);

// The project's newest rank run, whatever its state.
std::optional<RunRecord> NewestRankRun(HistoryStore& history, const std::string& project);

// The run's alerts against the project's previous complete rank run (none for its first),
// and the summary line of their changes.
AlertBatch RankRunAlerts(const Project& project, HistoryStore& history, const RunRecord& run, std::string& summary);

} // namespace veltrane
