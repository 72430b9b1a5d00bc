/*
 * Writes a disavow file from domains and URLs given on the command line, from the rows of a
 * recorded link check, or from both. Parse turns the arguments into DisavowOptions and checks them
 * together, so Execute starts work only on a consistent set. With --status, Execute opens the
 * history, lets ChosenRun pick the run and adds the domains of the matching rows. The text is
 * built whole in memory, new or merged with an existing file, before it is written. Usage errors
 * end with status 2, later failures with status 1 through Fail.
 */
#include "cli/DisavowCommand.h"

#include "cli/CommandServices.h"
#include "cli/Interrupt.h"
#include "cli/OptionParser.h"
#include "core/Disavow.h"
#include "core/RunChanges.h"
#include "core/Text.h"
#include "net/DisavowDomains.h"
#include "store/HistoryStore.h"

#include <QDateTime>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <set>

namespace veltrane {

namespace {

// What the command line asked for; a non-empty error means the line was refused and nothing else
// here may be acted on.
struct DisavowOptions {
    std::string site;
    std::optional<long long> run;
    std::set<LinkStatus> statuses;
    std::vector<std::string> domains;
    std::vector<std::string> urls;
    std::string merge;
    std::string output;
    std::string db;
    bool help = false;
    std::string error;
};

// "Link Not Found", "link-not-found" and "link_not_found" alike.
std::optional<LinkStatus> StatusNamed(const std::string& text) {
    // Applied to both sides of the comparison: " Download_Error " becomes "download error".
    // Trimming comes before the replacement, so a leading dash turns into a space that stays and
    // matches nothing.
    const auto plain = [](std::string_view name) {
        std::string out = LowerAscii(Trim(name));
        for (char& c : out)
            if (c == '-' || c == '_') c = ' ';
        return out;
    };
    // The accepted statuses are listed by hand; a status added to LinkStatus is refused by
    // --status until it is added here.
    for (const LinkStatus status :
         {LinkStatus::OK, LinkStatus::Duplicate, LinkStatus::LinkNotFound, LinkStatus::DownloadError})
        if (plain(LinkStatusText(status)) == plain(text)) return status;
    return std::nullopt;
}

// An option that hands its value to a handler of its own; the handler refuses a value by filling
// the error string.
OptionSpec Repeated(std::string name, std::function<void(const std::string&, std::string&)> apply, HelpItem help) {
    OptionSpec option;
    option.names = {std::move(name)};
    option.takesValue = true;
    option.apply = std::move(apply);
    option.help = std::move(help);
    return option;
}

// The handlers keep references into o, so o must outlive the returned options.
std::vector<OptionSpec> Options(DisavowOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help)};
    options.push_back(NonEmptyValue({"--site"}, o.site, "--site needs a site address", {"--site SITE", "the site"}));
    options.push_back(Repeated("--run", [&o](const std::string& value, std::string& error) {
        long long id = 0;
        // from_chars stops at the first character that is no digit, so "12x" leaves end short of
        // the value's end and is refused. "-5" parses in full and falls to the id <= 0 test; a
        // number too large sets ec.
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), id);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || id <= 0)
            error = "--run takes a run id, not '" + value + "'";
        o.run = id;
    }, {"--run RUN", "the run whose rows --status picks (default: the latest complete run of SITE)"}));
    options.push_back(Repeated("--status", [&o](const std::string& value, std::string& error) {
        const auto status = StatusNamed(value);
        if (!status) error = "--status takes OK, Duplicate, \"Link Not Found\" or \"Download Error\", not '" + value + "'";
        else o.statuses.insert(*status);
    }, {"--status STATUS", "the domains of the run's rows of this status (repeatable)"}));
    options.push_back(Repeated("--domain", [&o](const std::string& value, std::string&) {
        // Only tidied here. Whether the domain may be disavowed depends on the site, and --site
        // may come later on the line, so Parse checks it afterwards.
        o.domains.push_back(LowerAscii(Trim(value)));
    }, {"--domain DOMAIN", "a domain (repeatable)"}));
    options.push_back(Repeated("--url", [&o](const std::string& value, std::string& error) {
        // The scheme is tested on a lowercase copy, while the stored address keeps its case, which
        // can matter in a path.
        const std::string url = Trim(value);
        if (!LowerAscii(url).starts_with("http://") && !LowerAscii(url).starts_with("https://"))
            error = "--url takes an http or https address, not '" + value + "'";
        o.urls.push_back(url);
    }, {"--url URL", "a page (repeatable)"}));
    options.push_back(Value({"--merge"}, o.merge, {"--merge FILE", "keep every line of FILE and add what it lacks"}));
    options.push_back(NonEmptyValue({"-o", "--output"}, o.output, "-o needs a file name", {"-o FILE", "where to write"}));
    options.push_back(Value({"--db"}, o.db, {"--db PATH|postgresql://...", "the history"}));
    return options;
}

DisavowOptions Parse(const std::vector<std::string>& args) {
    DisavowOptions o;
    const std::vector<std::string> operands =
        OptionParser(Options(o), {false, true}).Parse(args, "unknown option for disavow: ", o.error);
    // Leaves before the checks for required options, so that --help alone does not complain of a
    // missing --site.
    if (!o.error.empty() || o.help) return o;
    if (!operands.empty()) o.error = "disavow takes no operand: '" + operands.front() + "'";
    else if (o.site.empty() || SiteTarget(o.site).empty()) o.error = "disavow needs --site SITE";
    else if (o.output.empty()) o.error = "disavow needs -o FILE";
    else if (o.statuses.empty() && o.domains.empty() && o.urls.empty())
        o.error = "nothing to disavow: give --status, --domain or --url";
    else if (o.run && o.statuses.empty()) o.error = "--run picks the rows of --status; give --status too";
    // Runs even after an earlier check failed; the o.error.empty() test keeps the first message
    // from being replaced.
    for (const std::string& domain : o.domains)
        if (const std::string reason = DisavowRefusal(domain, o.site); o.error.empty() && !reason.empty())
            o.error = "cannot disavow " + (domain.empty() ? std::string("an empty domain") : reason);
    return o;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s\n", message.c_str());
    return kExitCannotRun;
}

// The run whose rows --status picks; throws HistoryError when there is none.
RunRecord ChosenRun(HistoryStore& store, const DisavowOptions& o) {
    // Runs are compared by this form of the site, not by the text the user typed.
    const std::string target = SiteTarget(o.site);
    // A run named by id must be a link check of this site, but its state is not tested: an
    // incomplete run can be chosen this way, unlike in the default choice below.
    if (o.run) {
        const std::optional<RunRecord> run = store.Run(*o.run);
        if (!run) throw HistoryError("no run " + std::to_string(*o.run) + " in the history " + store.Location());
        if (!IsLinkRun(run->kind) || run->target != target)
            throw HistoryError("run " + std::to_string(run->id) + " is no link check of " + target);
        return *run;
    }
    // Takes the first complete run in the order the store returns them, so the "latest" promised
    // in the help rests on the store listing the newest first.
    for (const RunRecord& run : store.Runs({true, target, {}}))
        if (run.state == RunState::Complete) return run;
    throw HistoryError("no complete link-check run of " + target + " in the history " + store.Location());
}

} // namespace

DisavowCommand::DisavowCommand()
    : Command("disavow", "disavow --site SITE [--status STATUS]... [--domain D]... [--url URL]... -o FILE") {}

std::string DisavowCommand::HelpText() const {
    // Options needs an object to bind its handlers to; nothing is parsed into it.
    DisavowOptions unused;
    return "Usage: veltrane disavow --site SITE [--run RUN] [--status STATUS]... [--domain DOMAIN]...\n"
           "                        [--url URL]... [--merge FILE] -o FILE\n"
           "A disavow file for the search engine: a header of # lines, the domain:DOMAIN lines sorted,\n"
           "then the URL lines. The site's own domain and names that are no registrable domain are\n"
           "refused. --merge keeps every line and comment of FILE and adds only what it lacks.\n\n" +
           OptionParser(Options(unused)).Help() + "\nExit status: 0 done, 1 could not run, 2 usage error.\n";
}

int DisavowCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    // Held in a variable declared first, so the application object outlives the HistoryStore
    // opened below.
    const auto app = EnsureCoreApplication(context.program);
    const DisavowOptions o = Parse(args);
    if (const auto status = HelpOrUsageError(context.help || o.help, o.error)) return *status;
    DisavowEntries entries{o.domains, o.urls};
    // Stays as it is when only --domain and --url are given, and then appears in the file's
    // header.
    std::string from = "no run";
    try {
        // The history is opened only for --status, so listed domains and URLs work without one.
        if (!o.statuses.empty()) {
            const std::string location = HistoryLocation(o.db);
            // A PostgreSQL location is no path on disk, so only file locations are tested for
            // existence.
            if (!IsPostgresLocation(location) && !std::filesystem::exists(location))
                return Fail("no history at " + location);
            HistoryStore store(location, HistoryAccess::Read);
            const RunRecord run = ChosenRun(store, o);
            from = "run " + std::to_string(run.id) + " of " + run.started;
            std::vector<std::string> pages;
            // Rows the run did not check are passed over, whatever status they hold.
            for (const CheckedLink& row : store.LinkRows(run.id))
                if (row.checked && o.statuses.contains(row.status)) pages.push_back(row.url);
            const DisavowChoice choice = DomainsToDisavow(pages, o.site);
            // A refused domain from the rows is reported and left out while the command goes on;
            // one given by --domain is a usage error in Parse.
            for (const std::string& reason : choice.refused)
                std::fprintf(stderr, "veltrane: left out: %s\n", reason.c_str());
            entries.domains.insert(entries.domains.end(), choice.domains.begin(), choice.domains.end());
        }
        // The date is in UTC, so near midnight it can differ from the local one.
        const std::string today = QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd").toStdString();
        const std::string target = SiteTarget(o.site);
        std::string text;
        if (!o.merge.empty()) {
            const std::optional<std::string> existing = ReadDisavowFile(o.merge);
            // A missing merge file stops the command before anything is written.
            if (!existing) return Fail("no file " + o.merge + " to merge into");
            text = MergeDisavow(*existing, "Added " + today + " by veltrane for " + target + " from " + from, entries);
        } else {
            text = DisavowText({"Disavow file for " + target, "Written " + today + " by veltrane from " + from},
                               entries);
        }
        // The merge file has been read into memory by now, so -o may name the same file.
        WriteDisavowFile(o.output, text);
        // Counted from the finished text, not from entries, so domains kept from the merged file
        // are included.
        std::fprintf(stderr, "veltrane: %s: %zu domains\n", o.output.c_str(), DisavowedDomains(text).size());
    } catch (const HistoryError& e) {
        return Fail(e.what());
    } catch (const std::runtime_error& e) {
        // Also covers std::filesystem::exists, whose filesystem_error is a runtime_error.
        return Fail(e.what());
    }
    return kExitDone;
}

} // namespace veltrane
