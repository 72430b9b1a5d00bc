#pragma once

// The arguments of the headless commands, after the service options have been taken out
// by the program's command line: what to read, where to write, how hard to work.

#include <cstdint>
#include <optional>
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
    std::string error; // non-empty: a usage error (exit 2)
};

// command: "keywords", "deeplink" or "backlinks"; args: its own arguments.
CliOptions ParseCliOptions(const std::string& command, const std::vector<std::string>& args);

std::string CliUsageText(const std::string& command);

// --help: the usage on standard output, exit status 0; an option error: the error and the
// usage on standard error, exit status 2; nothing when the command may run.
std::optional<int> HelpOrUsageError(bool help, const std::string& error, const std::string& usage);

// An http or https address with a host, or a bare host name with a dot (as the deep link
// window's URL box takes it): no blank, no other scheme.
bool IsSiteAddress(const std::string& text);

} // namespace veltrane
