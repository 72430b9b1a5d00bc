/*
 * Finds where a site and its competitors rank for the phrases of a file, and writes one table row
 * per phrase, market and domain. The option callbacks fill a RankOptions, which Execute hands to
 * RunRankTracking, also usable with options made elsewhere. There the cheap failures come first:
 * phrases, then outputs, then keys, and only then the searches. The history recording is finished
 * before the rows are written, because that step fills their best and previous. The summary and
 * the exit status are worked out last, from the same outcome.
 */
#include "cli/RankCommand.h"

#include "cli/CliOptions.h"
#include "cli/CommandServices.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/RankRuns.h"
#include "cli/TableOutput.h"
#include "core/Text.h"
#include "core/Visibility.h"
#include "rank/RankPositions.h"
#include "rank/RankRun.h"
#include "rank/TrackedDomains.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

namespace veltrane {

namespace {

// Adds what only the command line needs: whether help was asked for and why the arguments were
// refused. RunRankTracking takes the base type, so neither field reaches it.
struct RankOptions : RankRunOptions {
    bool help = false;
    std::string error;
};

// The callback holds a reference to target, which must outlive the parser the option goes to. A
// refused domain leaves target as it was.
OptionSpec DomainOption(std::string name, std::string& target, HelpItem help) {
    OptionSpec option;
    option.names = {std::move(name)};
    option.takesValue = true;
    option.help = std::move(help);
    option.apply = [&target](const std::string& value, std::string& error) {
        if (const auto domain = TrackedDomain(value, error)) target = *domain;
    };
    return option;
}

// The options keep references into o, so o must stay in place and outlive the parser built from
// them. --competitor and --market append at each use, while --domain and --depth keep the last
// accepted value.
std::vector<OptionSpec> Options(RankOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help)};
    options.push_back(DomainOption("--domain", o.domain,
                                   {"--domain DOMAIN", "the site tracked: its host or any subdomain of it\n"
                                                       "(a leading www. is dropped)"}));
    OptionSpec competitor;
    competitor.names = {"--competitor"};
    competitor.takesValue = true;
    competitor.help = {"--competitor DOMAIN", "a competitor tracked beside it (repeat for more)"};
    competitor.apply = [&o](const std::string& value, std::string& error) {
        if (const auto domain = TrackedDomain(value, error)) o.competitors.push_back(*domain);
    };
    options.push_back(std::move(competitor));
    OptionSpec depth;
    depth.names = {"--depth"};
    depth.takesValue = true;
    depth.help = {"--depth 10|20|30|50|100", "how many results a phrase is searched to (default 10)"};
    depth.apply = [&o](const std::string& value, std::string& error) {
        // Compared as text, so only the exact spelling passes: "20" sets 20, while "020" and "25"
        // match no entry and end in the error.
        for (int d : kRankDepths)
            if (value == std::to_string(d)) return void(o.depth = d);
        error = "--depth must be 10, 20, 30, 50 or 100, not: " + value;
    };
    options.push_back(std::move(depth));
    OptionSpec market;
    market.names = {"--market"};
    market.takesValue = true;
    market.help = {"--market GL:HL[:DEVICE[:LOCATION]]",
                   "a country, language, device (desktop, mobile or tablet)\n"
                   "and location searched from (repeat for more; default us:en:desktop)"};
    market.apply = [&o](const std::string& value, std::string& error) {
        if (const auto parsed = ParseMarket(value, error)) o.markets.push_back(*parsed);
    };
    options.push_back(std::move(market));
    options.push_back(Count("--concurrency", 1, kMostRankConcurrency, [&o](long long n) { o.concurrency = int(n); },
                            {"--concurrency N", "requests in flight at once, 1 to 64 (default 8)"}));
    options.push_back(Flag({"--dry-run"}, o.dryRun, {"--dry-run", "print the most requests the run could send, send none"}));
    options.push_back(NonEmptyValue({"--summary"}, o.summary, "--summary needs a file name",
                                    {"--summary FILE", "each domain's visibility, share of voice, top 3, top 10,\n"
                                                       "found and average position, as CSV"}));
    for (OptionSpec& option : TableOptions(o.output, o.format, "-o needs a file name"))
        options.push_back(std::move(option));
    options.push_back(EscapeFormulasFlag(o.escapeFormulas));
    options.push_back(NonEmptyValue({"--db"}, o.db, "--db needs a file name or a postgresql:// address",
                                    {"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME",
                                     "the history the run is recorded in, and best and previous read from"}));
    options.push_back(Flag({"--no-history"}, o.noHistory, {"--no-history", "record nothing (best and previous stay empty)"}));
    options.push_back(Flag({"-q", "--quiet"}, o.quiet, {"-q, --quiet", "no progress and no summary on standard error"}));
    return options;
}

// An earlier complaint is kept over a later one: a bad option returns first, then a wrong number
// of operands, then a missing domain, and the markets are checked only when nothing else is wrong.
RankOptions ParseRankOptions(const std::vector<std::string>& args, const ServiceSources& sources) {
    RankOptions o;
    const std::vector<std::string> operands = OptionParser(Options(o)).Parse(args, "unknown option for rank: ", o.error);
    if (!o.error.empty() || o.help) return o;
    if (operands.size() != 1) {
        o.error = operands.empty() ? "rank needs a phrases file (one phrase per line, - for standard input)"
                                   : "rank takes one phrases file, not: " + operands[1];
        return o;
    }
    o.input = operands[0];
    if (o.domain.empty()) o.error = "rank needs --domain DOMAIN, the site tracked";
    // The default market is added only after parsing. As a starting value it would stay in the
    // list beside the markets given with --market.
    if (o.markets.empty()) o.markets.push_back(RankMarket{});
    if (o.error.empty()) o.error = RankSourceError(o.markets, sources.search);
    return o;
}

// One phrase per line; blank lines and blanks around a phrase are dropped.
bool ReadRankPhrases(const std::string& input, std::vector<std::string>& phrases) {
    std::string text;
    if (input == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(input, std::ios::binary);
        if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Reading through streambuf iterators does not touch the stream's own state, so this tests
        // the open, which sets failbit without eofbit when it fails. An empty file gets past here
        // and is refused below for having no phrases.
        if (!in && !in.eof()) {
            std::fprintf(stderr, "veltrane: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
            return false;
        }
    }
    // Cutting at either character copes with both line endings: "a\r\nb" gives "a", an empty piece
    // between \r and \n, which is dropped, and "b". start may equal text.size(), where substr
    // gives an empty view; the last round moves it to size + 1, which ends the loop. Repeated
    // phrases are kept.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (std::string phrase = Trim(std::string_view(text).substr(start, end - start)); !phrase.empty())
            phrases.push_back(std::move(phrase));
        start = end + 1;
    }
    if (phrases.empty()) {
        std::fprintf(stderr, "veltrane: no phrases in %s (one per line)\n",
                     input == "-" ? "standard input" : input.c_str());
        return false;
    }
    return true;
}

// The cells are domain names (no comma passes TrackedDomain) and figures: no quoting needed.
std::string SummaryLine(const std::vector<std::string>& cells) {
    std::string line;
    // The comma goes in only once the line has text, so the first cell must not be empty or the
    // next one would lose its separator.
    for (const std::string& cell : cells)
        line += (line.empty() ? "" : ",") + cell;
    return line + "\n";
}

std::string SummaryCsv(const std::vector<DomainSummary>& summaries) {
    std::string csv = SummaryLine(SummaryTitles());
    for (const DomainSummary& summary : summaries)
        csv += SummaryLine(SummaryCells(summary));
    return csv;
}

// quiet silences only the copy on standard error; a file asked for with --summary is written
// either way. Formula escaping applies to the file alone, and the rows carry an empty JSON form
// because the table is opened as CSV.
int WriteSummary(const RankRunOptions& o, const std::vector<DomainSummary>& summaries) {
    const std::string csv = SummaryCsv(summaries);
    if (!o.quiet) std::fputs(csv.c_str(), stderr);
    if (o.summary.empty()) return kExitDone;
    try {
        TableOutput summary(o.summary, OutputFormat::Csv, SummaryTitles(), o.escapeFormulas);
        for (const DomainSummary& s : summaries)
            summary.WriteRow(SummaryCells(s), "");
        summary.Finish();
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    return kExitDone;
}

} // namespace

RankCommand::RankCommand()
    : Command("rank", "rank PHRASES_FILE --domain DOMAIN [--competitor DOMAIN]... --search serpapi|serper [options]") {}

// The options object is a throwaway for the parser to bind to. The weights are plain text here, so
// a change to the weighting itself must be repeated in this string. By the formula given, two
// phrases in one market found at positions 1 and 5 make (100 + 24) / (2 x 1 x 100), or 0.62.
std::string RankCommand::HelpText() const {
    RankOptions o;
    std::vector<HelpItem> items = {
        {"", "Usage: veltrane " + Synopsis() + "\n\n"
             "Where DOMAIN and each competitor rank for every phrase of PHRASES_FILE (one a line, - for\n"
             "standard input) in each market, searched to the depth through SerpApi or Serper, ten results a\n"
             "request. One row per phrase, market and domain: phrase,market,domain,position,url,best,previous,\n"
             "change,features. A phrase stops paging once every domain is found. Visibility weighs each found\n"
             "position (1: 100, 2: 60, 3: 40, 4: 30, 5: 24, 6: 19, 7: 15, 8: 12, 9: 10, 10: 8, 11-20: 4,\n"
             "21-30: 2, 31-50: 1, 51-100: 0.5) over phrases x markets x 100; share of voice is a domain's part\n"
             "of all the domains' weights.\n"}};
    std::string help = FormatHelp(items) + OptionParser(Options(o)).Help();
    if (!help.ends_with('\n')) help += '\n';
    return help;
}

// Names the first market that does not fit and looks no further. The markets are not examined at
// all for SerpApi.
std::string RankSourceError(const std::vector<RankMarket>& markets, SearchSource search) {
    if (search == SearchSource::Page) return "rank asks a search service: give --search serpapi or --search serper";
    if (search == SearchSource::Serper)
        for (const RankMarket& market : markets)
            if (market.device != "desktop")
                return "Serper searches as a desktop only, not " + market.device + " (" + market.Text() + ")";
    return {};
}

int RankCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    RankOptions o = ParseRankOptions(args, context.sources);
    if (const auto status = HelpOrUsageError(context.help || o.help, o.error)) return *status;
    // Settled here because RunRankTracking uses the field as it stands; another caller has to
    // settle it before calling.
    o.escapeFormulas = EscapeFormulasWanted(o.escapeFormulas);
    return RunRankTracking(o, context, InstallInterruptHandler());
}

// Expects options that RankSourceError has accepted, with a domain and at least one market, since
// none of that is checked again.
int RunRankTracking(const RankRunOptions& o, const CommandContext& context, InterruptFlags& interrupt) {
    // The phrases start empty and are read in below. The tracked domain goes first and a
    // competitor is added only if not yet listed, so a.com with competitors b.com, a.com and b.com
    // gives a.com, b.com; a repeat would mean duplicate rows and a domain weighed twice.
    RankPlan plan{{}, o.markets, {o.domain}, o.depth, o.concurrency};
    for (const std::string& competitor : o.competitors)
        if (std::find(plan.domains.begin(), plan.domains.end(), competitor) == plan.domains.end())
            plan.domains.push_back(competitor);
    if (!ReadRankPhrases(o.input, plan.phrases)) return kExitCannotRun;
    const SearchSource source = context.sources.search;
    // Whatever is not SerpApi counts as Serper here, which holds only because the search page was
    // refused earlier.
    const KeyedService service = source == SearchSource::SerpApi ? KeyedService::SerpApi : KeyedService::Serper;
    // Placed after the phrases, which the count needs, and before outputs, keys and history, so a
    // dry run needs no key and records nothing. The figure is an upper bound because a phrase
    // stops paging once every domain is found.
    if (o.dryRun) {
        const std::size_t most = MostRankRequests(plan);
        std::printf("%s: at most %zu %s\n", std::string(ServiceName(service)).c_str(), most,
                    most == 1 ? "request" : "requests");
        return kExitDone;
    }
    // Optional so that the table can be built inside the try and still be used after the searches.
    // A path that cannot be written is thus reported before any request is spent.
    std::optional<TableOutput> output;
    try {
        if (!o.summary.empty()) CheckWritable(o.summary);
        output.emplace(o.output, o.format, RankTableTitles(), o.escapeFormulas);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    FixedKeys keys;
    if (!ReadKeys({service}, context.program, keys)) return kExitCannotRun;
    ServiceTransport transport;
    // Two flags are in play: cancel goes to the transport, for requests in flight, and stop goes
    // to RunRanks below. The transport keeps a pointer, so interrupt must outlive the client.
    transport.cancel = &interrupt.cancel;
    const std::string& base = source == SearchSource::SerpApi ? context.sources.serpApiUrl : context.sources.serperUrl;
    const auto client = MakeRankSearchClient(source, base, keys.Key(service), transport);
    // Begun only once the keys are there, so a run that lacks them leaves no entry in the history.
    std::optional<RankRecording> recording;
    if (!o.noHistory)
        recording.emplace(HistoryLocation(o.db), plan.domains,
                          std::string("search=") + (source == SearchSource::SerpApi ? "serpapi" : "serper"), o.depth,
                          o.project);
    Progress progress("rank", Progress::StyleFor(o.quiet));
    RankOutcome outcome = RunRanks(plan, *client, interrupt.stop, [&](std::size_t done, std::size_t total) {
        progress.Update(done, total);
    });
    if (!outcome.stopped) progress.Complete();
    progress.Finish();
    // Has to come before the rows are written, as it fills in their best and previous.
    if (recording) recording->Finish(outcome);
    try {
        for (const RankRow& row : outcome.rows)
            output->WriteRow(RankRowCells(row), RankRowJson(row));
        output->Finish();
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    // Takes the phrases x markets done, not the number planned, so the two differ when a run was
    // stopped early.
    const auto summaries = SummariseRanks(outcome.rows, plan.domains, static_cast<std::int64_t>(outcome.slotsDone));
    if (const int status = WriteSummary(o, summaries); status != kExitDone) return status;
    for (const std::string& failure : outcome.failures)
        std::fprintf(stderr, "veltrane: %s\n", failure.c_str());
    // An interruption outranks failed phrases in the exit status. With 3 phrases in 2 markets
    // stopped after 4, the message says 4 of 6, and the rows gathered so far have already been
    // written.
    if (outcome.stopped) {
        std::fprintf(stderr, "veltrane: interrupted: %zu of %zu phrases x markets done\n", outcome.slotsDone,
                     plan.phrases.size() * plan.markets.size());
        return kExitInterrupted;
    }
    return outcome.failures.empty() ? kExitDone : kExitIncomplete;
}

} // namespace veltrane
