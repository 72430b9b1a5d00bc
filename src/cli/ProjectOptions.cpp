/*
 * Turns the options of a project's add or edit line into field changes on a Project. Each option
 * is an OptionSpec whose function holds a reference into one working copy, so parsing the line
 * writes that copy directly; lists go through ListEdit, which replaces rather than appends.
 * ApplyProjectOptions runs the whole: it parses args, lays the data-source options over, checks
 * the fields that depend on one another, and only then moves the copy over the caller's project.
 * RankTrackingError is also called by a run, with the search that run will use. ProjectOptionsHelp
 * prints from the same table.
 */
#include "cli/ProjectOptions.h"

#include "cli/CliOptions.h"
#include "cli/ProgramOptions.h"
#include "cli/RankCommand.h"
#include "keywords/Phrases.h"
#include "rank/RankPositions.h"
#include "rank/TrackedDomains.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace veltrane {

namespace {

// A repeatable option's values: the first use on this line replaces the stored list.
struct ListEdit {
    std::vector<std::string>& target;
    // Stays true for the rest of the line. --no-mail empties the list without resetting it, so a
    // later --mail-to appends to the emptied list.
    bool started = false;
    void Add(const std::string& value) {
        // With a and b stored, "--mail-to c --mail-to d" clears at c and appends d, which leaves c
        // and d; a line without the option leaves a and b. Duplicates are kept.
        if (!started) target.clear();
        started = true;
        target.push_back(value);
    }
};

// Makes an option from a function that returns its error text, empty when the value is accepted.
// Options without a value are built with it too: they ignore the string, and AllOptions turns
// takesValue off for them.
OptionSpec Checked(std::string name, std::function<std::string(const std::string&)> apply, HelpItem help) {
    OptionSpec option;
    option.names = {std::move(name)};
    option.takesValue = true;
    option.apply = [apply = std::move(apply)](const std::string& value, std::string& error) { error = apply(value); };
    option.help = std::move(help);
    return option;
}

// Returns the error, or empty with absolute set. On an error absolute keeps what it held.
std::string ReadableFile(const std::string& path, std::string& absolute) {
    std::error_code error;
    if (path.empty()) return "a file name is needed";
    // The error_code overload does not throw: a missing path, a folder and a failed lookup all
    // come out as false and share this message.
    if (!std::filesystem::is_regular_file(path, error)) return "no such file: " + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path;
    // Kept absolute because a later run may start in another directory: "../out/links.csv" given
    // in /data/work becomes /data/out/links.csv. The ".." is resolved on the text alone, so
    // symbolic links are not followed.
    absolute = std::filesystem::absolute(path, error).lexically_normal().string();
    return {};
}

// Copies the phrases themselves into the project, so unlike the link list the file is not needed
// again; absolute serves only the check.
std::string ReadPhrasesFile(const std::string& path, std::vector<std::string>& phrases) {
    std::string absolute;
    if (std::string error = ReadableFile(path, absolute); !error.empty()) return "--phrases: " + error;
    std::ifstream in(path, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    phrases = PhrasesFromText(text);
    // Only empty entries at the end go: a, "", b, "", "" becomes a, "", b, with the gap in the
    // middle kept.
    while (!phrases.empty() && phrases.back().empty())
        phrases.pop_back();
    // The list has been overwritten by now, which costs nothing as it belongs to the working copy
    // and an error discards that.
    if (phrases.empty()) return "--phrases: no keyword phrases in " + path + " (one per line)";
    return {};
}

// The options of what the project checks and how, in the help's order.
std::vector<OptionSpec> CheckOptions(Project& p, ListEdit& competitors, ListEdit& markets, bool& listGiven) {
    // The functions below hold references to p, the ListEdits and listGiven, so all of these must
    // outlive the returned options.
    return {
        Checked("--site", [&p](const std::string& v) -> std::string {
            if (!IsSiteAddress(v)) return "--site needs a site address (http or https, with a host), not: " + v;
            p.site = v;
            return {};
        }, {"--site SITE_URL", "the site the project watches"}),
        Checked("--list", [&p, &listGiven](const std::string& v) {
            // Writes p.linkList directly. From here the file is the link list instead of the
            // index, and listGiven lets ApplySources notice a --links on the same line.
            std::string error = ReadableFile(v, p.linkList);
            if (!error.empty()) return "--list: " + error;
            p.linksFromIndex = false;
            listGiven = true;
            return std::string();
        }, {"--list FILE", "the link list: a backlink export, read again at each run\n"
                           "(--links dataforseo|moz|page instead: the link index's list)"}),
        Checked("--phrases", [&p](const std::string& v) { return ReadPhrasesFile(v, p.phrases); },
                {"--phrases FILE", "the keyword phrases, one per line (kept in the project)"}),
        Flag({"--details"}, p.details, {"--details, --no-details", "the link details (default: on)"}),
        Checked("--no-details", [&p](const std::string&) { p.details = false; return std::string(); }, {}),
        Count("--workers", 1, kMaxWorkers, [&p](long long n) { p.workers = static_cast<int>(n); },
              {"--workers N, --per-host N", "downloads in flight (default 50), on one host (default 2)"}),
        Count("--per-host", 1, kMaxWorkers, [&p](long long n) { p.perHost = static_cast<int>(n); }),
        Checked("--each-page", [&p](const std::string&) { p.sameDomainRule = false; return std::string(); },
                {"--each-page, --same-domain", "check every page, or only the first of each site (default)"}),
        Checked("--same-domain", [&p](const std::string&) { p.sameDomainRule = true; return std::string(); }, {}),
        Checked("--domain", [&p](const std::string& v) {
            // The domain stored is the one TrackedDomain returns, not the text typed. A refused
            // value leaves rankDomain as it was.
            std::string error;
            if (const auto domain = TrackedDomain(v, error)) p.rankDomain = *domain;
            return error.empty() ? error : "--domain: " + error;
        }, {"--domain DOMAIN, --competitor DOMAIN, --market GL:HL[:DEVICE[:LOCATION]], --depth 10|20|30|50|100",
            "rank tracking of the phrases (with --search serpapi|serper): the\n"
            "tracked domain, its competitors and markets (repeatable; default\n"
            "us:en:desktop), how many results deep (default 100); --no-domain: none"}),
        Checked("--no-domain", [&p](const std::string&) { p.rankDomain.clear(); return std::string(); }, {}),
        Checked("--competitor", [&competitors](const std::string& v) {
            std::string error;
            if (const auto domain = TrackedDomain(v, error)) competitors.Add(*domain);
            return error.empty() ? error : "--competitor: " + error;
        }, {}),
        Checked("--market", [&markets](const std::string& v) {
            std::string error;
            // Stored as the parsed market's own text, which RankTrackingError and the rank run
            // read back with ParseMarket.
            if (const auto market = ParseMarket(v, error)) markets.Add(market->Text());
            return error;
        }, {}),
        Checked("--depth", [&p](const std::string& v) {
            // Compared as text, so "010" is refused rather than read as 10. The message and the
            // help spell the depths out and must be changed together with kRankDepths.
            for (int depth : kRankDepths)
                if (v == std::to_string(depth)) {
                    p.depth = depth;
                    return std::string();
                }
            return "--depth must be 10, 20, 30, 50 or 100, not: " + v;
        }, {}),
    };
}

// The options of its schedule, rules and channels.
std::vector<OptionSpec> AlertOptions(Project& p, ListEdit& mailTo) {
    // Holds references to p and mailTo, as CheckOptions does. Each value is checked alone here;
    // whether the channels fit together is for ChannelsError once the line is read.
    return {
        Checked("--every", [&p](const std::string& v) {
            std::string error;
            if (const auto schedule = ParseSchedule(v, error)) p.schedule = *schedule;
            return error;
        }, {"--every Nh|daily@HH:MM|weekly@DAY@HH:MM", "when the project is due (local time)"}),
        Checked("--rule", [&p](const std::string& v) { return ApplyRuleText(p.rules, v, true); },
                {"--rule RULE[=N], --no-rule RULE", "an alert rule on (with its number) or off; a new project has\n"
                                                    "lost, recovered, nofollow, noindex, redirect, rank-drop=3,\n"
                                                    "rank-top=10"}),
        Checked("--no-rule", [&p](const std::string& v) { return ApplyRuleText(p.rules, v, false); }, {}),
        Checked("--mail-to", [&mailTo](const std::string& v) {
            if (!IsMailAddress(v)) return "--mail-to needs a mail address, not: " + v;
            // Goes through the ListEdit, so the first address on the line replaces the stored
            // ones, while --no-mail clears the same list directly.
            mailTo.Add(v);
            return std::string();
        }, {"--mail-to ADDR", "send alerts to ADDR (repeatable; --no-mail: none)"}),
        Checked("--no-mail", [&p](const std::string&) { p.channels.mailTo.clear(); return std::string(); }, {}),
        Checked("--mail-from", [&p](const std::string& v) {
            if (!IsMailAddress(v)) return "--mail-from needs a mail address, not: " + v;
            p.channels.mailFrom = v;
            return std::string();
        }, {"--mail-from ADDR", "the sender of the alert mail"}),
        Checked("--smtp", [&p](const std::string& v) {
            // An empty text from SmtpUrlError is the go-ahead to store; otherwise its message is
            // passed on and the old address stays. The webhook below works the same way.
            std::string error = SmtpUrlError(v);
            if (error.empty()) p.channels.smtpUrl = v;
            return error;
        }, {"--smtp smtp://HOST:PORT|smtps://HOST:PORT", "the mail relay (STARTTLS, or TLS from the start)"}),
        Checked("--smtp-insecure", [&p](const std::string&) { p.channels.smtpInsecure = true; return std::string(); },
                {"--smtp-insecure, --smtp-tls", "allow plain SMTP without STARTTLS, to a loopback relay only;\n"
                                                "--smtp-tls requires TLS again (the default)"}),
        Checked("--smtp-tls", [&p](const std::string&) { p.channels.smtpInsecure = false; return std::string(); }, {}),
        NonEmptyValue({"--smtp-user"}, p.channels.smtpUser, "--smtp-user needs a user name",
                      {"--smtp-user USER", "its user; the password comes from the keyring or\n"
                                           "VELTRANE_SMTP_PASSWORD when mail goes out"}),
        Checked("--webhook", [&p](const std::string& v) {
            std::string error = WebhookUrlError(v);
            if (error.empty()) p.channels.webhookUrl = v;
            return error;
        }, {"--webhook URL", "POST alerts to URL (--no-webhook: none); a signing secret\n"
                             "comes from the keyring or VELTRANE_WEBHOOK_SECRET"}),
        Checked("--no-webhook", [&p](const std::string&) { p.channels.webhookUrl.clear(); return std::string(); }, {}),
        Checked("--webhook-format", [&p](const std::string& v) {
            const auto format = WebhookFormatNamed(v);
            if (!format) return "--webhook-format takes json, slack or discord, not: " + v;
            p.channels.webhookFormat = *format;
            return std::string();
        }, {"--webhook-format json|slack|discord", "the webhook's body (default json)"}),
    };
}

// The periodic report mail.
std::vector<OptionSpec> ReportOptions(Project& p, ListEdit& reportTo) {
    return {
        Checked("--report", [&p](const std::string& v) {
            const auto every = ReportEveryNamed(v);
            // ReportEvery::None is refused even if the name is known, so a report is turned off
            // through --no-report, which also drops its recipients.
            if (!every || *every == ReportEvery::None) return "--report takes monthly or weekly, not: " + v;
            p.report.every = *every;
            return std::string();
        }, {"--report monthly|weekly, --no-report", "mail the last month's or week's PDF report on the first run\n"
                                                   "after it ends (weeks from Monday, local time)"}),
        Checked("--no-report", [&p](const std::string&) {
            // Resets the recipients too: "--no-report --report weekly" ends as weekly with an
            // empty list unless --report-to follows. The list is assigned in place, so the
            // reference in reportTo stays valid.
            p.report = {};
            return std::string();
        }, {}),
        Checked("--report-to", [&reportTo](const std::string& v) {
            if (!IsMailAddress(v)) return "--report-to needs a mail address, not: " + v;
            reportTo.Add(v);
            return std::string();
        }, {"--report-to ADDR", "the report's recipient (repeatable), through --smtp from\n"
                                "--mail-from"}),
    };
}

// Joins the three groups in the order the help prints them.
std::vector<OptionSpec> EditOptions(Project& p, ListEdit& mailTo, ListEdit& competitors, ListEdit& markets,
                                    bool& listGiven, ListEdit& reportTo) {
    std::vector<OptionSpec> options = CheckOptions(p, competitors, markets, listGiven);
    // The loop keeps the returned vector alive until it ends, so its options can be moved out.
    for (OptionSpec& option : AlertOptions(p, mailTo))
        options.push_back(std::move(option));
    for (OptionSpec& option : ReportOptions(p, reportTo))
        options.push_back(std::move(option));
    return options;
}

// The flags that take no value although Checked gives them one.
bool IsPlainFlag(const std::string& name) {
    // A new option without a value that is built with Checked has to be named here, or it keeps
    // takesValue and claims a value. AllOptions looks at an option's first name only.
    static const std::set<std::string> flags = {"--no-details",    "--each-page", "--same-domain",
                                                "--no-mail",       "--no-webhook", "--smtp-insecure",
                                                "--smtp-tls",      "--no-report", "--no-domain"};
    return flags.count(name) > 0;
}

// The table a line is parsed with: the project's own options, then the ones that fill common.
std::vector<OptionSpec> AllOptions(Project& p, ListEdit& mailTo, ListEdit& competitors, ListEdit& markets,
                                   bool& listGiven, ListEdit& reportTo, ProjectCommandOptions& common) {
    std::vector<OptionSpec> options = EditOptions(p, mailTo, competitors, markets, listGiven, reportTo);
    for (OptionSpec& option : options)
        if (IsPlainFlag(option.names.front())) option.takesValue = false;
    // Added here and not in EditOptions, which keeps them out of ProjectOptionsHelp.
    options.push_back(Flag({"--help", "-h"}, common.help));
    options.push_back(Flag({"--quiet", "-q"}, common.quiet));
    options.push_back(NonEmptyValue({"--db"}, common.db, "--db needs a file name or a postgresql:// address"));
    return options;
}

// The data sources the line chose: the project's choices with them over.
std::string ApplySources(Project& p, const std::vector<std::string>& sourceArgs, bool listGiven) {
    // Starts from the project's choices, so a source the line does not name keeps its stored
    // value. The parser writes into this local copy, and an error returns before p is touched.
    ServiceSources sources;
    sources.authority = p.authority;
    sources.search = p.search;
    sources.links = p.links;
    bool linksGiven = false;
    const OptionParser parser(SourceOptions(sources));
    std::string error;
    for (std::size_t i = 0; i < sourceArgs.size(); ++i) {
        // Recognizes both spellings, "--links moz" and "--links=moz".
        linksGiven = linksGiven || sourceArgs[i] == "--links" || sourceArgs[i].starts_with("--links=");
        if (!parser.Take(sourceArgs, i, error) || !error.empty()) return error;
    }
    // The two options arrive in separate lists, so their order on the line is not known here and
    // neither can win as the last one given.
    if (linksGiven && listGiven) return "--list and --links both name the link list: give one";
    p.authority = sources.authority;
    p.search = sources.search;
    p.links = sources.links;
    // Choosing the index drops the stored file, the reverse of what --list does. Without --links
    // on this line the project keeps whichever list it had, even when other sources change.
    if (linksGiven) {
        p.linksFromIndex = true;
        p.linkList.clear();
    }
    return {};
}

} // namespace

// The caller's project changes only if every step passes. common is written while parsing, so it
// may hold values even when an error is returned.
std::string ApplyProjectOptions(Project& project, const std::vector<std::string>& args,
                                const std::vector<std::string>& sourceArgs, ProjectOptionsUse use,
                                ProjectCommandOptions& common) {
    Project edited = project;
    // These refer to vectors inside edited, so they are tied to the copy and not to project.
    ListEdit mailTo{edited.channels.mailTo}, competitors{edited.competitors}, markets{edited.markets};
    ListEdit reportTo{edited.report.to};
    bool listGiven = false;
    std::string error;
    const std::vector<std::string> operands =
        OptionParser(AllOptions(edited, mailTo, competitors, markets, listGiven, reportTo, common))
            .Parse(args, "unknown option for project: ", error);
    // Help also ends here, with an empty error and the project unchanged, so the caller has to
    // look at common.help before it stores anything.
    if (!error.empty() || common.help) return error;
    // NAME is not in args, so whatever is left over is one operand too many.
    if (!operands.empty()) return "project add and edit take one name, then options: " + operands.front();
    // Has to come before the checks below: RankTrackingError judges edited.search, which --search
    // may just have changed.
    if (error = ApplySources(edited, sourceArgs, listGiven); !error.empty()) return error;
    if (use == ProjectOptionsUse::Add && edited.site.empty()) return "a new project needs --site";
    // These look at several fields at once. For CheckValues the stored half is not there yet, and
    // a lone --smtp, say, could be refused for lack of what the stored project already has.
    if (use != ProjectOptionsUse::CheckValues) {
        if (error = ChannelsError(edited.channels); !error.empty()) return error;
        if (error = ReportError(edited); !error.empty()) return error;
        if (error = RankTrackingError(edited, edited.search); !error.empty()) return error;
    }
    // The single write to the caller's project; edited and the lists that refer to it are not used
    // after it.
    project = std::move(edited);
    return {};
}

// search is passed apart from the project because a run's line may override the stored one;
// project.search is not read here.
std::string RankTrackingError(const Project& project, SearchSource search) {
    if (project.rankDomain.empty()) return {};
    if (search == SearchSource::Page)
        return "a project that tracks ranks (--domain) asks a search service: give --search serpapi or --search serper";
    // Reads all the stored markets back and stops at the first that does not parse, naming it in
    // the error.
    std::vector<RankMarket> markets;
    for (const std::string& text : project.markets) {
        std::string error;
        const std::optional<RankMarket> market = ParseMarket(text, error);
        if (!market) return "the project's market " + text + ": " + error;
        markets.push_back(*market);
    }
    // No stored market means one default RankMarket. The rank run does the same, so the search is
    // checked against the markets it will be asked for.
    if (markets.empty()) markets.emplace_back();
    return RankSourceError(markets, search);
}

// Builds the real table over throwaway fields, since the options need something to refer to. No
// option is applied, so their values do not matter.
std::string ProjectOptionsHelp() {
    Project unused;
    std::vector<std::string> a, b, c, d;
    ListEdit mailTo{a}, competitors{b}, markets{c}, reportTo{d};
    bool listGiven = false;
    return OptionParser(EditOptions(unused, mailTo, competitors, markets, listGiven, reportTo)).Help();
}

} // namespace veltrane
