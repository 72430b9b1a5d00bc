/*
 * Reads and checks the arguments of the keywords, deeplink and backlinks commands, and builds
 * their help text. ParseCliOptions first walks the arguments, storing options and setting the
 * other words aside, then checks combinations and finally the words themselves, because their
 * number and meaning depend on the command. The helpers report through a shared error string, and
 * the walk stops as soon as it is set. HelpOrUsageError turns the outcome into output and an exit
 * status. The service options in the help text are not recognised here; ParseCommandLine takes
 * them out beforehand.
 */
#include "cli/CliOptions.h"

#include "cli/Interrupt.h"
#include "core/ServiceSources.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>

namespace veltrane {

namespace {

// Accepts only text that is a number from start to end: "12x" stops early and gives nothing, as do
// "", "+5" and a value too large for the type. "-5" is read as a number, and the caller's range
// check deals with it.
std::optional<long long> ReadNumber(const std::string& text) {
    long long value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
    return value;
}

// "--name VALUE" or "--name=VALUE"; true when arg is the option (value taken or error set).
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name, std::string& value,
               std::string& error) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return true;
        }
        // The next argument is taken whatever it looks like, which is what lets "-o -" name
        // standard output.
        value = args[++i];
        return true;
    }
    // The length test keeps the "=" form for long names: "--output=x.csv" is split, while
    // "-o=x.csv" does not match "-o".
    if (name.size() > 2 && arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
        arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    // Neither the index nor the value has been touched, so the caller can try the next name on the
    // same argument.
    return false;
}

// Returns true whenever the option was recognised, even with a bad value. The target changes only
// when the number lies in the range, both ends included.
bool TakeCount(const std::vector<std::string>& args, std::size_t& i, std::string_view name, long long lowest,
               long long highest, long long& target, std::string& error) {
    std::string value;
    if (!TakeValue(args, i, name, value, error)) return false;
    if (!error.empty()) return true;
    const auto n = ReadNumber(value);
    if (!n || *n < lowest || *n > highest)
        error = std::string(name) + " takes a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest) + ", not '" + value + "'";
    else
        target = *n;
    return true;
}

bool IsHostChar(unsigned char c) {
    // The colon and brackets let through ports and IPv6 literals such as "[::1]:8080". This looks
    // at single characters only, not at whether the whole makes a valid address.
    return std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
}

} // namespace

bool IsSiteAddress(const std::string& text) {
    // Refuses spaces, control characters and DEL anywhere in the text, not just in the host.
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
    // Without a path, query or fragment the search finds nothing and returns the largest size
    // value, which the minimum turns into the end of the text.
    const std::size_t hostEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    const std::string host = text.substr(hostStart, hostEnd - hostStart);
    if (host.empty() || host.front() == ':' || host.front() == '.') return false;
    for (unsigned char c : host)
        if (!IsHostChar(c)) return false;
    // A bare word is a host only when it has a dot in it ("localhost" excepted).
    return scheme != std::string::npos || host.find('.') != std::string::npos || host.rfind("localhost", 0) == 0;
}

// The returned options can be used only when error is empty and help is not set; otherwise the
// later checks may not have run and input may be unset.
CliOptions ParseCliOptions(const std::string& command, const std::vector<std::string>& args) {
    CliOptions o;
    if (command == "keywords")
        o.kind = CliCommandKind::Keywords;
    else if (command == "deeplink")
        o.kind = CliCommandKind::DeepLink;
    else if (command == "backlinks")
        o.kind = CliCommandKind::Backlinks;
    else {
        o.error = "unknown command: " + command;
        return o;
    }
    // True for both deeplink and backlinks, which share the download options.
    const bool links = o.kind != CliCommandKind::Keywords;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an ordinary word here, not an option. The empty test must come before the
        // look at the first character. After "--", words that start with a dash also count as
        // positional.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
        } else if (arg == "--escape-formulas") {
            o.escapeFormulas = true;
        } else if (o.kind != CliCommandKind::Backlinks && arg == "--dry-run") {
            o.dryRun = true;
        } else if (TakeValue(args, i, "-o", o.output, o.error) || TakeValue(args, i, "--output", o.output, o.error)) {
            // The error is tested first so that "needs a value" is not overwritten by the message
            // for an empty name.
            if (o.error.empty() && o.output.empty()) o.error = "-o needs a file name (or - for standard output)";
        } else if (TakeValue(args, i, "--format", value, o.error)) {
            // Leaves the argument loop, since there is no value to compare.
            if (!o.error.empty()) break;
            if (value == "csv")
                o.format = OutputFormat::Csv;
            else if (value == "json")
                o.format = OutputFormat::Json;
            else if (value == "jsonl")
                o.format = OutputFormat::JsonLines;
            else
                o.error = "--format takes csv, json or jsonl, not '" + value + "'";
        } else if (!links && TakeCount(args, i, "--pause-ms", 0, 3600000, n = o.pauseMs, o.error)) {
            // The call starts n at the current setting and changes it only for a valid number.
            // After "--pause-ms 250" this stores 250; after "--pause-ms abc" it writes the old
            // value back and the error ends the loop. The upper limit of 3600000 fits the 32-bit
            // field.
            o.pauseMs = static_cast<std::uint32_t>(n);
        } else if (links && TakeCount(args, i, "--workers", 1, kMaxWorkers, n = o.workers, o.error)) {
            // The range check keeps the number between 1 and kMaxWorkers. The per-host limit has
            // the same range, and the two are not compared with each other.
            o.workers = static_cast<int>(n);
        } else if (links && TakeCount(args, i, "--per-host", 1, kMaxWorkers, n = o.perHost, o.error)) {
            o.perHost = static_cast<int>(n);
        } else if (links && arg == "--each-page") {
            o.eachPage = true;
        } else if (links && TakeValue(args, i, "--occurrences", o.occurrences, o.error)) {
            if (o.error.empty() && o.occurrences.empty()) o.error = "--occurrences needs a file name";
        } else if (o.kind == CliCommandKind::Backlinks && TakeValue(args, i, "--site", o.site, o.error)) {
            if (o.error.empty() && o.site.empty()) o.error = "--site needs a site address";
        } else if (TakeValue(args, i, "--db", o.db, o.error)) {
            if (o.error.empty() && o.db.empty()) o.error = "--db needs a file name or a postgresql:// address";
        } else if (arg == "--no-history") {
            o.noHistory = true;
        } else if (arg == "--compare-last") {
            o.compareLast = true;
        } else if (TakeValue(args, i, "--changes", o.changes, o.error)) {
            if (o.error.empty() && o.changes.empty()) o.error = "--changes needs a file name (or - for standard output)";
        } else if (links && arg == "--fail-on-lost") {
            o.failOnLost = true;
        } else if (o.kind == CliCommandKind::Backlinks && arg == "--details") {
            o.details = true;
        } else {
            // An option that belongs to another command also ends here, because the branches above
            // test the kind first: "deeplink --pause-ms 5" is reported as unknown.
            o.error = "unknown option for " + command + ": " + arg;
        }
    }
    // Help returns before the words are counted, so "deeplink --help" works without a site
    // address.
    if (!o.error.empty() || o.help) return o;
    // Checked after the loop because the options may come in any order.
    if (o.noHistory && (o.compareLast || !o.changes.empty() || o.failOnLost)) {
        o.error = "--no-history leaves nothing to compare with: drop it, or --compare-last, --changes and "
                  "--fail-on-lost";
        return o;
    }

    switch (o.kind) {
    case CliCommandKind::Keywords:
        if (positional.size() > 1) o.error = "keywords takes one phrases file (or -)";
        else if (!positional.empty()) o.input = positional[0];
        // Covers both a missing file name and an empty one, so input is "-" in either case.
        if (o.input.empty()) o.input = "-";
        break;
    case CliCommandKind::DeepLink:
        if (positional.size() != 1) o.error = "deeplink takes one site address";
        else if (!IsSiteAddress(positional[0])) o.error = "not a site address (http or https, with a host): " + positional[0];
        else o.input = positional[0];
        break;
    case CliCommandKind::Backlinks:
        // The site is checked only when given, since it is optional for this command. The export
        // file's name is taken as it stands, without a look at the file.
        if (positional.size() != 1) o.error = "backlinks takes one export file";
        else if (!o.site.empty() && !IsSiteAddress(o.site)) o.error = "--site needs a site address (http or https, with a host), not: " + o.site;
        else o.input = positional[0];
        break;
    }
    return o;
}

// Puts the text together from shared blocks, so an option described once reads the same for each
// command that has it. Any name other than keywords and deeplink gets the backlinks text.
std::string CliUsageText(const std::string& command) {
    const std::string common = "  -o FILE             write the table to FILE (default, or -: standard output)\n"
                               "  --format csv|json|jsonl\n"
                               "                      CSV as the window exports it (default); JSON: one array of\n"
                               "                      typed objects, one per result; jsonl: one object per line,\n"
                               "                      written as the rows complete\n"
                               "  --escape-formulas   put a ' before CSV cells a spreadsheet would run as\n"
                               "                      formulas (=, +, -, @, TAB, CR at the start)\n"
                               "  -q, --quiet         no progress on standard error\n"
                               "  --search-host, --link-index-host, --pagerank-host HOST[:PORT]\n"
                               "                      the services, as for the windows\n" +
                               SourceOptionsUsage();
    const std::string dryRun = "  --dry-run           print how many requests the run would send to each paid\n"
                               "                      service, then exit\n";
    const std::string links = "  --workers N         downloads in flight, 1 to 1000 (default 50)\n"
                              "  --per-host N        at most N of them on one host (default 2)\n"
                              "  --each-page         check every page (default: only the first page of each site)\n"
                              "  --occurrences FILE  also write the link-text occurrence table (CSV)\n";
    const std::string history =
        "  --db PATH|postgresql://USER@HOST[:PORT]/DBNAME\n"
        "                      the run history (default: VELTRANE_DB, else\n"
        "                      $XDG_DATA_HOME/veltrane/history.sqlite); a server's password comes from\n"
        "                      PGPASSWORD or ~/.pgpass\n"
        "  --no-history        record nothing\n"
        "  --compare-last      print what changed since the previous comparable run (standard error)\n"
        "  --changes FILE      write the change rows against it (CSV, or --format's JSON)\n";
    // Kept apart from the other history options because only the two link commands accept it.
    const std::string linkHistory = "  --fail-on-lost      exit 4 when a complete run lost at least one link\n";
    const std::string status = "\nExit status: 0 done, 1 could not run, 2 usage error, 3 incomplete (a data source\n"
                               "failed for some rows; standard error names it), 4 links lost (with\n"
                               "--fail-on-lost), 130 interrupted (the rows done so far are written).\n";
    if (command == "keywords")
        return "Usage: veltrane keywords [PHRASES_FILE|-] [options]\n"
               "Keyword ranking analysis of the phrases, one per line (an empty line is a phrase too).\n\n" +
               common + dryRun + "  --pause-ms N        pause between phrases (default 500)\n" + history + status;
    if (command == "deeplink")
        return "Usage: veltrane deeplink SITE_URL [options]\n"
               "Deep link analysis: the pages the link index lists as linking to the site, checked.\n\n" +
               common + dryRun + links + history + linkHistory + status;
    return "Usage: veltrane backlinks EXPORT_FILE [--site SITE_URL] [options]\n"
           "Checks every linking page of a backlink export for its link to the site.\n\n" +
           common + links +
           "  --site SITE_URL     the site the links point to (default: the site most target pages\n"
           "                      of the export are on)\n"
           "  --details           add the columns HTTP Status, Final URL, Rel, Robots, Link Type,\n"
           "                      Anchor Text\n" +
           history + linkHistory + status;
}

// An empty result means that the command should go on; otherwise the value is the exit status.
// Help wins over an error: "--help --bogus" prints the usage to standard output and counts as
// done, while an error alone goes to standard error.
std::optional<int> HelpOrUsageError(bool help, const std::string& error, const std::string& usage) {
    if (help) {
        std::fputs(usage.c_str(), stdout);
        return kExitDone;
    }
    if (error.empty()) return std::nullopt;
    std::fprintf(stderr, "veltrane: %s\n\n%s", error.c_str(), usage.c_str());
    return kExitUsage;
}

} // namespace veltrane
