#pragma once

// The arguments of the keyword, deep link and backlink runs, after the service options have
// been taken out by the program's command line: what to read, where to write, how hard to
// work. One table per kind parses them and writes their help.

#include "cli/OptionParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veltrane {

enum class CliCommandKind { Keywords, DeepLink, Backlinks };
enum class OutputFormat { Csv, Json, JsonLines };

inline constexpr int kDefaultWorkers = 50;
inline constexpr int kMaxWorkers = 1000;
inline constexpr int kDefaultPerHost = 2;
inline constexpr std::uint32_t kDefaultPauseMs = 500;

struct CliOptions final {
    CliCommandKind kind = CliCommandKind::Keywords;
    // keywords: the phrases file ("-" or empty: standard input); deeplink: the site;
    // backlinks: the export file.
    std::string input;
    std::string site;        // backlinks --site
    std::string output = "-"; // "-": standard output
    std::string occurrences; // --occurrences FILE: the link-text occurrence table
    OutputFormat format = OutputFormat::Csv;
    int workers = kDefaultWorkers;
    int perHost = kDefaultPerHost;
    bool eachPage = false; // the same-domain rule off
    bool details = false;
    bool quiet = false;
    bool escapeFormulas = false; // --escape-formulas (or the saved setting)
    bool help = false;
    bool dryRun = false; // keywords, deeplink: print the paid requests the run would send
    std::uint32_t pauseMs = kDefaultPauseMs;
    // The run history: where (--db; empty: VELTRANE_DB or the default file), or not at all.
    std::string db;
    bool noHistory = false;
    bool compareLast = false; // a summary against the previous comparable run
    std::string changes;      // --changes FILE: the change rows against it
    bool failOnLost = false;  // exit 4 when a complete run lost a link
    std::string project;      // the project the run is made for (recorded with it)
    std::string error; // non-empty: a usage error (exit 2)
};

// The options of a run of that kind; command: its name; args: its own arguments.
CliOptions ParseRunOptions(CliCommandKind kind, const std::string& command, const std::vector<std::string>& args);
std::string RunUsageText(CliCommandKind kind);

// command: "keywords", "deeplink" or "backlinks", as the registry names them; args: its own
// arguments. Any other command is an error.
CliOptions ParseCliOptions(const std::string& command, const std::vector<std::string>& args);
std::string CliUsageText(const std::string& command);

// -o FILE (--output) and --format csv|json|jsonl, which every command that writes a table
// takes. emptyOutput: the error for an empty file name; empty: an empty name is taken.
std::vector<OptionSpec> TableOptions(std::string& output, OutputFormat& format, const std::string& emptyOutput);

// --escape-formulas, which every command that writes CSV takes.
OptionSpec EscapeFormulasFlag(bool& on);
// Whether a command's CSV escapes formulas: the option, else the setting saved in Settings.
bool EscapeFormulasWanted(bool option);

// An http or https address with a host, or a bare host name with a dot (as the deep link
// window's URL box takes it): no blank, no other scheme.
bool IsSiteAddress(const std::string& text);

} // namespace veltrane
