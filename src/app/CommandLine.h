#pragma once

// The program's own line: the three service hosts, the data sources, --help and --version,
// and the command named first (one of the registry's) with its own arguments, or the
// windows' options. The windows and the commands parse the host and source options with the
// same table.

#include "cli/Command.h"
#include "cli/ProgramOptions.h"
#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"

#include <cstddef>
#include <string>
#include <vector>

class QSettings;

namespace veltrane {

struct CommandLine final {
    ServiceHosts hosts;
    ServiceSources sources;
    bool help = false;
    bool version = false;
    // The windows' history: --db PATH|postgresql://... and --no-history, for this run.
    std::string db;
    bool noHistory = false;
    // --ca-file PATH: a CA bundle every TLS connection trusts beside the system's; taken by
    // the parser (net/Trust.h), which makes an unusable file a usage error.
    std::string caFile;
    // Options Qt itself understands (-platform, -style, ...) are passed on untouched.
    std::vector<std::string> passThrough;
    std::string error; // non-empty: print it with the usage and exit 2
    // A headless command named as the first argument; empty: the windows.
    std::string command;
    // The command's own arguments, in order (the service options are taken out above).
    std::vector<std::string> commandArgs;
    // The data-source options among them as given, in order.
    std::vector<std::string> sourceArgs;
};

// The headless commands and the windows' entry (named ""), in the order the usage lists them.
const CommandRegistry& ProgramCommands();

// Whether word names a command.
bool IsCommandName(const std::string& word);

// sourceDefaults: the saved choices, which the options override for this run.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const ServiceHosts& defaults = {},
                             const ServiceSources& sourceDefaults = {});

// The program's line as the commands and the windows both read it: each host and base address
// is the option's, else its variable's (VELTRANE_SEARCH_HOST, VELTRANE_SERPAPI_URL, ...), else
// the saved one, else the default; the source choices the option's, else the saved ones.
CommandLine ParseProgramLine(const std::vector<std::string>& args, QSettings& settings,
                             const EnvironmentLookup& environment = ProcessEnvironment());

// One of the source catalogue's options (--authority, --search, --links and each source's
// base address, such as --moz-url), as "--name value" or "--name=value", at args[index].
// Returns false (index untouched) when args[index] is none of them. Otherwise sets the
// choice, leaves index at the last argument it used, and returns true; error is then
// non-empty, naming the option, when the value is missing or not allowed (exit status 2).
bool ParseSourceOption(const std::vector<std::string>& args, std::size_t& index, ServiceSources& sources,
                       std::string& error);

std::string UsageText();

// Prints a command-line error with the usage; returns the usage error's exit status, 2.
int ReportUsageError(const std::string& error);

// What the line hands its command; program: argv[0].
CommandContext ContextOf(const CommandLine& line, const std::string& program, const std::string& version);

} // namespace veltrane
