/*
 * Builds one option table per kind of run, with entries bound to the fields of a CliOptions, and
 * uses that table both to parse arguments and to print help, so the two stay in step.
 * ParseRunOptions lets the parser fill the fields, then checks combinations of options and last
 * the operands. A usage error is not printed here but left in the error field for the caller. The
 * table and escaping options are built by functions of their own so that other commands can offer
 * them too.
 */
#include "cli/CliOptions.h"

#include "cli/AnalysisCommands.h"
#include "cli/Command.h"
#include "cli/ProgramOptions.h"
#include "store/DataServices.h"

#include <QSettings>

#include <algorithm>
#include <cctype>

namespace veltrane {

namespace {

// Brackets and the colon admit IPv6 literals and ports, as in [::1]:8080. Only the characters are
// checked, not their arrangement. The parameter is unsigned because isalnum is undefined for
// negative values.
bool IsHostChar(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
}

} // namespace

bool IsSiteAddress(const std::string& text) {
    // A space, control character or DEL anywhere refuses the whole text, path and query included.
    // Bytes above 127 pass this test, so a path may hold UTF-8.
    for (unsigned char c : text)
        if (c <= 32 || c == 127) return false;
    std::size_t hostStart = 0;
    const std::size_t scheme = text.find("://");
    if (scheme != std::string::npos) {
        std::string name = text.substr(0, scheme);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "http" && name != "https") return false;
        hostStart = scheme + 3;
    }
    // With no path, query or fragment the search gives npos, which min turns into the end of the
    // text.
    const std::size_t hostEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    const std::string host = text.substr(hostStart, hostEnd - hostStart);
    if (host.empty() || host.front() == ':' || host.front() == '.') return false;
    for (unsigned char c : host)
        if (!IsHostChar(c)) return false;
    // A bare word is a host only when it has a dot in it ("localhost" excepted).
    return scheme != std::string::npos || host.find('.') != std::string::npos || host.rfind("localhost", 0) == 0;
}

// The format entry writes through a reference, so the caller's variable must outlive the returned
// list. A value that is not known sets the error and leaves format as it was.
std::vector<OptionSpec> TableOptions(std::string& output, OutputFormat& format, const std::string& emptyOutput) {
    OptionSpec file = emptyOutput.empty() ? Value({"-o", "--output"}, output)
                                          : NonEmptyValue({"-o", "--output"}, output, emptyOutput);
    file.help = {"-o FILE", "write the table to FILE (default, or -: standard output)"};
    OptionSpec formats;
    formats.names = {"--format"};
    formats.takesValue = true;
    formats.apply = [&format](const std::string& value, std::string& error) {
        if (value == "csv")
            format = OutputFormat::Csv;
        else if (value == "json")
            format = OutputFormat::Json;
        else if (value == "jsonl")
            format = OutputFormat::JsonLines;
        else
            error = "--format takes csv, json or jsonl, not '" + value + "'";
    };
    formats.help = {"--format csv|json|jsonl", ""};
    return {std::move(file), std::move(formats)};
}

OptionSpec EscapeFormulasFlag(bool& on) {
    return Flag({"--escape-formulas"}, on,
                {"--escape-formulas", "put a ' before CSV cells a spreadsheet would run as\n"
                                      "formulas (=, +, -, @, TAB, CR at the start)"});
}

bool EscapeFormulasWanted(bool option) {
    // The saved settings are opened only when the option is off, since || stops at the first true
    // operand.
    return option || SavedEscapeFormulas(*ProgramSettings());
}

namespace {

// Takes the list by value so that a temporary's entries can be moved along instead of copied.
void Append(std::vector<OptionSpec>& to, std::vector<OptionSpec> options) {
    for (OptionSpec& option : options)
        to.push_back(std::move(option));
}

// What to read and write, as every run takes it.
std::vector<OptionSpec> CommonOptions(CliOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help)};
    Append(options, TableOptions(o.output, o.format, "-o needs a file name (or - for standard output)"));
    // TableOptions leaves the description of --format empty and returns that entry last, so back()
    // is the one to fill in. An entry added after it there would receive this text instead.
    options.back().help.description = "CSV as the window exports it (default); JSON: one array of\n"
                                      "typed objects, one per result; jsonl: one object per line,\n"
                                      "written as the rows complete";
    options.push_back(EscapeFormulasFlag(o.escapeFormulas));
    options.push_back(Flag({"--quiet", "-q"}, o.quiet, {"-q, --quiet", "no progress on standard error"}));
    Append(options, ProgramOptionsHelp());
    return options;
}

// How hard a link check works.
std::vector<OptionSpec> LinkCheckOptions(CliOptions& o) {
    // The counts arrive as long long; the range given to Count, 1 to 1000, fits an int, so the
    // casts lose nothing within it.
    return {Count("--workers", 1, kMaxWorkers, [&o](long long n) { o.workers = static_cast<int>(n); },
                  {"--workers N", "downloads in flight, 1 to 1000 (default 50)"}),
            Count("--per-host", 1, kMaxWorkers, [&o](long long n) { o.perHost = static_cast<int>(n); },
                  {"--per-host N", "at most N of them on one host (default 2)"}),
            Flag({"--each-page"}, o.eachPage,
                 {"--each-page", "check every page (default: only the first page of each site)"}),
            NonEmptyValue({"--occurrences"}, o.occurrences, "--occurrences needs a file name",
                          {"--occurrences FILE", "also write the link-text occurrence table (CSV)"})};
}

std::vector<OptionSpec> HistoryOptions(CliOptions& o) {
    return {NonEmptyValue({"--db"}, o.db, "--db needs a file name or a postgresql:// address",
                          {"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME",
                           "the run history (default: VELTRANE_DB, else the location saved\n"
                           "in Settings, else $XDG_DATA_HOME/veltrane/history.sqlite); a server's\n"
                           "password comes from PGPASSWORD or ~/.pgpass"}),
            Flag({"--no-history"}, o.noHistory, {"--no-history", "record nothing"}),
            Flag({"--compare-last"}, o.compareLast,
                 {"--compare-last", "print what changed since the last complete run (standard error)"}),
            NonEmptyValue({"--changes"}, o.changes, "--changes needs a file name (or - for standard output)",
                          {"--changes FILE", "write the change rows against it (CSV, or --format's JSON)"})};
}

// Every option of the kind, in the order its help lists them.
std::vector<OptionSpec> RunOptions(CliCommandKind kind, CliOptions& o) {
    // Deep link and backlink runs both check pages for links, so they share the link options; a
    // keywords run is offered none of them, and its parser does not know their names.
    const bool links = kind != CliCommandKind::Keywords;
    std::vector<OptionSpec> options = CommonOptions(o);
    if (kind != CliCommandKind::Backlinks)
        options.push_back(Flag({"--dry-run"}, o.dryRun,
                               {"--dry-run", "print how many requests the run would send to each paid\n"
                                             "service, then exit"}));
    // The upper bound of 3600000 ms is one hour and fits the 32-bit field; 0 is accepted and means
    // no pause.
    if (kind == CliCommandKind::Keywords)
        options.push_back(Count("--pause-ms", 0, 3600000, [&o](long long n) { o.pauseMs = static_cast<std::uint32_t>(n); },
                                {"--pause-ms N", "pause between phrases (default 500)"}));
    if (links) Append(options, LinkCheckOptions(o));
    if (kind == CliCommandKind::Backlinks) {
        options.push_back(NonEmptyValue({"--site"}, o.site, "--site needs a site address",
                                        {"--site SITE_URL", "the site the links point to (default: the site most "
                                                            "target pages\nof the export are on)"}));
    }
    if (links)
        options.push_back(Flag({"--details"}, o.details,
                               {"--details", "add the columns HTTP Status, Final URL, Rel, Robots, Link Type,\n"
                                             "Anchor Text"}));
    Append(options, HistoryOptions(o));
    if (links)
        options.push_back(Flag({"--fail-on-lost"}, o.failOnLost,
                               {"--fail-on-lost", "exit 4 when a complete run lost at least one link"}));
    return options;
}

// The operands of the kind: what to read.
void TakeOperands(CliOptions& o, const std::vector<std::string>& operands) {
    // Runs after the options are parsed, so o.site already holds the value of --site wherever it
    // stood on the line. Each case tests the number of operands before it reads operands[0].
    switch (o.kind) {
    case CliCommandKind::Keywords:
        if (operands.size() > 1) o.error = "keywords takes one phrases file (or -)";
        else if (!operands.empty()) o.input = operands[0];
        // No operand and an empty one both mean standard input. After the error for too many
        // operands the input becomes "-" as well, so error has to be tested before input is used.
        if (o.input.empty()) o.input = "-";
        break;
    case CliCommandKind::DeepLink:
        // The address is checked only when exactly one operand is there, so a wrong count is
        // reported as such and not as a bad address.
        if (operands.size() != 1) o.error = "deeplink takes one site address";
        else if (!IsSiteAddress(operands[0])) o.error = "not a site address (http or https, with a host): " + operands[0];
        else o.input = operands[0];
        break;
    case CliCommandKind::Backlinks:
        // An empty site is no error here, because --site is optional; one that was given must pass
        // the same address check as the deep link operand.
        if (operands.size() != 1) o.error = "backlinks takes one export file";
        else if (!o.site.empty() && !IsSiteAddress(o.site)) o.error = "--site needs a site address (http or https, with a host), not: " + o.site;
        else o.input = operands[0];
        break;
    }
}

} // namespace

// The table holds references into o, and Parse writes through them while it returns the operands,
// so o has to stay in place until parsing is over.
CliOptions ParseRunOptions(CliCommandKind kind, const std::string& command, const std::vector<std::string>& args) {
    CliOptions o;
    o.kind = kind;
    const std::vector<std::string> operands =
        OptionParser(RunOptions(kind, o)).Parse(args, "unknown option for " + command + ": ", o.error);
    // Help returns before the operands are looked at, so "deeplink --help" does not complain about
    // a missing address. Returning on an error keeps the parser's message from being replaced by a
    // later one.
    if (!o.error.empty() || o.help) return o;
    // Tested after the whole line is parsed, so the order of the options does not matter. Giving
    // --db together with --no-history is not refused.
    if (o.noHistory && (o.compareLast || !o.changes.empty() || o.failOnLost)) {
        o.error = "--no-history leaves nothing to compare with: drop it, or --compare-last, --changes and "
                  "--fail-on-lost";
        return o;
    }
    TakeOperands(o, operands);
    return o;
}

std::string RunUsageText(CliCommandKind kind) {
    // The table needs an object to bind to even when it only serves the help text; the values in
    // this one are dropped.
    CliOptions unused;
    std::string header;
    // There is no default case: a new kind without a case of its own would get its options printed
    // under an empty header.
    switch (kind) {
    case CliCommandKind::Keywords:
        header = "Usage: veltrane keywords [PHRASES_FILE|-] [options]\n"
                 "Keyword ranking analysis of the phrases, one per line (an empty line is a phrase too).\n\n";
        break;
    case CliCommandKind::DeepLink:
        header = "Usage: veltrane deeplink SITE_URL [options]\n"
                 "Deep link analysis: the pages the link index lists as linking to the site, checked.\n\n";
        break;
    case CliCommandKind::Backlinks:
        header = "Usage: veltrane backlinks EXPORT_FILE [--site SITE_URL] [options]\n"
                 "Checks every linking page of a backlink export for its link to the site.\n\n";
        break;
    }
    return header + OptionParser(RunOptions(kind, unused)).Help() +
           "\nExit status: 0 done, 1 could not run (or, asked to compare, could not), 2 usage\n"
           "error, 3 incomplete (a data source failed for some rows; standard error names it),\n"
           "4 links lost (with --fail-on-lost), 130 interrupted (the rows done so far are\n"
           "written).\n";
}

CliOptions ParseCliOptions(const std::string& command, const std::vector<std::string>& args) {
    const CommandRegistry commands = MakeHeadlessCommands();
    // The cast picks out the analysis commands. A registered command of another sort gives null,
    // and so does a null pointer from Find, so both end in the same "unknown command" error.
    if (const auto* run = dynamic_cast<const AnalysisCommand*>(commands.Find(command)))
        return ParseRunOptions(run->Kind(), command, args);
    CliOptions o;
    o.error = "unknown command: " + command;
    return o;
}

std::string CliUsageText(const std::string& command) {
    const CommandRegistry commands = MakeHeadlessCommands();
    const Command* found = commands.Find(command);
    // Works for the other registered commands too, not just the analyses; a name that is not found
    // gives an empty text instead of an error.
    return found ? found->HelpText() : std::string();
}

} // namespace veltrane
