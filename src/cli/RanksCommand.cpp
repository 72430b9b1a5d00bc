/*
 * Keeps a local index of the Common Crawl domain ranks and answers lookups from it. The arguments
 * are checked in full before Execute picks one of four actions. Download and import both go
 * through ImportWithProgress, which builds the index, and then ReportImported, which opens it
 * again to confirm it. Info and lookup only read that index, and end with a hint on how to get the
 * ranks when it cannot be opened. The interrupt's stop flag is shared by the download and the
 * import, so either can be broken off.
 */
#include "cli/RanksCommand.h"

#include "cli/CliOptions.h"
#include "cli/Interrupt.h"
#include "cli/Progress.h"
#include "cli/TableOutput.h"
#include "core/JsonText.h"
#include "core/Text.h"
#include "net/Authority.h"
#include "net/RanksDownload.h"
#include "net/RegistrableDomain.h"
#include "store/RanksIndex.h"

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>

namespace veltrane {

namespace {

// One set of fields serves all four actions; ParseRanksOptions refuses the operands and the
// release where they do not belong.
struct RanksOptions {
    std::string action;
    std::vector<std::string> operands;
    std::string release; // download --release
    std::string output = "-";
    OutputFormat format = OutputFormat::Csv;
    bool escapeFormulas = false; // lookup --escape-formulas (or the saved setting)
    bool quiet = false;
    bool help = false;
    std::string error;
};

// As the callbacks write into o, it must outlive the parser. The table options have their help
// cleared because the usage lines in HelpText already show them.
std::vector<OptionSpec> Options(RanksOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help), Flag({"--quiet", "-q"}, o.quiet)};
    OptionSpec release = Value({"--release"}, o.release);
    // Replaces the plain setter that Value made, so it has to store the value itself as well as
    // check it. A bad id is stored too, but the error keeps any action from running.
    release.apply = [&o](const std::string& value, std::string& error) {
        o.release = value;
        if (!IsReleaseId(o.release)) error = "--release takes a release id such as cc-main-2024-feb-apr-may";
    };
    options.push_back(std::move(release));
    for (OptionSpec& option : TableOptions(o.output, o.format, "-o needs a file name (or - for standard output)")) {
        option.help = {};
        options.push_back(std::move(option));
    }
    options.push_back(EscapeFormulasFlag(o.escapeFormulas));
    options.back().help = {};
    // Listed for the help only: Download takes both addresses from the service sources, not from
    // RanksOptions.
    options.push_back(HelpOnly({"--commoncrawl-url URL, --commoncrawl-index-url URL",
                                "where the files and the list of releases are"}));
    return options;
}

// The first operand is the action and the rest are its own: "lookup a.com b.com" gives the action
// lookup with two operands. The counts checked here are relied on later, as Execute takes
// operands[0] for an import without looking.
RanksOptions ParseRanksOptions(const std::vector<std::string>& args) {
    RanksOptions o;
    std::vector<std::string> operands =
        OptionParser(Options(o), {true, true}).Parse(args, "unknown option for ranks: ", o.error);
    if (!operands.empty()) {
        o.action = operands.front();
        o.operands.assign(operands.begin() + 1, operands.end());
    }
    if (!o.error.empty() || o.help) return o;
    if (o.action == "download" || o.action == "info") {
        if (!o.operands.empty()) o.error = "ranks " + o.action + " takes no file or domain";
    } else if (o.action == "import") {
        if (o.operands.size() != 1) o.error = "ranks import takes one file (a domain ranks .txt.gz)";
    } else if (o.action == "lookup") {
        if (o.operands.empty()) o.error = "ranks lookup takes domains or addresses (or - for standard input)";
    } else {
        o.error = o.action.empty() ? "ranks needs download, import, info or lookup"
                                   : "ranks does not know '" + o.action + "' (download, import, info or lookup)";
    }
    // Checked last, so that a wrong action or operand is reported ahead of a misplaced --release.
    if (o.error.empty() && o.action != "download" && !o.release.empty())
        o.error = "--release belongs to ranks download";
    return o;
}

// Always in UTC, whatever the local time zone: 0 gives "1970-01-01 00:00:00 UTC". That is 23
// characters and the closing null, within the 32 of the buffer.
std::string ImportedAtText(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// The import with its progress bar; false, with the reason, when it refuses the file.
bool ImportWithProgress(const std::string& file, const std::string& release, bool quiet, InterruptFlags& interrupt,
                        std::string& error) {
    // The bar is declared before the control, whose callback refers to it. On failure the function
    // returns without Complete, so the bar is not shown as full for an index that was not built.
    Progress progress("import", Progress::StyleFor(quiet), stderr, Progress::Unit::Bytes);
    RanksImportControl control;
    control.cancel = &interrupt.stop;
    control.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); };
    if (!ImportRanks(file, release, RanksIndexPath(RanksDirectory()), error, control)) return false;
    progress.Complete(); // the index is written and in place: the bar ends full
    return true;
}

// Opens the index afresh instead of trusting the import's word, so the count and release come from
// what is on disk. This happens with quiet too, which drops only the message: an index that cannot
// be opened still gives an error status.
int ReportImported(bool quiet) {
    std::string error;
    const std::string path = RanksIndexPath(RanksDirectory());
    const auto index = RanksIndex::Open(path, error);
    if (!index) {
        std::fprintf(stderr, "veltrane: %s\n", error.c_str());
        return kExitCannotRun;
    }
    if (!quiet)
        std::fprintf(stderr, "veltrane: %llu domains of %s imported into %s\n",
                     static_cast<unsigned long long>(index->Info().domains), index->Info().release.c_str(),
                     path.c_str());
    return kExitDone;
}

int Import(const std::string& file, const std::string& release, bool quiet, InterruptFlags& interrupt) {
    std::string error;
    if (!ImportWithProgress(file, release, quiet, interrupt, error)) {
        std::fprintf(stderr, "veltrane: %s; the domain ranks in use stay as they were\n", error.c_str());
        // A stopped import and a refused file both come back as false, so the flag tells them
        // apart: 130 when the user interrupted, 1 otherwise.
        return interrupt.stop.load() ? kExitInterrupted : kExitCannotRun;
    }
    return ReportImported(quiet);
}

// Drives the download through callbacks: started opens the bar, progress moves it, and import
// closes it and builds the index. They refer to locals of this function, so they must not be
// called after it returns. An empty release asks for the newest one.
int Download(const RanksOptions& o, const ServiceSources& sources, InterruptFlags& interrupt) {
    std::optional<Progress> progress;
    bool imported = false;
    RanksDownloadSteps steps;
    steps.cancel = &interrupt.stop;
    steps.started = [&](const std::string& url, bool resuming) {
        if (!o.quiet) std::fprintf(stderr, "veltrane: downloading %s%s\n", url.c_str(), resuming ? " (resuming)" : "");
        progress.emplace("download", Progress::StyleFor(o.quiet), stderr, Progress::Unit::Bytes);
    };
    // Uses the bar without checking that it exists, so started must have been called before the
    // first progress report.
    steps.progress = [&](std::uint64_t done, std::uint64_t total) { progress->Update(done, total); };
    steps.import = [&](const std::string& path, const std::string& release, std::string& error) {
        // The import starts only once the whole file is on disk.
        if (progress) progress->Complete();
        // The download's bar has to go before the import puts up its own on the same stream.
        progress.reset();
        // Set before the import is tried, so a failed import is also marked. The messages at the
        // end depend on it.
        imported = true;
        return ImportWithProgress(path, release, o.quiet, interrupt, error);
    };
    const RanksDownloadOutcome outcome = DownloadDomainRanks(sources.commonCrawlUrl, sources.commonCrawlIndexUrl,
                                                             o.release, RanksDirectory(), steps);
    // Takes away a bar left by a download that never reached the import, before anything else is
    // printed.
    progress.reset();
    switch (outcome.end) {
    case FileDownloadEnd::Complete:
        return ReportImported(o.quiet);
    case FileDownloadEnd::Cancelled:
        std::fprintf(stderr, "veltrane: interrupted; %s kept in %s, the next ranks download resumes it\n",
                     FormatBytes(static_cast<double>(outcome.partBytes)).c_str(), outcome.partPath.c_str());
        return kExitInterrupted;
    case FileDownloadEnd::Failed:
        break;
    }
    // Tells two failures apart. Once the import has begun, the file had arrived and the user is
    // told that the old ranks still apply; before that, the message mentions resuming only if some
    // bytes were kept.
    if (imported)
        std::fprintf(stderr, "veltrane: %s; the domain ranks in use stay as they were\n", outcome.error.c_str());
    else
        std::fprintf(stderr, "veltrane: %s%s\n", outcome.error.c_str(),
                     outcome.partBytes > 0 ? "; what came is kept and the next ranks download resumes it" : "");
    return kExitCannotRun;
}

// Prints to standard output, since these lines are the result asked for; the reason for a failure
// goes to standard error.
int Info() {
    std::string error;
    const auto index = RanksIndex::Open(RanksIndexPath(RanksDirectory()), error);
    if (!index) {
        std::fprintf(stderr, "veltrane: %s; %s\n", error.c_str(), kGetRanksHint);
        return kExitCannotRun;
    }
    std::printf("Release: %s\nDomains: %llu\nImported: %s\n", index->Info().release.c_str(),
                static_cast<unsigned long long>(index->Info().domains),
                ImportedAtText(index->Info().importedAt).c_str());
    return kExitDone;
}

// A - is replaced in place by the lines of standard input, which keeps the order: "a.com - b.com"
// with x.com on input gives a.com, x.com, b.com. A second - finds the input used up and adds
// nothing. Blank lines are dropped and repeats are kept.
std::vector<std::string> LookupWords(const std::vector<std::string>& operands) {
    std::vector<std::string> words;
    for (const std::string& operand : operands) {
        if (operand != "-") {
            words.push_back(operand);
            continue;
        }
        std::string line;
        while (std::getline(std::cin, line)) {
            const std::string word = Trim(line);
            if (!word.empty()) words.push_back(word);
        }
    }
    return words;
}

// The registrable domain of a domain or address.
std::string DomainOfWord(const std::string& word) {
    std::string host = HostOfUrl(word.find("://") == std::string::npos ? "http://" + word : word);
    return host.empty() ? std::string() : RegistrableDomain(host);
}

// The index is opened before the output, so without one the function returns with the output
// untouched.
int Lookup(const RanksOptions& o) {
    std::string error;
    const auto index = RanksIndex::Open(RanksIndexPath(RanksDirectory()), error);
    if (!index) {
        std::fprintf(stderr, "veltrane: %s; %s\n", error.c_str(), kGetRanksHint);
        return kExitCannotRun;
    }
    try {
        TableOutput output(o.output, o.format, {"Domain", "PageRank", "PR Position"},
                           EscapeFormulasWanted(o.escapeFormulas));
        for (const std::string& word : LookupWords(o.operands)) {
            const std::string domain = DomainOfWord(word);
            // A word without a domain is reported and skipped; the other words are still looked up
            // and the exit status stays 0.
            if (domain.empty()) {
                std::fprintf(stderr, "veltrane: '%s' names no domain\n", word.c_str());
                continue;
            }
            // Names are looked up in reversed form, while the rows show the domain the usual way
            // round.
            const auto rank = index->Find(ReversedDomain(domain));
            // A domain missing from the index still gets a row, so each usable word has its
            // answer. Its figure is 0 and its position is an empty cell, or null in JSON, where an
            // empty value would not parse: {"domain": "example.com", "pageRank": 0, "prPos":
            // null}.
            const std::string figure = rank ? std::to_string(rank->figure) : "0";
            const std::string position = rank ? std::to_string(rank->prPos) : std::string();
            output.WriteRow({domain, figure, position}, "{\"domain\": " + JsonString(domain) +
                                                            ", \"pageRank\": " + figure + ", \"prPos\": " +
                                                            (position.empty() ? "null" : position) + "}");
        }
        // Inside the try because finishing the output can fail like writing a row, and must then
        // end in status 1.
        output.Finish();
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    return kExitDone;
}

} // namespace

RanksCommand::RanksCommand() : Command("ranks", "ranks download|import|info|lookup ...") {}

// The options object only gives the parser something to bind to; nothing is read from it.
std::string RanksCommand::HelpText() const {
    RanksOptions unused;
    return "Usage: veltrane ranks download [--release ID] [-q]\n"
           "       veltrane ranks import FILE.txt.gz [-q]\n"
           "       veltrane ranks info\n"
           "       veltrane ranks lookup DOMAIN|URL...|- [-o FILE] [--format csv|json|jsonl]\n"
           "                             [--escape-formulas]\n"
           "The Common Crawl web graph's domain ranks, for --authority commoncrawl: downloaded and\n"
           "imported once, then looked up offline with no key.\n\n" +
           FormatHelp({{"download", "fetch the newest release's domain ranks file (or --release ID's) and\n"
                                    "import it; Ctrl-C keeps what came, the next download resumes it"},
                       {"import FILE", "import a domain ranks file already on disk"},
                       {"info", "the release, the number of domains and when they were imported"},
                       {"lookup", "each domain's PageRank figure (0 to 10) and place by PageRank\n"
                                  "(empty when the web graph does not hold the domain); - reads one\n"
                                  "domain or address per line from standard input"}}) +
           OptionParser(Options(unused)).Help() +
           "\nThe index is kept in $XDG_DATA_HOME/veltrane/ranks (~/.local/share/veltrane/ranks).\n"
           "Exit status: 0 done, 1 could not run, 2 usage error, 130 interrupted.\n";
}

int RanksCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    InterruptFlags& interrupt = InstallInterruptHandler();
    const RanksOptions o = ParseRanksOptions(args);
    if (const auto status = HelpOrUsageError(context.help || o.help, o.error)) return *status;
    if (o.action == "download") return Download(o, context.sources, interrupt);
    // An imported file has no --release to name it, so its release is derived from the operand.
    if (o.action == "import") return Import(o.operands[0], ReleaseOfRanksFile(o.operands[0]), o.quiet, interrupt);
    if (o.action == "info") return Info();
    // Only lookup can be left here, as the parser has turned an unknown or absent action into a
    // usage error.
    return Lookup(o);
}

} // namespace veltrane
