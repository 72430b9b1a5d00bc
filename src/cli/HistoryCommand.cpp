/*
 * Parses the history command line, opens the store of recorded runs and lists, shows, compares,
 * profiles or prunes them. Execute drives it all: Parse fills a HistoryOptions and checks that the
 * run ids and options fit the action, then the store is opened and one function per action writes
 * its result. Those functions index runs and dereference keep or olderThan without checking again,
 * so they depend on Parse having accepted the options first. Tables go through TableOutput, while
 * errors, warnings and questions go to standard error. Failures thrown as HistoryError or
 * OutputError end up in Execute as exit status 1.
 */
#include "cli/HistoryCommand.h"

#include "cli/CliOptions.h"
#include "cli/CommandServices.h"
#include "cli/HistoryProfile.h"
#include "cli/Interrupt.h"
#include "cli/RankRuns.h"
#include "rank/RankHistory.h"
#include "cli/TableOutput.h"
#include "core/JsonText.h"
#include "core/RunChanges.h"
#include "net/RegistrableDomain.h"
#include "store/HistorySeries.h"
#include "store/HistoryStore.h"

#include "core/Text.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <utility>

namespace veltrane {

namespace {

// One parsed command line. The option specs write into these fields by reference, and Parse adds
// the action and run ids afterwards. When error is set or help was asked, the remaining fields may
// be unfilled, so Execute settles both before it reads anything else.
struct HistoryOptions {
    std::string action; // list, show, changes, domains, velocity, prune
    std::vector<long long> runs;
    std::string db;
    std::string output = "-";
    OutputFormat format = OutputFormat::Csv;
    std::optional<bool> links;    // --kind keywords|links
    std::optional<RunKind> kind; // --kind deeplink|backlinks, as the list names them
    std::string site;
    // Optional because 0 is a real request for both limits: an absent value has to stay distinct
    // from --keep 0 and --older-than 0.
    std::optional<long long> keep;
    std::optional<long long> olderThan;
    bool dryRun = false; // prune: say what would go
    bool all = false;    // prune --keep 0: every run, meant
    bool yes = false;    // prune: no question on a terminal
    bool escapeFormulas = false; // --escape-formulas (or the saved setting)
    bool help = false;
    std::string error;
};

// Accepts a whole non-negative decimal number and nothing else. "12" gives 12; "12x" fails because
// the parse stops before the end, "-3" because it is negative, and a number too large for long
// long through ec.
std::optional<long long> Number(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// A number of runs or days up to most, refused with what it should have been.
OptionSpec NumberOption(std::string name, std::optional<long long>& target, std::string takes,
                        long long most = std::numeric_limits<long long>::max()) {
    OptionSpec option;
    option.names = {std::move(name)};
    option.takesValue = true;
    // The target is captured by reference, so the options object must outlive the spec, while the
    // wording is moved in and owned by the lambda. An out-of-range number stays in the target; it
    // is the error text that stops the command.
    option.apply = [&target, takes = std::move(takes), most](const std::string& value, std::string& error) {
        target = Number(value);
        if (!target || *target > most) error = takes + ", not '" + value + "'";
    };
    return option;
}

// Builds the specs that both Parse and HelpText use, so the accepted options and the printed help
// come from one list. The specs keep references into o, which has to outlive the parser made from
// them.
std::vector<OptionSpec> Options(HistoryOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help)};
    options.push_back(Value({"--db"}, o.db,
                            {"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME",
                             "the history (default: VELTRANE_DB, else\n$XDG_DATA_HOME/veltrane/history.sqlite)"}));
    for (OptionSpec& option : TableOptions(o.output, o.format, ""))
        options.push_back(std::move(option));
    options.push_back(EscapeFormulasFlag(o.escapeFormulas));
    OptionSpec kind;
    kind.names = {"--kind"};
    kind.takesValue = true;
    // The value sets up to two filters that List applies in turn. "links" and "keywords" set only
    // the links flag, to true and false; "rank" sets only kind; "deeplink" and "backlinks" set
    // both, so links narrows the store's query and kind then picks one sort of link run out of it.
    kind.apply = [&o](const std::string& value, std::string& error) {
        if (value == "links") {
            o.links = true;
        } else if (const auto kind = RunKindFromName(value)) {
            if (*kind != RunKind::Rank) o.links = IsLinkRun(*kind);
            if (*kind != RunKind::Keywords) o.kind = kind;
        } else {
            error = "--kind takes keywords, deeplink, backlinks, links or rank, not '" + value + "'";
        }
    };
    options.push_back(std::move(kind));
    OptionSpec site = Value({"--site"}, o.site);
    // Replaces the apply that Value supplied, so that a text SiteTarget can make nothing of is
    // refused as a usage error. The site is kept as typed; the normalized form is only tested here
    // and is computed again where a message needs it.
    site.apply = [&o](const std::string& value, std::string& error) {
        o.site = value;
        if (SiteTarget(o.site).empty()) error = "--site needs a site address";
    };
    options.push_back(std::move(site));
    options.push_back(NumberOption("--keep", o.keep, "--keep takes a whole number"));
    options.push_back(NumberOption("--older-than", o.olderThan,
                                   "--older-than takes a number of days from 0 to " + std::to_string(kMaxPruneDays),
                                   kMaxPruneDays));
    options.push_back(Flag({"--dry-run"}, o.dryRun, {"--dry-run", "prune: print the runs it would remove, and remove none"}));
    options.push_back(Flag({"--all"}, o.all, {"--all", "prune --keep 0: yes, every run"}));
    options.push_back(Flag({"--yes", "-y"}, o.yes, {"-y, --yes", "prune: ask nothing, even on a terminal"}));
    return options;
}

// Runs in three steps: options, then the action, then the run ids, with the first error ending the
// parse. Asking for help also returns early, so "history --help" isn't refused for its missing
// action.
HistoryOptions Parse(const std::vector<std::string>& args) {
    HistoryOptions o;
    // "--" is no end of the options here: history takes no operand that starts with '-'.
    const std::vector<std::string> positional =
        OptionParser(Options(o), {false, true}).Parse(args, "unknown option for history: ", o.error);
    if (!o.error.empty() || o.help) return o;
    if (positional.empty()) {
        o.error = "history needs one of list, show, changes, domains, velocity, prune";
        return o;
    }
    o.action = positional[0];
    for (std::size_t i = 1; i < positional.size(); ++i) {
        const auto id = Number(positional[i]);
        if (!id) {
            o.error = "not a run id: '" + positional[i] + "'";
            return o;
        }
        o.runs.push_back(*id);
    }
    // Checks per action how many ids came and which options clash with them. Later code relies on
    // this: show and changes index runs directly, and prune dereferences whichever limit was
    // given. A new action needs its own branch here as well as in Execute.
    const std::size_t ids = o.runs.size();
    if (o.action == "list") {
        if (ids != 0) o.error = "history list takes no run id";
    } else if (o.action == "show") {
        if (ids != 1) o.error = "history show takes one run id";
    } else if (o.action == "changes") {
        // Two ids already name the runs to compare, so a site beside them is refused rather than
        // ignored. A single id is refused too, since nothing says what to compare it with.
        if (ids != 0 && ids != 2) o.error = "history changes takes two run ids (OLD NEW), or none";
        else if (ids == 2 && !o.site.empty()) o.error = "history changes takes --site only without run ids";
    } else if (o.action == "domains") {
        if (ids > 1) o.error = "history domains takes one run id, or none";
        else if (ids == 1 && !o.site.empty()) o.error = "history domains takes --site only without a run id";
    } else if (o.action == "velocity") {
        if (ids != 0) o.error = "history velocity takes no run id";
        else if (o.site.empty()) o.error = "history velocity needs --site SITE";
    } else if (o.action == "prune") {
        // Equal has_value results mean both limits or neither were given, and either case is
        // refused. In the next test an absent keep does not equal 0, so --older-than passes
        // without --all.
        if (ids != 0 || o.keep.has_value() == o.olderThan.has_value())
            o.error = "history prune takes --keep N or --older-than DAYS";
        else if (o.keep == 0 && !o.all)
            o.error = "history prune --keep 0 removes every run; add --all to mean that";
    } else {
        o.error = "unknown history command: " + o.action + " (list, show, changes, domains, velocity, prune)";
    }
    return o;
}

// An empty text becomes the JSON value null instead of an empty string. List uses it for the
// finish time, which is then written as "finished":null when the run has none recorded.
std::string JsonText(const std::string& text) {
    return text.empty() ? std::string("null") : JsonString(text);
}

// The site and the links flag are applied by the store; kind is checked here, run by run. The
// order of the rows is the order in which the store returns them.
void List(HistoryStore& store, const HistoryOptions& o) {
    TableOutput output(o.output, o.format, RunListTitles(), o.escapeFormulas);
    for (const RunRecord& run : store.Runs({o.links, o.site, {}})) {
        if (o.kind && run.kind != *o.kind) continue;
        const std::vector<std::string> cells = RunListCells(run);
        // The JSON object borrows from the table cells by position: 0 is the id, 1 the kind, 5 the
        // row count and 6 the state. Cells 0 and 5 go in unquoted and so must be valid JSON
        // numbers. Reordering the columns of RunListCells would mislabel these fields without a
        // compile error.
        output.WriteRow(cells, "{\"id\":" + cells[0] + ",\"kind\":" + JsonString(cells[1]) +
                                   ",\"started\":" + JsonString(run.started) + ",\"finished\":" + JsonText(run.finished) +
                                   ",\"target\":" + JsonString(run.target) + ",\"rows\":" + cells[5] +
                                   ",\"state\":" + JsonString(cells[6]) + "}");
    }
    output.Finish();
}

// The bytes the run's command wrote.
void Show(HistoryStore& store, const RunRecord& run, const HistoryOptions& o) {
    if (run.kind == RunKind::Rank) {
        TableOutput output(o.output, o.format, RankTableTitles(), o.escapeFormulas);
        WriteRankRun(store, run, output);
        return;
    }
    // The run's details go to the titles, the cells and the JSON alike. The three must get the
    // same value, or the headings would no longer match the columns below them.
    if (IsLinkRun(run.kind)) {
        TableOutput output(o.output, o.format, LinkCheckTitles(run.details), o.escapeFormulas);
        for (const CheckedLink& row : store.LinkRows(run.id))
            output.WriteRow(LinkCheckCells(row, run.details), LinkCheckJson(row, run.details));
        output.Finish();
        return;
    }
    TableOutput output(o.output, o.format, KeywordTableTitles(), o.escapeFormulas);
    // A grid row as wide as the title row comes before the phrases. It has no JSON form, hence the
    // empty second argument, which is also passed below for a phrase row that carries no result.
    output.WriteRow(GridRow(KeywordTableTitles().size()), "");
    for (const KeywordTableRow& row : KeywordTableRows(store.Phrases(run.id)))
        output.WriteRow(row.cells, row.result ? KeywordResultJson(*row.result) : std::string());
    output.Finish();
}

// Picks the comparison from the newer run's kind alone, so the caller must already have made sure
// that the two runs compare and that before is the older one.
void Changes(HistoryStore& store, const RunRecord& before, const RunRecord& now, const HistoryOptions& o) {
    if (now.kind == RunKind::Rank) {
        TableOutput output(o.output, o.format, RankChangeTitles(), o.escapeFormulas);
        WriteRankChanges(store, before, now, output);
        return;
    }
    // Each side is passed with its own run's details, since the two runs may have been recorded
    // with different ones. The domain lookup lets LinkChanges report domains as well as single
    // links.
    if (IsLinkRun(now.kind)) {
        const std::vector<CheckedLink> oldRows = store.LinkRows(before.id);
        const std::vector<CheckedLink> newRows = store.LinkRows(now.id);
        TableOutput output(o.output, o.format, LinkChangeTitles(), o.escapeFormulas);
        for (const LinkChange& change :
             LinkChanges({oldRows, before.details}, {newRows, now.details}, CachedReferringDomainOf()))
            output.WriteRow(LinkChangeCells(change), LinkChangeJson(change));
        output.Finish();
        return;
    }
    TableOutput output(o.output, o.format, KeywordChangeTitles(), o.escapeFormulas);
    for (const KeywordChange& change : KeywordChanges(store.Phrases(before.id), store.Phrases(now.id)))
        output.WriteRow(KeywordChangeCells(change), KeywordChangeJson(change));
    output.Finish();
}

// Prints the message to standard error, keeping it out of a table on standard output, and returns
// the exit status so that callers can write "return Fail(...)".
int Fail(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s\n", message.c_str());
    return kExitCannotRun;
}

// Settles which two runs to compare, from the ids given or from the latest complete link check,
// and leaves the table to Changes. Both runs are set by the time the branches join, because every
// path that lacks one returns first.
int RunChanges(HistoryStore& store, const HistoryOptions& o) {
    std::optional<RunRecord> before;
    std::optional<RunRecord> now;
    if (o.runs.size() == 2) {
        before = store.Run(o.runs[0]);
        now = store.Run(o.runs[1]);
        // With both runs unknown the message names the first id; with only the second unknown, it
        // names that one.
        if (!before || !now)
            return Fail("no run " + std::to_string(before ? o.runs[1] : o.runs[0]) + " in the history " +
                        store.Location());
        // Link checks compare with each other whichever their kind; keyword and rank runs with their own.
        if (IsLinkRun(before->kind) != IsLinkRun(now->kind) ||
            (!IsLinkRun(now->kind) && before->kind != now->kind))
            return Fail("run " + std::to_string(before->id) + " is a " + std::string(RunKindName(before->kind)) +
                        " run and run " + std::to_string(now->id) + " a " + std::string(RunKindName(now->kind)) +
                        " run; only runs of the same kind compare");
        // The changes always run forward in time (ids grow with it), as the History window's do.
        if (now->id < before->id) {
            // "changes 9 4" becomes before = 4 and now = 9, with a note to the user. The swap has
            // to come ahead of the caveat and the comparison, since both take the older run first;
            // otherwise gains would be reported as losses.
            std::swap(before, now);
            std::fprintf(stderr, "veltrane: run %lld is the older: comparing run %lld to run %lld\n", before->id,
                         before->id, now->id);
        }
        if (const std::string caveat = ComparisonCaveat(*before, *now); !caveat.empty())
            std::fprintf(stderr, "veltrane: warning: %s\n", caveat.c_str());
    } else {
        // The runs come newest first, so the first complete one is the latest. It is copied into
        // now, because the list it comes from is gone after the loop.
        for (const RunRecord& run : store.Runs({true, o.site, {}}))
            if (run.state == RunState::Complete) {
                now = run;
                break;
            }
        const std::string of = o.site.empty() ? std::string() : " of " + SiteTarget(o.site);
        if (!now) return Fail("no complete link-check run" + of + " in the history " + store.Location());
        // The earlier run is looked up from the chosen run, not from --site, so this also works
        // when no site was given.
        before = store.PreviousLinkRun(*now);
        if (!before)
            return Fail("run " + std::to_string(now->id) + " is the only complete run of " + now->target +
                        "; nothing to compare it with");
    }
    Changes(store, *before, *now, o);
    return kExitDone;
}

// "5, 4 and 1"; a long list by its ends.
std::string RunIdsText(const std::vector<long long>& ids) {
    // Ten ids or fewer are written out in full. Twelve ids from 12 down to 1 give "12, 11, ... and
    // 1", which keeps the question and the dry-run line short.
    if (ids.size() > 10)
        return std::to_string(ids.front()) + ", " + std::to_string(ids[1]) + ", ... and " + std::to_string(ids.back());
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

// A person at a terminal is asked before runs go; a script (no terminal) is not.
bool Confirmed(const std::vector<long long>& ids, const std::string& location) {
    // Both ends must be a terminal: standard error to show the question and standard input to
    // answer it. If either is redirected the answer counts as yes, so a scheduled prune doesn't
    // hang waiting for input.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) return true;
    std::fprintf(stderr, "Remove %zu run%s (%s) from %s? [y/N] ", ids.size(), ids.size() == 1 ? "" : "s",
                 RunIdsText(ids).c_str(), location.c_str());
    std::fflush(stderr);
    std::string answer;
    // At end of input the answer stays empty, which counts as no. Anything but the four accepted
    // spellings also means no, as the [y/N] prompt says.
    std::getline(std::cin, answer);
    answer = Trim(answer);
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// Collects the ids first and then uses that one list for the dry run, the question and the
// removal, so what the user confirms is what is asked of the store. Parse let exactly one limit
// through, so olderThan is set whenever keep is not.
int Prune(HistoryStore& store, const HistoryOptions& o) {
    const std::vector<long long> ids = o.keep ? store.RunsBeyondNewest(*o.keep) : store.RunsOlderThan(*o.olderThan);
    const std::string runs = std::to_string(ids.size()) + (ids.size() == 1 ? " run" : " runs");
    // Returns before the question and the removal. Execute relies on this, as it opens the store
    // for reading only when --dry-run is given.
    if (o.dryRun) {
        std::printf("%s\n", ids.empty() ? "no run would be removed"
                                        : ("would remove " + runs + ": " + RunIdsText(ids)).c_str());
        return kExitDone;
    }
    if (!ids.empty() && !o.yes && !Confirmed(ids, store.Location())) {
        std::fprintf(stderr, "veltrane: nothing removed\n");
        return kExitCannotRun;
    }
    // An empty list gets here without a question and is reported like any other. The count printed
    // is the one the store returns, not the length of the list.
    const long long removed = store.RemoveRuns(ids);
    std::fprintf(stderr, "veltrane: %lld run%s removed\n", removed, removed == 1 ? "" : "s");
    return kExitDone;
}

// A store the reading commands would have to create is none: they say so and make nothing.
bool MissingStore(const std::string& location) {
    // Only a file path can be tested on disk. A PostgreSQL location is let through, and a failure
    // to reach the server shows up when the store is opened.
    return !IsPostgresLocation(location) && !std::filesystem::exists(location);
}

} // namespace

HistoryCommand::HistoryCommand()
    : Command("history", "history list|show|changes|domains|velocity|prune [options]") {}

std::string HistoryCommand::HelpText() const {
    // Exists only to give the option specs something to refer to while their help text is
    // formatted; no arguments are parsed into it.
    HistoryOptions unused;
    return "Usage: veltrane history list [--kind keywords|links] [--site SITE]\n"
           "       veltrane history show RUN\n"
           "       veltrane history changes [OLD NEW] [--site SITE]\n"
           "       veltrane history domains [RUN] [--site SITE]\n"
           "       veltrane history velocity --site SITE\n"
           "       veltrane history prune --keep N | --older-than DAYS [--dry-run] [--yes]\n"
           "The runs of the commands and the windows, as recorded.\n\n" +
           FormatHelp({{"list", "the runs, newest first: id, kind, started, finished (UTC), target,\n"
                                "rows, state (running, complete, incomplete: a data source failed\n"
                                "for some rows, interrupted, failed)"},
                       {"show RUN", "the run's table, as its command wrote it (a text of a row over\n"
                                    "8,192 bytes is kept cut after its last whole character)"},
                       {"changes OLD NEW", "what changed from the older of the two runs to the newer; without ids,\n"
                                           "the latest complete link-check run (of SITE) against the complete\n"
                                           "run of its site before it; then the referring domains that\n"
                                           "came (domain-new) and went (domain-lost), with their OK rows"},
                       {"domains [RUN]", "the run's referring domains (the linking pages' registrable domains),\n"
                                         "most OK rows first: domain, pages, ok, follow (OK rows without\n"
                                         "nofollow, ugc or sponsored; runs with details), authority (best\n"
                                         "PageRank), first_seen (UTC date of the first complete run with an\n"
                                         "OK row from it); without RUN the latest complete run (of SITE)"},
                       {"velocity", "per complete run of SITE, oldest first: run, started, ok, domains,\n"
                                    "new_links, lost_links, new_domains, lost_domains (against the run\n"
                                    "before; empty for the first)"},
                       {"prune", "removes all but the newest N runs, or the runs older than DAYS, and\n"
                                 "gives the space back"}}) +
           "\n" + OptionParser(Options(unused)).Help() + "\nExit status: 0 done, 1 could not run, 2 usage error.\n";
}

int HistoryCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    const auto app = EnsureCoreApplication(context.program);
    HistoryOptions o = Parse(args);
    // Help and usage errors are settled before the history is located or opened, so both work on a
    // machine that has no history yet.
    if (const auto status = HelpOrUsageError(context.help || o.help, o.error)) return *status;
    o.escapeFormulas = EscapeFormulasWanted(o.escapeFormulas);
    const std::string location = HistoryLocation(o.db);
    if (MissingStore(location)) return Fail("no history at " + location);
    // The store is opened inside the try, so a failure to open it is reported in the same way as a
    // failed read or write later on. Exceptions of other types are not caught here.
    try {
        // Only prune writes; the others read a store of an earlier schema as it stands.
        HistoryStore store(location, o.action == "prune" && !o.dryRun ? HistoryAccess::Write : HistoryAccess::Read);
        if (o.action == "list") {
            List(store, o);
        } else if (o.action == "show") {
            const std::optional<RunRecord> run = store.Run(o.runs[0]);
            if (!run) return Fail("no run " + std::to_string(o.runs[0]) + " in the history " + store.Location());
            Show(store, *run, o);
        } else if (o.action == "changes") {
            return RunChanges(store, o);
        } else if (o.action == "domains" || o.action == "velocity") {
            // A missing id becomes an empty optional, which tells the profile code to choose the
            // latest complete run. Parse allows an id for domains only, so velocity gets its site
            // alone.
            ProfileRequest request{o.runs.empty() ? std::nullopt : std::optional<long long>(o.runs[0]), o.site,
                                   o.output, o.format, o.escapeFormulas};
            if (o.action == "domains") WriteRunDomains(store, request);
            else WriteLinkVelocity(store, request);
        } else {
            // Parse refuses unknown actions, so what is left here is prune.
            return Prune(store, o);
        }
    } catch (const HistoryError& e) {
        return Fail(e.what());
    } catch (const OutputError& e) {
        return Fail(e.what());
    }
    return kExitDone;
}

} // namespace veltrane
