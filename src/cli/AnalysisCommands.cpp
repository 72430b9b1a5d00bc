/*
 * Carries the front half that the analysis commands share: Execute parses the arguments for its
 * kind, answers help or a usage error, checks the output places and only then calls the subclass's
 * Run. NeedsBrowser parses the same arguments on its own and starts nothing.
 */
#include "cli/AnalysisCommands.h"

#include "cli/TableOutput.h"

#include <cstdio>

namespace veltrane {

AnalysisCommand::AnalysisCommand(CliCommandKind kind, std::string name, std::string synopsis)
    : Command(std::move(name), std::move(synopsis)), kind_(kind) {}

std::string AnalysisCommand::HelpText() const {
    return RunUsageText(kind_);
}

int AnalysisCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    CliOptions options = ParseRunOptions(kind_, Name(), args);
    if (const auto status = HelpOrUsageError(context.help || options.help, options.error)) return *status;
    // The saved setting can only switch escaping on: once it is saved, leaving the option out does
    // not switch it off for a run.
    options.escapeFormulas = EscapeFormulasWanted(options.escapeFormulas);
    // Every place a run writes is checked before it starts.
    try {
        CheckWritable(options.output);
        if (!options.occurrences.empty()) CheckWritable(options.occurrences);
        if (!options.changes.empty()) CheckWritable(options.changes);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    return Run(options, context, InstallInterruptHandler());
}

KeywordsCommand::KeywordsCommand()
    : AnalysisCommand(CliCommandKind::Keywords, "keywords", "keywords [PHRASES_FILE|-] [options]") {}

bool KeywordsCommand::NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const {
    const CliOptions options = ParseRunOptions(Kind(), Name(), args);
    // Help, a usage error and a dry run answer false whatever the source is, so "keywords
    // --dry-run" does not ask for the browser even when the search source is the page.
    return !options.help && options.error.empty() && !options.dryRun && sources.search == SearchSource::Page;
}

DeepLinkCommand::DeepLinkCommand()
    : AnalysisCommand(CliCommandKind::DeepLink, "deeplink", "deeplink SITE_URL [options]") {}

bool DeepLinkCommand::NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const {
    const CliOptions options = ParseRunOptions(Kind(), Name(), args);
    // The same rule as for keywords, but decided by the link source instead of the search source.
    return !options.help && options.error.empty() && !options.dryRun && sources.links == LinkSource::Page;
}

BacklinksCommand::BacklinksCommand()
    : AnalysisCommand(CliCommandKind::Backlinks, "backlinks", "backlinks EXPORT_FILE [--site SITE_URL] [options]") {}

} // namespace veltrane
