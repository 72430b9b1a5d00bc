#include "cli/Commands.h"

#include "cli/CliOptions.h"
#include "cli/CommandHistory.h"
#include "cli/HistoryCommand.h"
#include "cli/Interrupt.h"
#include "cli/KeywordCommand.h"
#include "cli/LinkCheckCommand.h"
#include "cli/Progress.h"
#include "cli/TableOutput.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/BacklinkExport.h"
#include "deeplink/InlinkList.h"
#include "deeplink/Scheduler.h"
#include "keywords/KeywordRun.h"
#include "net/Authority.h"
#include "net/Download.h"
#include "net/Fetch.h"
#include "net/SearchApi.h"
#include "store/KeyStore.h"

#include <QCoreApplication>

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

constexpr int kKeywordFetchers = 8;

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

LinkCheckEngine::Fetcher Fetcher() {
    return [](const FetchRequest& request) { return Fetch(request); };
}

// The data services of one run, made as the windows make theirs: the same lookups and
// clients, keys from the same key store, read once at the start.
struct RunServices {
    FixedKeys keys;
    std::shared_ptr<AuthorityLookup> authority;
    std::unique_ptr<SearchClient> search; // none for the search page
    std::string searchFailure;            // the search service's first failure of the run

    PageFetcher PageRank() const {
        return [lookup = authority](const std::string& url) { return lookup->PageRankOf(url); };
    }
    // One line per service that failed in this run, as the windows' message says it.
    void ReportFailures() const {
        if (!searchFailure.empty()) std::fprintf(stderr, "veltrane: %s\n", searchFailure.c_str());
        if (const std::string failure = authority->Failure(); !failure.empty())
            std::fprintf(stderr, "veltrane: %s\n", failure.c_str());
    }
};

// A keyring is asked only where a session bus runs; without one (a server, a scheduler)
// the environment variables are the keys.
bool KeyringReachable() {
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

// The keys the chosen sources need, from the environment or the keyring. False, with a
// message, when one is missing.
bool ReadKeys(const std::vector<KeyedService>& needed, const std::string& program, FixedKeys& keys) {
    KeyStore store(KeyringReachable());
    std::unique_ptr<QCoreApplication> keyringApp;
    for (KeyedService service : needed) {
        const bool fromEnvironment = store.FromEnvironment(service);
        // The keyring's answers come through an event loop.
        if (!fromEnvironment && KeyringReachable() && !QCoreApplication::instance()) {
            static int argc = 1;
            static std::string argv0;
            static char* argv[2] = {nullptr, nullptr};
            argv0 = program;
            argv[0] = argv0.data();
            keyringApp = std::make_unique<QCoreApplication>(argc, argv);
        }
        std::string key = store.Key(service);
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
    if (options.noHistory || QCoreApplication::instance()) return nullptr;
    static int argc = 1;
    static std::string argv0;
    static char* argv[2] = {nullptr, nullptr};
    argv0 = program;
    argv[0] = argv0.data();
    return std::make_unique<QCoreApplication>(argc, argv);
}

// withSearch: the keyword command, the only one that asks a search service.
std::optional<RunServices> PrepareServices(const ServiceSources& sources, const ServiceHosts& hosts, bool withSearch,
                                           const std::string& program, InterruptFlags& interrupt) {
    std::vector<KeyedService> needed;
    if (sources.authority == AuthoritySource::OpenPageRank) needed.push_back(KeyedService::OpenPageRank);
    if (withSearch && sources.search == SearchSource::SerpApi) needed.push_back(KeyedService::SerpApi);
    if (withSearch && sources.search == SearchSource::Serper) needed.push_back(KeyedService::Serper);
    RunServices services;
    if (!ReadKeys(needed, program, services.keys)) return std::nullopt;
    // A second Ctrl-C ends the services' waits and transfers too.
    ServiceTransport transport;
    transport.cancel = &interrupt.cancel;
    services.authority = MakeAuthorityLookup(sources, hosts.pageRank, services.keys, transport);
    if (withSearch) services.search = MakeSearchClient(sources, services.keys, transport);
    return services;
}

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
    // Only the search page needs the browser. Its application is made first, so a keyring
    // read finds its event loop.
    std::unique_ptr<BrowserPages> browser;
    if (sources.search == SearchSource::Page) {
        if (!makeBrowser) {
            std::fprintf(stderr, "veltrane: the search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        browser = makeBrowser(program);
    }
    std::optional<RunServices> run = PrepareServices(sources, hosts, true, program, interrupt);
    if (!run) return kExitCannotRun;
    std::optional<TableOutput> output;
    try {
        output.emplace(options.output, options.format, KeywordTableTitles());
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    KeywordServices services;
    services.phrase.loadSearchPage = [&](const std::string& url) {
        return browser->LoadSearchPage(url, std::string(kSearchPageMarker), kPagePolls * kPollIntervalMs,
                                       interrupt.stop);
    };
    services.phrase.searchService = [&](const std::string& phrase) { return run->search->Search(phrase); };
    services.phrase.expectPageRanks = [&](const std::vector<std::string>& urls) { run->authority->Expect(urls); };
    services.phrase.noteFailure = [&](const std::string& message) {
        if (run->searchFailure.empty()) run->searchFailure = message;
    };
    services.pageRank = run->PageRank();
    services.batchedPageRank = sources.authority == AuthoritySource::OpenPageRank;
    services.download = [](const std::string& url, std::uint32_t timeoutMs) {
        return DownloadPageWithTimeout(url, timeoutMs);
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
    const auto app = EnsureCoreApplication(program, options);
    RunDescription description;
    description.kind = RunKind::Keywords;
    for (const std::string& phrase : phrases)
        description.target += (description.target.empty() ? "" : "\n") + phrase;
    description.sources = SourcesText(sources, true);
    CommandHistory history(options, description);
    RunKeywordAnalysis(phrases, {hosts.search, hosts.linkIndex, sources.search}, services, control, results);
    progress.Finish();
    run->ReportFailures();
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
    if (interrupt.stop.load()) {
        std::fprintf(stderr, "veltrane: interrupted; the phrases done so far are written\n");
        return history.Finish(kExitInterrupted);
    }
    return history.Finish(kExitDone);
}

int RunDeepLink(const CliOptions& options, const ServiceHosts& hosts, const ServiceSources& sources,
                const std::string& program, const BrowserFactory& makeBrowser, InterruptFlags& interrupt) {
    if (Trim(options.input).empty()) {
        std::fprintf(stderr, "veltrane: deeplink needs a site address\n");
        return kExitUsage;
    }
    // Checked before the first phase, so a bad place to write costs no work.
    try {
        TableOutput probe(options.output, options.format, LinkCheckTitles(false));
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    std::optional<RunServices> run;
    StringTable inlinks(4, 2);
    {
        if (!makeBrowser) {
            std::fprintf(stderr, "veltrane: the inlink search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        const std::unique_ptr<BrowserPages> browser = makeBrowser(program);
        run = PrepareServices(sources, hosts, false, program, interrupt);
        if (!run) return kExitCannotRun;
        if (!options.quiet)
            std::fprintf(stderr, "veltrane: asking the link index for the pages linking to %s\n",
                         options.input.c_str());
        const std::string page = browser->LoadInlinkSearchPage(InlinkSearchRequest(hosts.linkIndex, options.input),
                                                               ReadyMarker(hosts.linkIndex), interrupt.stop);
        const std::string address = ExportAddressOf(page);
        std::string exportText;
        if (!address.empty() && !interrupt.stop.load())
            exportText = DownloadPageWithTimeout(address, kExportDownloadTimeoutMs);
        if (interrupt.stop.load()) {
            std::fprintf(stderr, "veltrane: interrupted before the inlink list came\n");
            return kExitInterrupted;
        }
        if (exportText.empty()) {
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
    input.pages = [&](std::string& url) {
        if (next >= inlinks.RowCount()) return false;
        url = inlinks.Cell(0, next++);
        return true;
    };
    input.knownTotal = static_cast<std::size_t>(std::min(inlinks.RowCount() - 1, kInlinkCheckLimit));
    input.checkLimit = static_cast<std::size_t>(kInlinkCheckLimit);
    input.site = options.input;
    input.sources = SourcesText(sources, false);
    const auto app = EnsureCoreApplication(program, options);
    // Every page that may be checked is announced up front, as the window does, so the
    // first figures go out in batches.
    std::vector<std::string> announced;
    for (int row = 1; row < inlinks.RowCount() && row <= kInlinkCheckLimit; ++row)
        announced.push_back(inlinks.Cell(0, row));
    run->authority->Expect(announced);
    input.pageRank = run->PageRank();
    input.fetch = Fetcher();
    const int status = RunLinkCheckCommand(options, input, interrupt);
    run->ReportFailures();
    return status;
}

int RunBacklinks(const CliOptions& options, const ServiceHosts& hosts, const ServiceSources& sources,
                 const std::string& program, InterruptFlags& interrupt) {
    BacklinkExport list = ReadBacklinkExportFile(options.input);
    if (!list.error.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", list.error.c_str());
        return kExitCannotRun;
    }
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
    std::optional<RunServices> run = PrepareServices(sources, hosts, false, program, interrupt);
    if (!run) return kExitCannotRun;
    if (!options.quiet)
        std::fprintf(stderr, "veltrane: %zu linking pages read from %s, %zu lines skipped; checking links to %s\n",
                     list.pages.size(), options.input.c_str(), list.skipped.size(), site.c_str());

    LinkCheckCommandInput input;
    std::size_t next = 0;
    input.pages = [&](std::string& url) {
        if (next >= list.pages.size()) return false;
        // Each row is handed over once; what the engine holds is all that stays.
        url = std::move(list.pages[next++].linkingPage);
        // Announced as it is read (ahead of its check), so the figures go out in batches.
        run->authority->Expect({url});
        return true;
    };
    input.knownTotal = list.pages.size();
    input.site = site;
    input.sources = SourcesText(sources, false);
    const auto app = EnsureCoreApplication(program, options);
    input.pageRank = run->PageRank();
    input.fetch = Fetcher();
    const int status = RunLinkCheckCommand(options, input, interrupt);
    run->ReportFailures();
    return status;
}

} // namespace

bool CommandNeedsBrowser(const std::string& command, const std::vector<std::string>& args,
                         const ServiceSources& sources) {
    if (command == "history") return false;
    const CliOptions options = ParseCliOptions(command, args);
    if (options.help || !options.error.empty()) return false;
    switch (options.kind) {
    case CliCommandKind::Keywords:
        return sources.search == SearchSource::Page;
    case CliCommandKind::DeepLink:
        return true;
    case CliCommandKind::Backlinks:
        return false;
    }
    return false;
}

int RunHeadlessCommand(const std::string& command, const std::vector<std::string>& args, const ServiceHosts& hosts,
                       const ServiceSources& sources, bool help, const std::string& program,
                       const BrowserFactory& browser) {
    if (command == "history") {
        const auto app = EnsureCoreApplication(program, CliOptions{});
        return RunHistoryCommand(args, help);
    }
    CliOptions options = ParseCliOptions(command, args);
    if (help || options.help) {
        std::fputs(CliUsageText(command).c_str(), stdout);
        return kExitDone;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "veltrane: %s\n\n%s", options.error.c_str(), CliUsageText(command).c_str());
        return kExitUsage;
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
    return kExitUsage;
}

} // namespace veltrane
