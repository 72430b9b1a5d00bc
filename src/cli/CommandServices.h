#pragma once

// The data services of a command's run, made as the windows make theirs: composed from the
// same catalogue, with keys from the environment or the keyring, read once at the start.

#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"
#include "core/SourceTally.h"
#include "deeplink/LinkCheckEngine.h"
#include "services/RunServices.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

namespace veltrane {

struct CommandServices {
    FixedKeys keys;
    RunServices run;
    std::unique_ptr<SourceTally> searchTally;
    std::unique_ptr<SourceTally> linkIndexTally;
    std::string linksFailure; // the link index's first failure of the run

    AuthorityLookup& Authority() const { return *run.authority; }
    PageRankFetcher PageRank() const;
    // One line per data source that failed in this run, naming it and the reason. Returns
    // the run's status: done, or incomplete when a line was written. An interrupted run
    // says nothing of its sources, whose transfers the interruption itself may have ended.
    int ReportFailures(int status, const InterruptFlags& interrupt) const;
};

// use.search: the keyword command, the only one that asks a search service; use.links: the
// keyword and deep link commands, which ask the link index. Nothing, with a message, when a
// key is missing.
std::optional<CommandServices> PrepareServices(const ServiceSources& sources, const ServiceHosts& hosts,
                                               SourceUse use, const std::string& program,
                                               InterruptFlags& interrupt);

// The keys named, from the environment or the keyring. False, with a message, when one is
// missing.
bool ReadKeys(const std::vector<KeyedService>& needed, const std::string& program, FixedKeys& keys);

// Qt SQL finds its drivers through an application object; a program without one (the lean
// commands) gets one for the length of the command.
std::unique_ptr<QCoreApplication> EnsureCoreApplication(const std::string& program, bool noHistory = false);

LinkCheckEngine::Fetcher PageFetcherForChecks();

} // namespace veltrane
