/*
 * Runs the keyword command from the phrase list to the written table. The phrases are read first,
 * then the services and the output are opened, so a bad input or output path ends the run before
 * the first phrase is asked for. KeywordServicesOf wraps the services into the callbacks
 * RunKeywordAnalysis works with, some of them called from several threads at once. The results
 * stay in memory until the run ends and are then written in one pass, after an interrupt as well.
 */
#include "cli/AnalysisCommands.h"

#include "cli/CommandHistory.h"
#include "cli/CommandServices.h"
#include "cli/Commands.h"
#include "cli/KeywordCommand.h"
#include "cli/Progress.h"
#include "cli/TableOutput.h"
#include "core/Text.h"
#include "net/Download.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

// The limit holds for each set of threads, not for the run as a whole: with a search service and
// per-page rank lookups, up to 8 phrase threads work beside 8 lookup threads, 16 in all.
constexpr int kKeywordFetchers = 8;

// Puts the whole input into text, with "-" read from standard input up to its end. The message for
// a failed read goes to error and is printed by the caller.
bool ReadInput(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The phrases of the file (or standard input), one per line; false, with a message, when
// it cannot be read or holds none.
bool ReadPhrases(const std::string& input, std::vector<std::string>& phrases) {
    std::string text;
    std::string error;
    if (!ReadInput(input, text, error)) {
        std::fprintf(stderr, "veltrane: %s\n", error.c_str());
        return false;
    }
    // A text of nothing but white space counts as empty. phrases is left untouched on both
    // failures.
    if (Trim(text).empty()) {
        std::fprintf(stderr, "veltrane: no keyword phrases in %s (one per line)\n",
                     input == "-" ? "standard input" : input.c_str());
        return false;
    }
    phrases = PhrasesFromText(text);
    return true;
}

// What the run asks, from the run's services; browser: none unless the search page is the
// source.
KeywordServices KeywordServicesOf(CommandServices& run, BrowserPages* browser, const ServiceSources& sources,
                                  InterruptFlags& interrupt) {
    // The callbacks keep references to run and interrupt and bare pointers to the browser and the
    // tallies, so all of these must outlive the returned services.
    KeywordServices services;
    // browser is used without a null check, so this callback may be called only when the search
    // page is the source.
    services.phrase.loadSearchPage = [browser, &interrupt](const std::string& url) {
        return browser->LoadSearchPage(url, std::string(kSearchPageMarker), kPagePolls * kPollIntervalMs,
                                       interrupt.stop);
    };
    services.phrase.searchService = [&run](const std::string& phrase) { return run.run.search->Search(phrase); };
    services.phrase.expectPageRanks = [&run](const std::vector<std::string>& urls) { run.Authority().Expect(urls); };
    services.phrase.tally = run.searchTally.get();
    // Left unset without a link service: CommandRun::Run tests serviceCounts to choose between
    // these answers and downloaded count pages.
    if (run.run.links)
        // Asked for several phrases at once.
        services.serviceCounts = [&run, mutex = std::make_shared<std::mutex>()](const std::vector<std::string>& urls) {
            // The request is made outside the lock, so the phrases don't wait for each other; only
            // linksFailure is guarded. The mutex sits behind a shared_ptr because std::function
            // needs a copyable callable, and its copies must share one lock.
            const LinkCountsAnswer answer = run.run.links->Counts(urls);
            std::lock_guard lock(*mutex);
            // The first failure to arrive is kept: answers with "", "A" and "B", in that order,
            // leave "A".
            if (run.linksFailure.empty()) run.linksFailure = answer.failure;
            return CountCellsOf(answer);
        };
    services.pageRank = run.PageRank();
    services.batchedPageRank = sources.authority == AuthoritySource::OpenPageRank;
    // Runs on several fetch threads at once, so NoteCountPage is called concurrently on the same
    // tally. Empty pages are noted too.
    services.download = [tally = run.linkIndexTally.get()](const std::string& url, std::uint32_t timeoutMs) {
        std::string page = DownloadPageWithTimeout(url, timeoutMs);
        NoteCountPage(tally, page);
        return page;
    };
    services.sleep = [browser, &interrupt](std::uint32_t ms) {
        // The politeness pause, with the browser's events served and Ctrl-C heard.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Waiting in short steps lets a stop end the pause early, and the 5 ms sleep keeps the
        // loop from spinning when there is no browser. A pause of 0 skips the loop.
        while (std::chrono::steady_clock::now() < until && !interrupt.stop.load()) {
            if (browser) browser->ServeEvents(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    return services;
}

} // namespace

int KeywordsCommand::Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const {
    const ServiceHosts& hosts = context.hosts;
    const ServiceSources& sources = context.sources;
    std::vector<std::string> phrases;
    if (!ReadPhrases(options.input, phrases)) return kExitCannotRun;
    // The estimate needs the number of phrases, so the input is read even for a dry run; no
    // browser, service, output or history is opened.
    if (options.dryRun) {
        std::fputs(PaidRequestsText(true, phrases.size(), sources).c_str(), stdout);
        return kExitDone;
    }
    // Only the search page needs the browser. Its application is made first, so a keyring
    // read finds its event loop.
    std::unique_ptr<BrowserPages> browser;
    if (sources.search == SearchSource::Page) {
        if (!context.browser) {
            std::fprintf(stderr, "veltrane: the search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        browser = context.browser(context.program, options.quiet);
    }
    std::optional<CommandServices> run = PrepareServices(sources, hosts, {true, true}, context.program, interrupt);
    if (!run) return kExitCannotRun;
    std::optional<TableOutput> output;
    try {
        // The optional lets the table be constructed inside the try and still be used after it.
        output.emplace(options.output, options.format, KeywordTableTitles(), options.escapeFormulas);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    const KeywordServices services = KeywordServicesOf(*run, browser.get(), sources, interrupt);
    Progress progress("keywords", Progress::StyleFor(options.quiet));
    // CommandRun calls this with its progress mutex held, so Update is never entered by two
    // threads at once.
    KeywordRunControl control{options.pauseMs, kKeywordFetchers, &interrupt, [&](int done, int total) {
                                  progress.Update(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
                              }};
    std::vector<PhraseResults> results;
    // Made before history and therefore destroyed after it.
    const auto app = EnsureCoreApplication(context.program, options.noHistory);
    // Once history exists, each return below passes its status through history.Finish.
    CommandHistory history(options, KeywordRunDescription(phrases, sources));
    if (RunKeywordAnalysis(phrases, {hosts.search, hosts.linkIndex, sources.search}, services, control, results))
        progress.Complete();
    progress.Finish();
    // Done before the table is written, so a failed write doesn't keep the results from the
    // recorder.
    if (RunRecorder* recorder = history.Recorder()) recorder->AddPhrases(results);
    try {
        // The window's run starts below the empty row a reset table holds.
        output->WriteRow(GridRow(KeywordTableTitles().size()), "");
        for (const KeywordTableRow& row : KeywordTableRows(results))
            output->WriteRow(row.cells, row.result ? KeywordResultJson(*row.result) : std::string());
        output->Finish();
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return history.Finish(kExitCannotRun);
    }
    // The flag is read again here, so a Ctrl-C during the writing also ends as interrupted,
    // although the table is complete.
    if (interrupt.stop.load()) {
        // The min keeps the unsigned difference from wrapping: 4 results of 10 phrases give 6 left
        // undone.
        std::fprintf(stderr, "veltrane: interrupted: %zu of %zu phrases done, %zu left undone\n", results.size(),
                     phrases.size(), phrases.size() - std::min(results.size(), phrases.size()));
        return history.Finish(kExitInterrupted);
    }
    return history.Finish(run->ReportFailures(kExitDone, interrupt));
}

} // namespace veltrane
