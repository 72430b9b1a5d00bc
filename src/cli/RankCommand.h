#pragma once

// veltrane rank: where a domain and its competitors rank for a list of phrases, in one or
// more markets, to a depth of up to 100 results, with the search page's features, and
// their visibility and share of voice.

#include "cli/CliOptions.h"
#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "rank/RankPositions.h"
#include "rank/RankRun.h"

#include <string>
#include <vector>

namespace veltrane {

// A rank run once its options are read: what `veltrane rank` runs, and what a project's run
// runs with the project's fields.
struct RankRunOptions {
    std::string input; // the phrases file, one a line (- for standard input)
    std::string domain;
    std::vector<std::string> competitors;
    int depth = kDefaultRankDepth;
    std::vector<RankMarket> markets;
    int concurrency = kDefaultRankConcurrency;
    bool dryRun = false;
    std::string summary;
    std::string output = "-";
    OutputFormat format = OutputFormat::Csv;
    bool quiet = false;
    bool escapeFormulas = false;
    std::string db;         // the history (empty: VELTRANE_DB, the saved one or the default file)
    bool noHistory = false; // record nothing, and leave best and previous empty
    std::string project;    // the project the run is recorded for; empty for a run of its own
};

// What makes a rank run's markets and sources unusable: a search that is no API (the search
// page has no markets and ten results), or a device other than desktop with Serper. Empty
// when they are fine.
std::string RankSourceError(const std::vector<RankMarket>& markets, SearchSource search);

// Runs it with the context's sources (their search an API): 0 done, 1 could not run, 3 a
// phrase's pages failed, 130 interrupted.
int RunRankTracking(const RankRunOptions& options, const CommandContext& context, InterruptFlags& interrupt);

class RankCommand final : public Command {
public:
    RankCommand();
    std::string HelpText() const override;
    // args: after "rank". Returns the exit status (0 done, 1 could not run, 2 usage,
    // 3 a phrase's pages failed, 130 interrupted).
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
