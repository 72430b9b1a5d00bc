#pragma once

// The link-check half of the deeplink and backlinks commands: the engine over a list of
// pages, the deep link table out as the rows come, the occurrence table at the end.

#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "core/ServiceSources.h"
#include "deeplink/LinkCheckEngine.h"

#include <functional>
#include <string>

namespace veltrane {

struct LinkCheckCommandInput {
    LinkCheckEngine::Source pages;
    std::size_t knownTotal = 0; // rows the list holds when known up front (0: count as read)
    std::size_t checkLimit = std::numeric_limits<std::size_t>::max();
    std::string site;           // the analysed site as given
    ServiceSources sources;     // the data sources, for the history
    PageRankFetcher pageRank;   // the authority figure of a page
    LinkCheckEngine::Fetcher fetch;
    // The run's status once its data sources have said how they did (3 when one failed for
    // some rows), before the run is ended in the history: such a run is no baseline.
    std::function<int(int status)> withSourceFailures;
};

// Runs the checks and writes the table to options.output. Returns the exit status; errors
// are printed to standard error.
int RunLinkCheckCommand(const CliOptions& options, const LinkCheckCommandInput& input, InterruptFlags& interrupt);

} // namespace veltrane
