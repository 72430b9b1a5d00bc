/*
 * Takes the headless commands from their arguments to an exit status. RunHeadlessCommand passes
 * ranks and history to their own code; for the others it parses the options, checks the places to
 * write, installs the interrupt flags and calls the matching run function. That function gets its
 * input, has PrepareServices read the keys and build the clients, and wires these into callbacks
 * for the keyword analysis or the link check. Source failures are gathered on the way and turn a
 * done status into an incomplete one at the end. CommandNeedsBrowser and PaidRequestsText answer
 * from the options and sources without starting a run.
 */
#include "cli/Commands.h"

#include "cli/CliOptions.h"
#include "cli/CommandHistory.h"
#include "cli/HistoryCommand.h"
#include "cli/Interrupt.h"
#include "cli/KeywordCommand.h"
#include "cli/LinkCheckCommand.h"
#include "cli/Progress.h"
#include "cli/RanksCommand.h"
#include "cli/TableOutput.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/BacklinkExport.h"
#include "deeplink/InlinkList.h"
#include "deeplink/Scheduler.h"
#include "keywords/KeywordRun.h"
#include "keywords/Metrics.h"
#include "net/Authority.h"
#include "net/Download.h"
#include "net/Fetch.h"
#include "net/LinkIndex.h"
#include "net/OpenPageRank.h"
#include "net/SearchApi.h"
#include "store/DataServices.h"
#include "store/KeyStore.h"
#include "store/RanksIndex.h"

#include <QCoreApplication>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

namespace veltrane {

namespace {

// The keyword run takes this fixed number; options.workers has no part in it.
constexpr int kKeywordFetchers = 8;

// Reads the whole input into text. On failure the result is false and error holds the finished
// message, which the caller prints.
bool ReadInput(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    // Binary mode hands over the bytes as they are in the file, line ends included.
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

LinkCheckEngine::Fetcher Fetcher() {
    return [](const FetchRequest& request) { return Fetch(request); };
}

// The data services of one run, made as the windows make theirs: the same lookups and
// clients, keys from the same key store, read once at the start.
struct RunServices {
    FixedKeys keys;
    // Shared, because the callback made by PageRank holds its own reference and so keeps the
    // lookup alive.
    std::shared_ptr<AuthorityLookup> authority;
    std::unique_ptr<SearchClient> search; // none for the search page
    std::unique_ptr<SourceTally> searchTally;
    std::unique_ptr<SourceTally> linkIndexTally;
    std::unique_ptr<LinkIndexClient> links; // none for the link-index pages
    std::string linksFailure;               // the link index's first failure of the run

    PageFetcher PageRank() const {
        return [lookup = authority](const std::string& url) { return lookup->PageRankOf(url); };
    }
    // One line per data source that failed in this run, naming it and the reason. Returns
    // the run's status: done, or incomplete when a line was written. An interrupted run
    // says nothing of its sources, whose transfers the interruption itself may have ended.
    int ReportFailures(int status, const InterruptFlags& interrupt) const {
        // A status other than done is passed on as it is, so a failed run is not relabelled as
        // incomplete.
        if (status != kExitDone || interrupt.stop.load()) return status;
        // The authority lookup exists in every run. The two tallies are made for the keyword
        // command, so they are null in the link commands and are skipped there.
        std::vector<std::optional<SourceFailure>> failures{authority->Outcome()};
        if (searchTally) failures.push_back(searchTally->Failure());
        if (linkIndexTally) failures.push_back(linkIndexTally->Failure());
        // This failure is already a finished message, so it is printed apart from those that build
        // their text with Line().
        if (!linksFailure.empty()) {
            std::fprintf(stderr, "veltrane: %s\n", linksFailure.c_str());
            status = kExitIncomplete;
        }
        for (const std::optional<SourceFailure>& failure : failures) {
            if (!failure) continue;
            std::fprintf(stderr, "veltrane: %s\n", failure->Line().c_str());
            status = kExitIncomplete;
        }
        return status;
    }
};

// A keyring is asked only where a session bus runs; without one (a server, a scheduler)
// the environment variables are the keys.
bool KeyringReachable() {
    // Tests that the variable is set, not that a keyring answers on the bus.
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// The keys the chosen sources need, from the environment or the keyring. False, with a
// message, when one is missing.
bool ReadKeys(const std::vector<KeyedService>& needed, const std::string& program, FixedKeys& keys) {
    KeyStore store(KeyringReachable());
    // Declared outside the loop, so one application serves all the keys. It is gone when the
    // function returns, and EnsureCoreApplication may then make another for the store.
    std::unique_ptr<QCoreApplication> keyringApp;
    for (KeyedService service : needed) {
        // A key found in the environment needs no application, so a run with all its keys there
        // does not start one.
        const bool fromEnvironment = store.FromEnvironment(service);
        // The keyring's answers come through an event loop.
        if (!fromEnvironment && KeyringReachable() && !QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv, so they must outlive it; static
            // storage sees to that.
            static int argc = 1;
            static std::string argv0;
            static char* argv[2] = {nullptr, nullptr};
            argv0 = program;
            argv[0] = argv0.data();
            keyringApp = std::make_unique<QCoreApplication>(argc, argv);
        }
        std::string key = store.Key(service);
        // The first missing key ends the loop, so the message names one service even when several
        // lack a key.
        if (key.empty()) {
            std::fprintf(stderr, "veltrane: %s needs a key: set %s%s\n", std::string(ServiceName(service)).c_str(),
                         std::string(KeyVariable(service)).c_str(),
                         KeyringReachable() ? " or store it with Settings... in the main window"
                                            : " (no keyring is reachable without a session bus)");
            return false;
        }
        keys.Set(service, std::move(key));
    }
    return true;
}

// Qt SQL finds its drivers through an application object; a program without one (the lean
// commands) gets one for the length of the command.
std::unique_ptr<QCoreApplication> EnsureCoreApplication(const std::string& program, const CliOptions& options) {
    // Null means that nothing has to be made: either no history is kept, or an application exists
    // already, and Qt allows one at a time. Callers hold the result without testing it.
    if (options.noHistory || QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static std::string argv0;
    static char* argv[2] = {nullptr, nullptr};
    // As in ReadKeys, the application refers to these for its whole life, hence the static
    // storage.
    argv0 = program;
    argv[0] = argv0.data();
    return std::make_unique<QCoreApplication>(argc, argv);
}

// withSearch: the keyword command, the only one that asks a search service; withLinks: the
// keyword and deep link commands, which ask the link index.
std::optional<RunServices> PrepareServices(const ServiceSources& sources, const ServiceHosts& hosts, bool withSearch,
                                           bool withLinks, const std::string& program, InterruptFlags& interrupt) {
    // Gathers the keys for the chosen sources. Serper with Open PageRank asks for two, plus those
    // of the link source when withLinks is set. With an empty list ReadKeys succeeds at once
    // without looking up a key.
    std::vector<KeyedService> needed;
    if (sources.authority == AuthoritySource::OpenPageRank) needed.push_back(KeyedService::OpenPageRank);
    if (withSearch && sources.search == SearchSource::SerpApi) needed.push_back(KeyedService::SerpApi);
    if (withSearch && sources.search == SearchSource::Serper) needed.push_back(KeyedService::Serper);
    if (withLinks)
        for (KeyedService service : LinkSourceKeys(sources.links))
            needed.push_back(service);
    RunServices services;
    if (!ReadKeys(needed, program, services.keys)) return std::nullopt;
    // A second Ctrl-C ends the services' waits and transfers too.
    ServiceTransport transport;
    // The transport holds a pointer to the flag, so the interrupt flags must outlive the services
    // built here.
    transport.cancel = &interrupt.cancel;
    std::string ranksFailure;
    // A statement of its own: ranksFailure must be filled before MakeAuthorityLookup is given it,
    // and C++ does not fix the order in which the arguments of one call are evaluated.
    auto ranks = DomainRanksForRun(sources, ranksFailure);
    services.authority =
        MakeAuthorityLookup(sources, hosts.pageRank, services.keys, transport, std::move(ranks), ranksFailure);
    // Without withSearch these three stay null, which ReportFailures allows for.
    if (withSearch) {
        services.search = MakeSearchClient(sources, services.keys, transport);
        services.searchTally = std::make_unique<SourceTally>(SearchSourceTitle(sources.search, hosts.search));
        services.linkIndexTally = std::make_unique<SourceTally>(LinkIndexTitle(hosts.linkIndex));
    }
    if (withLinks) services.links = MakeLinkIndexClient(sources, services.keys, transport);
    return services;
}

// Cheap checks come first: input, phrases and dry run are settled before a browser is started, a
// key is read or a request is sent. Once the analysis has run, each way out goes through
// history.Finish, so the recorded run gets its final state.
int RunKeywords(const CliOptions& options, const ServiceHosts& hosts, const ServiceSources& sources,
                const std::string& program, const BrowserFactory& makeBrowser, InterruptFlags& interrupt) {
    std::string text;
    std::string error;
    if (!ReadInput(options.input, text, error)) {
        std::fprintf(stderr, "veltrane: %s\n", error.c_str());
        return kExitCannotRun;
    }
    if (Trim(text).empty()) {
        std::fprintf(stderr, "veltrane: no keyword phrases in %s (one per line)\n",
                     options.input == "-" ? "standard input" : options.input.c_str());
        return kExitCannotRun;
    }
    const std::vector<std::string> phrases = PhrasesFromText(text);
    // Stands before the keys are read, so the paid requests can be listed without having a key.
    if (options.dryRun) {
        std::fputs(PaidRequestsText(true, phrases.size(), sources).c_str(), stdout);
        return kExitDone;
    }
    // Only the search page needs the browser. Its application is made first, so a keyring
    // read finds its event loop.
    std::unique_ptr<BrowserPages> browser;
    if (sources.search == SearchSource::Page) {
        // An empty factory means that the calling program was built without a browser.
        if (!makeBrowser) {
            std::fprintf(stderr, "veltrane: the search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        browser = makeBrowser(program);
    }
    std::optional<RunServices> run = PrepareServices(sources, hosts, true, true, program, interrupt);
    if (!run) return kExitCannotRun;
    // An optional, because the constructor may throw and the object must outlive the try block.
    // Opening it before the first search means an unwritable place costs no requests.
    std::optional<TableOutput> output;
    try {
        output.emplace(options.output, options.format, KeywordTableTitles(), options.escapeFormulas);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    KeywordServices services;
    // The callbacks capture this function's locals by reference, so they must not be called after
    // it returns. The browser is null unless the search page is the source, and the search client
    // is null when it is; RunKeywordAnalysis is given sources.search to choose between the two.
    services.phrase.loadSearchPage = [&](const std::string& url) {
        return browser->LoadSearchPage(url, std::string(kSearchPageMarker), kPagePolls * kPollIntervalMs,
                                       interrupt.stop);
    };
    services.phrase.searchService = [&](const std::string& phrase) { return run->search->Search(phrase); };
    services.phrase.expectPageRanks = [&](const std::vector<std::string>& urls) { run->authority->Expect(urls); };
    services.phrase.tally = run->searchTally.get();
    // serviceCounts stays unset when no link client was made.
    if (run->links)
        services.serviceCounts = [&](const std::vector<std::string>& urls) {
            const LinkCountsAnswer answer = run->links->Counts(urls);
            // The first failure is kept and later ones are dropped, so a service that fails for 30
            // phrases is reported once.
            if (run->linksFailure.empty()) run->linksFailure = answer.failure;
            return CountCellsOf(answer);
        };
    services.pageRank = run->PageRank();
    services.batchedPageRank = sources.authority == AuthoritySource::OpenPageRank;
    // The tally sees each page before it is handed on, so a failing link index shows up in
    // ReportFailures. The tally belongs to run; the callback holds a plain pointer to it.
    services.download = [tally = run->linkIndexTally.get()](const std::string& url, std::uint32_t timeoutMs) {
        std::string page = DownloadPageWithTimeout(url, timeoutMs);
        NoteCountPage(tally, page);
        return page;
    };
    services.sleep = [&](std::uint32_t ms) {
        // The politeness pause, with the browser's events served and Ctrl-C heard.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until && !interrupt.stop.load()) {
            if (browser) browser->ServeEvents(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Progress progress("keywords", Progress::StyleFor(options.quiet));
    KeywordRunControl control{options.pauseMs, kKeywordFetchers, &interrupt, [&](int done, int total) {
                                  progress.Update(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
                              }};
    std::vector<PhraseResults> results;
    // Must stand before history, which opens the store through Qt SQL. Locals are destroyed in
    // reverse order, so the application also outlives the store.
    const auto app = EnsureCoreApplication(program, options);
    CommandHistory history(options, KeywordRunDescription(phrases, sources));
    // A false result leaves the progress uncompleted, but the results gathered so far are still
    // recorded and written below.
    if (RunKeywordAnalysis(phrases, {hosts.search, hosts.linkIndex, sources.search}, services, control, results))
        progress.Complete();
    progress.Finish();
    // Recorded before the table is written, so a failed output does not keep the results out of
    // the history.
    if (RunRecorder* recorder = history.Recorder()) recorder->AddPhrases(results);
    try {
        // The window's run starts below the empty row a reset table holds.
        output->WriteRow(GridRow(KeywordTableTitles().size()), "");
        // A row without a result of its own goes out with an empty JSON text.
        for (const KeywordTableRow& row : KeywordTableRows(results))
            output->WriteRow(row.cells, row.result ? KeywordResultJson(*row.result) : std::string());
        output->Finish();
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return history.Finish(kExitCannotRun);
    }
    // Tested after the table is finished, so an interrupted run still leaves its rows behind.
    if (interrupt.stop.load()) {
        std::fprintf(stderr, "veltrane: interrupted; the phrases done so far are written\n");
        return history.Finish(kExitInterrupted);
    }
    // The sources are reported first because Finish needs the final status. Done and incomplete
    // are both stored as a complete run and can both be compared.
    return history.Finish(run->ReportFailures(kExitDone, interrupt));
}

// The inlink list of a deep link run from the link-index service: false, with the reason on
// standard error, when the service failed; an empty list is said and leaves an empty table.
bool ListInlinksFromService(const CliOptions& options, LinkSource source, RunServices& run, InterruptFlags& interrupt,
                            StringTable& inlinks) {
    if (!options.quiet)
        std::fprintf(stderr, "veltrane: asking the link index for the pages linking to %s\n", options.input.c_str());
    const InlinkAnswer answer = run.links->Inlinks(options.input);
    // Tested before the failure: the interruption may itself have ended the transfer, and would
    // then be reported as a fault of the service.
    if (interrupt.stop.load()) {
        std::fprintf(stderr, "veltrane: interrupted before the inlink list came\n");
        return false;
    }
    if (!answer.failure.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", answer.failure.c_str());
        return false;
    }
    // An empty answer is not a failure: the message is printed even with --quiet, and the run goes
    // on with no pages to check.
    if (answer.pages.empty())
        std::fprintf(stderr, "veltrane: %s: the link index lists no linking pages for %s\n",
                     std::string(LinkSourceTitle(source)).c_str(), options.input.c_str());
    FillInlinkRows(inlinks, answer.pages);
    return true;
}

// Works in two phases: first the list of linking pages, from a service or from the search page in
// the browser, then the link check over that list. Both ways fill the same table and leave run
// set, so the second phase does not depend on the source.
int RunDeepLink(const CliOptions& options, const ServiceHosts& hosts, const ServiceSources& sources,
                const std::string& program, const BrowserFactory& makeBrowser, InterruptFlags& interrupt) {
    if (Trim(options.input).empty()) {
        std::fprintf(stderr, "veltrane: deeplink needs a site address\n");
        return kExitUsage;
    }
    if (options.dryRun) {
        std::fputs(PaidRequestsText(false, 0, sources).c_str(), stdout);
        return kExitDone;
    }
    // Checked before the first phase, so a bad place to write costs no work.
    try {
        // Opened just to learn whether it throws; it is closed again at the end of the try block.
        TableOutput probe(options.output, options.format, LinkCheckTitles(false));
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    std::optional<RunServices> run;
    // The code below reads the addresses from column 0, starting at row 1; row 0 is passed over.
    StringTable inlinks(4, 2);
    if (sources.links != LinkSource::Page) {
        run = PrepareServices(sources, hosts, false, true, program, interrupt);
        if (!run) return kExitCannotRun;
        // False stands for both an interruption and a failure; the stop flag tells which status to
        // return.
        if (!ListInlinksFromService(options, sources.links, *run, interrupt, inlinks))
            return interrupt.stop.load() ? kExitInterrupted : kExitCannotRun;
    } else {
        if (!makeBrowser) {
            std::fprintf(stderr, "veltrane: the inlink search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        // Made before PrepareServices, so that a keyring read finds a running application. It
        // lives to the end of this branch and is gone before the link check starts.
        const std::unique_ptr<BrowserPages> browser = makeBrowser(program);
        // Both flags are false: the list comes from the page, so no link key is asked for and
        // run->links stays null.
        run = PrepareServices(sources, hosts, false, false, program, interrupt);
        if (!run) return kExitCannotRun;
        if (!options.quiet)
            std::fprintf(stderr, "veltrane: asking the link index for the pages linking to %s\n",
                         options.input.c_str());
        const std::string page = browser->LoadInlinkSearchPage(InlinkSearchRequest(hosts.linkIndex, options.input),
                                                               ReadyMarker(hosts.linkIndex), interrupt.stop);
        const std::string address = ExportAddressOf(page);
        std::string exportText;
        // No address or an interruption leaves exportText empty; the two tests below tell these
        // cases apart.
        if (!address.empty() && !interrupt.stop.load())
            exportText = DownloadPageWithTimeout(address, kExportDownloadTimeoutMs);
        // Comes before the test for an empty text, since an interrupted download would otherwise
        // be reported as a missing list.
        if (interrupt.stop.load()) {
            std::fprintf(stderr, "veltrane: interrupted before the inlink list came\n");
            return kExitInterrupted;
        }
        if (exportText.empty()) {
            // The reason names the first step that failed: no page, then a page without an export
            // link, then a link whose download gave nothing.
            std::fprintf(stderr, "veltrane: the link index gave no inlink list for %s (%s)\n", options.input.c_str(),
                         page.empty()      ? "its search page did not come"
                         : address.empty() ? "no export link on its search page"
                                           : "the export could not be downloaded");
            return kExitCannotRun;
        }
        FillInlinkList(inlinks, exportText);
    }

    LinkCheckCommandInput input;
    int next = 1;
    // Hands out one address for each call and returns false at the end. With 6 rows it gives rows
    // 1 to 5 and then stops. It holds inlinks and next by reference, so both must last until the
    // check is over.
    input.pages = [&](std::string& url) {
        if (next >= inlinks.RowCount()) return false;
        url = inlinks.Cell(0, next++);
        return true;
    };
    // Row 0 is not counted: 6 rows make a total of 5, and a longer list is cut to
    // kInlinkCheckLimit, so the progress total agrees with the pages that are checked.
    input.knownTotal = static_cast<std::size_t>(std::min(inlinks.RowCount() - 1, kInlinkCheckLimit));
    input.checkLimit = static_cast<std::size_t>(kInlinkCheckLimit);
    input.site = options.input;
    input.sources = sources;
    const auto app = EnsureCoreApplication(program, options);
    // Every page that may be checked is announced up front, as the window does, so the
    // first figures go out in batches.
    std::vector<std::string> announced;
    // Stops at the same limit as the check, so no figures are requested for pages beyond it.
    for (int row = 1; row < inlinks.RowCount() && row <= kInlinkCheckLimit; ++row)
        announced.push_back(inlinks.Cell(0, row));
    run->authority->Expect(announced);
    input.pageRank = run->PageRank();
    input.fetch = Fetcher();
    // The check runs to its end before its status reaches ReportFailures, so failures met during
    // the check are included.
    return run->ReportFailures(RunLinkCheckCommand(options, input, interrupt), interrupt);
}

// The linking pages come from a file, so the run needs no browser, no search and no link client,
// just the authority figures and the pages themselves.
int RunBacklinks(const CliOptions& options, const ServiceHosts& hosts, const ServiceSources& sources,
                 const std::string& program, InterruptFlags& interrupt) {
    BacklinkExport list = ReadBacklinkExportFile(options.input);
    if (!list.error.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", list.error.c_str());
        return kExitCannotRun;
    }
    // A site given with --site wins over the one derived from the export's target pages.
    const std::string site = options.site.empty() ? SiteOfTargets(list.pages) : options.site;
    if (site.empty()) {
        std::fprintf(stderr, "veltrane: %s names no target pages; say which site the links point to with --site\n",
                     options.input.c_str());
        return kExitUsage;
    }
    if (list.pages.empty()) {
        std::fprintf(stderr, "veltrane: no linking pages in %s\n", options.input.c_str());
        return kExitCannotRun;
    }
    // With both flags false the only key that can be needed is the one for Open PageRank.
    std::optional<RunServices> run = PrepareServices(sources, hosts, false, false, program, interrupt);
    if (!run) return kExitCannotRun;
    if (!options.quiet)
        std::fprintf(stderr, "veltrane: %zu linking page%s read from %s, %zu line%s skipped; checking links to %s\n",
                     list.pages.size(), list.pages.size() == 1 ? "" : "s", options.input.c_str(),
                     list.skipped.size(), list.skipped.size() == 1 ? "" : "s", site.c_str());

    LinkCheckCommandInput input;
    std::size_t next = 0;
    input.pages = [&](std::string& url) {
        // Moving the addresses out empties the strings but leaves the size of list.pages as it
        // was, so this bound holds to the end.
        if (next >= list.pages.size()) return false;
        // Each row is handed over once; what the engine holds is all that stays.
        url = std::move(list.pages[next++].linkingPage);
        // Announced as it is read (ahead of its check), so the figures go out in batches.
        run->authority->Expect({url});
        return true;
    };
    // The whole file counts here; unlike the deep link command, no checkLimit is set.
    input.knownTotal = list.pages.size();
    input.site = site;
    input.sources = sources;
    const auto app = EnsureCoreApplication(program, options);
    input.pageRank = run->PageRank();
    input.fetch = Fetcher();
    return run->ReportFailures(RunLinkCheckCommand(options, input, interrupt), interrupt);
}

} // namespace

// Lets the caller decide on a browser before the run. The conditions repeat those in RunKeywords
// and RunDeepLink; if they drift apart, a run that needs the browser may find none.
bool CommandNeedsBrowser(const std::string& command, const std::vector<std::string>& args,
                         const ServiceSources& sources) {
    // These two have their own argument handling and must not reach ParseCliOptions.
    if (command == "ranks" || command == "history") return false;
    const CliOptions options = ParseCliOptions(command, args);
    // Help and usage errors end in printed text, so no browser is needed for them.
    if (options.help || !options.error.empty()) return false;
    switch (options.kind) {
    case CliCommandKind::Keywords:
        return !options.dryRun && sources.search == SearchSource::Page;
    case CliCommandKind::DeepLink:
        return !options.dryRun && sources.links == LinkSource::Page;
    case CliCommandKind::Backlinks:
        return false;
    }
    return false;
}

// Builds one line for each paid service among the sources. With 30 phrases and Serper the text is
// "Serper: 30 requests"; Open PageRank adds "Open PageRank: at most 30 requests". Without keywords
// the phrase count is not used.
std::string PaidRequestsText(bool keywords, std::size_t phrases, const ServiceSources& sources) {
    std::string text;
    const auto line = [&text](std::string_view service, std::size_t requests, bool atMost) {
        text += std::string(service) + ": " + (atMost ? "at most " : "") + std::to_string(requests) +
                (requests == 1 ? " request\n" : " requests\n");
    };
    if (keywords) {
        if (sources.search == SearchSource::SerpApi) line("SerpApi", phrases, false);
        if (sources.search == SearchSource::Serper) line("Serper", phrases, false);
        // One batch per phrase, and one count request per phrase: a phrase has one page of
        // results, well inside every batch limit.
        if (sources.authority == AuthoritySource::OpenPageRank) line("Open PageRank", phrases, true);
        // The requests for a single phrase times the number of phrases: if a source takes 2 for
        // one, 30 phrases make 60.
        if (sources.links != LinkSource::Page)
            line(LinkSourceTitle(sources.links), phrases * CountRequestsFor(sources.links, 1), false);
    } else {
        if (sources.links == LinkSource::DataForSeo) line(LinkSourceTitle(sources.links), 1, false);
        if (sources.links == LinkSource::Moz)
            line(LinkSourceTitle(sources.links), MostInlinkRequestsFor(sources.links), true);
        // Rounds up to whole batches: a limit of 1000 rows in batches of 100 would make (1000 +
        // 99) / 100 = 10, and 1001 rows would make 11.
        if (sources.authority == AuthoritySource::OpenPageRank)
            line("Open PageRank", (kInlinkRowLimit + kOpenPageRankBatch - 1) / kOpenPageRankBatch, true);
    }
    return text.empty() ? "No paid service: the run sends no paid requests.\n" : text;
}

// The order matters: help and usage errors return before any file is touched, and the places to
// write are tested before the interrupt handler is installed and the run begins. The options live
// here for the whole run, as the history keeps a reference to them.
int RunHeadlessCommand(const std::string& command, const std::vector<std::string>& args, const ServiceHosts& hosts,
                       const ServiceSources& sources, bool help, const std::string& program,
                       const BrowserFactory& browser) {
    if (command == "ranks") return RunRanksCommand(args, sources, help, InstallInterruptHandler());
    if (command == "history") {
        // Default options have noHistory false, so an application is made here unless one exists
        // already.
        const auto app = EnsureCoreApplication(program, CliOptions{});
        return RunHistoryCommand(args, help);
    }
    CliOptions options = ParseCliOptions(command, args);
    if (const auto status = HelpOrUsageError(help || options.help, options.error, CliUsageText(command)))
        return *status;
    // The saved setting is read when the flag was not given; it can turn the escaping on, but the
    // command line has no part in turning it off here.
    if (!options.escapeFormulas) {
        const std::unique_ptr<QSettings> settings = ProgramSettings();
        options.escapeFormulas = SavedEscapeFormulas(*settings);
    }
    // Every place a run writes is checked before it starts.
    try {
        CheckWritable(options.output);
        if (!options.occurrences.empty()) CheckWritable(options.occurrences);
        if (!options.changes.empty()) CheckWritable(options.changes);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }
    InterruptFlags& interrupt = InstallInterruptHandler();
    switch (options.kind) {
    case CliCommandKind::Keywords:
        return RunKeywords(options, hosts, sources, program, browser, interrupt);
    case CliCommandKind::DeepLink:
        return RunDeepLink(options, hosts, sources, program, browser, interrupt);
    case CliCommandKind::Backlinks:
        return RunBacklinks(options, hosts, sources, program, interrupt);
    }
    // Reached just for a kind outside the enumerators, since each case above returns.
    return kExitUsage;
}

} // namespace veltrane
