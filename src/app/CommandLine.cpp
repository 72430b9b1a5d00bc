/*
 * Turns the argument list into a CommandLine in one pass from left to right. The first word
 * decides between a headless command and the windows, and that choice picks the option table,
 * whose entries write straight into the result. ParseProgramLine first gathers the saved sources
 * and the environment's values as defaults, and ParseCommandLine lays the options over them.
 * Failures travel as text in the error field, and parsing stops at the first one.
 */
#include "app/CommandLine.h"

#include "app/WindowsEntry.h"
#include "cli/OptionParser.h"
#include "cli/ProgramOptions.h"
#include "store/DataServices.h"
#include "net/Trust.h"

#include <cstdio>

namespace veltrane {

namespace {

// The program's own options; the windows' history options only without a command, whose
// own parser reads them.
std::vector<OptionSpec> LineOptions(CommandLine& line) {
    // Each entry is bound to a field of line, so line must stay in place for as long as a parser
    // built from these entries is used.
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, line.help), Flag({"--version"}, line.version)};
    if (line.command.empty()) {
        const std::string needsValue = "--db needs a value (a file or postgresql://USER@HOST[:PORT]/DBNAME)";
        options.push_back(NonEmptyValue({"--db"}, line.db, needsValue));
        options.back().missingValue = needsValue;
        options.push_back(Flag({"--no-history"}, line.noHistory));
    }
    options.push_back(NonEmptyValue({"--ca-file"}, line.caFile, "--ca-file needs a file of PEM certificates"));
    options.back().missingValue = "--ca-file needs a file of PEM certificates";
    for (OptionSpec& option : SourceOptions(line.sources))
        options.push_back(std::move(option));
    for (OptionSpec& option : HostOptions(line.hosts))
        options.push_back(std::move(option));
    return options;
}

// Whether args[index] is one of the data-source options.
bool IsSourceOption(const std::vector<std::string>& args, std::size_t index) {
    // A throwaway target: the main parser has already set the real choices. Take moves only this
    // function's copy of index, so the caller's position stays put.
    ServiceSources scratch;
    std::string error;
    return OptionParser(SourceOptions(scratch)).Take(args, index, error);
}

} // namespace

const CommandRegistry& ProgramCommands() {
    static const CommandRegistry commands = [] {
        CommandRegistry registry = MakeHeadlessCommands();
        registry.Add(std::make_unique<WindowsEntry>());
        return registry;
    }();
    return commands;
}

bool IsCommandName(const std::string& word) {
    // The windows' entry is registered under the empty name, so without the first test an empty
    // argument would count as a command.
    return !word.empty() && ProgramCommands().Find(word);
}

bool ParseSourceOption(const std::vector<std::string>& args, std::size_t& index, ServiceSources& sources,
                       std::string& error) {
    return OptionParser(SourceOptions(sources)).Take(args, index, error);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const ServiceHosts& defaults,
                             const ServiceSources& sourceDefaults) {
    CommandLine result;
    result.hosts = defaults;
    result.sources = sourceDefaults;
    std::size_t first = 1;
    if (args.size() > 1 && IsCommandName(args[1])) {
        result.command = args[1];
        first = 2;
    } else if (args.size() > 1 && !args[1].empty() && args[1][0] != '-') {
        // The windows take no word of their own: a word here is a mistyped command.
        result.error = ProgramCommands().UnknownCommand(args[1]);
        return result;
    }
    // Must follow the choice of command, because LineOptions reads result.command: after a
    // command, --db is not in the table and falls through to commandArgs.
    const OptionParser options(LineOptions(result));
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "--" ends the options: what follows belongs to the command as it stands.
        if (!result.command.empty() && arg == "--") {
            // The "--" itself is copied too, so the command still sees where its options end.
            result.commandArgs.insert(result.commandArgs.end(), args.begin() + static_cast<long>(i), args.end());
            break;
        }
        // Take moves i to the last argument it used, so the start is kept here. With --moz-url X
        // at 3, i becomes 4 and both words go to sourceArgs; with --moz-url=X, i stays 3 and one
        // word goes.
        const std::size_t at = i;
        if (options.Take(args, i, result.error)) {
            if (!result.error.empty()) return result;
            if (IsSourceOption(args, at))
                result.sourceArgs.insert(result.sourceArgs.end(), args.begin() + static_cast<long>(at),
                                         args.begin() + static_cast<long>(i) + 1);
            continue;
        }
        if (!result.command.empty()) {
            result.commandArgs.push_back(arg);
            continue;
        }
        if (arg.rfind("--", 0) == 0) {
            result.error = "unknown option: " + arg;
            return result;
        }
        // Reached only without a command, when the first argument was an option or empty:
        // "veltrane --no-history project" is refused here rather than passing "project" on to Qt.
        if (IsCommandName(arg)) {
            result.error = "put options after the command: veltrane " + arg + " [options]";
            return result;
        }
        // Options Qt itself understands.
        result.passThrough.push_back(arg);
    }
    // Left until the whole line has parsed, so an earlier error returns before the bundle is
    // applied.
    if (!result.caFile.empty()) result.error = UseCaFile(result.caFile);
    return result;
}

CommandLine ParseProgramLine(const std::vector<std::string>& args, QSettings& settings,
                             const EnvironmentLookup& environment) {
    ServiceHosts hosts;
    ServiceSources sources = LoadSavedSources(settings);
    // The order gives the precedence: variables overwrite saved sources, and options later
    // overwrite both. A refused variable ends the parse before the arguments are read, so even
    // --help goes unseen.
    if (std::string error = ApplyServiceVariables(environment, hosts, sources); !error.empty()) {
        CommandLine refused;
        refused.error = std::move(error);
        return refused;
    }
    return ParseCommandLine(args, hosts, sources);
}

std::string UsageText() {
    const CommandRegistry& commands = ProgramCommands();
    // Needs the windows' entry under the empty name. The loop below skips that entry because its
    // synopsis is already the first line.
    std::string text = "Usage: veltrane " + commands.Find("")->Synopsis() + "\n";
    for (const auto& command : commands.Commands())
        if (!command->Name().empty()) text += "       veltrane " + command->Synopsis() + "\n";
    return text + "       veltrane --help | --version\n\n"
           "Keyword ranking and deep link analysis. The three host options name the web search, link index\n"
           "and PageRank services (default: the historical public hosts). Each host and base address\n"
           "option has a variable beneath it, VELTRANE_SEARCH_HOST, VELTRANE_LINK_INDEX_HOST,\n"
           "VELTRANE_PAGERANK_HOST and VELTRANE_NAME_URL for --NAME-url; ./run writes them for\n"
           "veltrane-standin on loopback into build/default/demo.env.\n\n"
           "Source options (they and the variables override the saved settings for this run):\n" +
           SourceOptionsUsage() +
           "\n--ca-file PATH (or VELTRANE_CA_FILE) adds a CA bundle to the system's for every TLS\n"
           "connection: mail relays, webhooks and services.\n"
           "\nWithout a command the windows open; they record their runs in the history (--db PATH or\n"
           "postgresql://USER@HOST[:PORT]/DBNAME for this run, else VELTRANE_DB, the location saved in\n"
           "Settings, or $XDG_DATA_HOME/veltrane/history.sqlite), --no-history records nothing. The\n"
           "commands run headless and write the window's table; 'veltrane COMMAND --help' lists their\n"
           "options.\n\n"
           "Exit status: 0 done, 1 could not run, 2 usage error, 3 incomplete (a data source failed\n"
           "for some rows), 4 links lost since the last run (--fail-on-lost), 130 interrupted.\n";
}

int ReportUsageError(const std::string& error) {
    return PrintUsageError(error, "");
}

// Leaves out the command word and commandArgs, as well as the windows' own db and noHistory.
CommandContext ContextOf(const CommandLine& line, const std::string& program, const std::string& version) {
    CommandContext context;
    context.hosts = line.hosts;
    context.sources = line.sources;
    context.sourceArgs = line.sourceArgs;
    context.help = line.help;
    context.version = line.version;
    context.program = program;
    context.programVersion = version;
    return context;
}

} // namespace veltrane
