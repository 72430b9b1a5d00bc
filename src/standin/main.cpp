// veltrane-standin --port N [--seed S] [--workers N] [--head-deadline MS] [--latency-ms MS] [--loopback-sites N]
//                  [--cut-ranks-after BYTES] [--api-latency-ms MS] [--api-rate N]
// Serves the web search, link index and PageRank services, a web graph release and the linking pages on
// 127.0.0.1, generated from the request and the seed. Stops on SIGINT or SIGTERM.

#include "StandinServer.h"
#include "standin/LoopbackSites.h"
#include "standin/Query.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace {

// The ranges and defaults here are written by hand and must follow the limits in ParseOptions and
// the values in Options.
constexpr char kUsage[] =
    "usage: veltrane-standin --port N [--seed S] [--workers N] [--head-deadline MS] [--latency-ms MS]\n"
    "                        [--loopback-sites N] [--cut-ranks-after BYTES] [--api-latency-ms MS] [--api-rate N]\n"
    "  --port N            port on 127.0.0.1 to listen on, 0 for any free port\n"
    "  --seed S            seed of the generated content (default 1)\n"
    "  --workers N         threads answering requests, 1 to 4096 (default 256)\n"
    "  --head-deadline MS  time a client has to send a whole request head, 100 to 600000 (default 10000)\n"
    "  --latency-ms MS     every linking page answers MS milliseconds later (measurements)\n"
    "  --loopback-sites N  linking sites site-0 ... site-(N-1) also listen on 127.1.0.1, 127.1.0.2, ...\n"
    "                      on the same port, for clients that do not resolve *.localhost\n"
    "  --cut-ranks-after BYTES  the first whole download of the domain ranks file is cut after\n"
    "                      BYTES bytes (resume tests)\n"
    "  --api-latency-ms MS every data service answer (SerpApi, Serper, Open PageRank, link indexes)\n"
    "                      comes MS milliseconds later (measurements)\n"
    "  --api-rate N        data service requests a second before 429, 0 for no limit (default 8)\n";

// These values hold for options left out, except port, which ParseOptions insists on.
// cutRanksAfter uses -1 for no cut because 0 is a real position: headers, then no body.
struct Options {
    int port = 0;
    veltrane::standin::Seed seed = 1;
    std::size_t workers = veltrane::standin::StandinServer::kWorkerThreads;
    std::chrono::milliseconds headDeadline = veltrane::standin::kHeadDeadline;
    int latencyMs = 0;
    int loopbackSites = 0;
    long long cutRanksAfter = -1;
    int apiLatencyMs = 0;
    int apiRate = veltrane::standin::kApiRequestsPerSecond;
};

// Reads the arguments as pairs of name and value. An unknown name, a missing value or one out of
// range gives nullopt, and main then prints the usage text. When an option is repeated, the last
// one wins.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // Checked before the name is looked at, so "--port 8080 --help" fails here: the last
        // argument has no value.
        if (i + 1 >= argc) return std::nullopt;
        // Steps over the value; the loop's own step then reaches the next name.
        const std::string_view value = argv[++i];
        if (name == "--port") {
            const auto port = veltrane::standin::ParseCount(value, 65535);
            if (!port) return std::nullopt;
            options.port = static_cast<int>(*port);
            // Kept apart from the port's value, since 0 is a valid request for any free port.
            havePort = true;
        } else if (name == "--seed") {
            const auto seed = veltrane::standin::ParseCount(value, UINT64_MAX);
            if (!seed) return std::nullopt;
            options.seed = *seed;
        } else if (name == "--workers") {
            const auto workers = veltrane::standin::ParseCount(value, 4096);
            // ParseCount is given an upper limit only, so 0 needs its own test.
            if (!workers || *workers == 0) return std::nullopt;
            options.workers = static_cast<std::size_t>(*workers);
        } else if (name == "--head-deadline") {
            const auto ms = veltrane::standin::ParseCount(value, 600000);
            // The lower bound is tested here: 99 is refused, 100 accepted.
            if (!ms || *ms < 100) return std::nullopt;
            options.headDeadline = std::chrono::milliseconds(*ms);
        } else if (name == "--latency-ms") {
            const auto ms = veltrane::standin::ParseCount(value, 600000);
            if (!ms) return std::nullopt;
            options.latencyMs = static_cast<int>(*ms);
        } else if (name == "--api-latency-ms" || name == "--api-rate") {
            // Both options share one limit, which fits an int. The conditional below yields the
            // chosen field itself, so the assignment writes straight into options.
            const auto n = veltrane::standin::ParseCount(value, 600000);
            if (!n) return std::nullopt;
            (name == "--api-rate" ? options.apiRate : options.apiLatencyMs) = static_cast<int>(*n);
        } else if (name == "--cut-ranks-after") {
            // The limit is 2 to the power of 40, one TiB, well within long long.
            const auto bytes = veltrane::standin::ParseCount(value, 1ull << 40);
            if (!bytes) return std::nullopt;
            options.cutRanksAfter = static_cast<long long>(*bytes);
        } else if (name == "--loopback-sites") {
            // 0 is accepted and leaves the loopback sites off, as main asks for them only above 0.
            const auto count = veltrane::standin::ParseCount(value, veltrane::standin::kMaxLoopbackSites);
            if (!count) return std::nullopt;
            options.loopbackSites = static_cast<int>(*count);
        } else {
            return std::nullopt;
        }
    }
    if (!havePort) return std::nullopt;
    return options;
}

} // namespace

// The order matters: signals are blocked before any thread starts, the port is bound before the
// loopback sites, and the settings are made before Run. Bad options return 2; an address that
// cannot be bound returns 1.
int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // A client that hangs up mid-answer must not end the server; the stop signals are
    // taken by one thread with sigwait, so that no handler runs inside a signal.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask, so it must be set before the first one starts. A thread with
    // these signals unblocked could receive one, and the default action would end the process
    // without a call to Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every open connection is a descriptor: allow as many as the system lets us, so that
    // thousands of idle clients do not starve the accept loop.
    rlimit files{};
    // Raises the soft limit to the hard one, which needs no privilege. If either call fails, the
    // server goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    veltrane::standin::StandinServer server(options->seed, options->workers, options->headDeadline);
    // With --port 0 this is the port the system chose, so the addresses printed below use it and
    // not options->port.
    const int port = server.Bind(options->port);
    if (port < 0) {
        std::fprintf(stderr, "veltrane-standin: cannot listen on 127.0.0.1:%d\n", options->port);
        return 1;
    }
    // The setters for the page latency and the cut write plain fields that handlers read without a
    // lock, so they belong before Run, while no request is being served.
    server.SetLatency(options->latencyMs);
    server.SetApiLatency(options->apiLatencyMs);
    server.SetApiRequestsPerSecond(options->apiRate);
    server.CutFirstRanksDownloadAfter(options->cutRanksAfter);
    // Needs the bound port, and comes before signalWaiter starts: returning from main with that
    // thread unjoined would call std::terminate.
    if (options->loopbackSites > 0 && !server.ListenOnLoopbackSites(options->loopbackSites)) {
        std::fprintf(stderr,
                     "veltrane-standin: cannot listen on the loopback site addresses 127.1.0.1 ... at port %d\n", port);
        return 1;
    }

    // Written by the waiting thread and read by main, hence atomic.
    std::atomic<bool> stopping = false;
    std::thread signalWaiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // Set before Stop, so that main finds it true when Stop is what made Run return.
        stopping = true;
        server.Stop();
    });

    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    std::printf("listening on %s\n", base.c_str());
    // A pipe is buffered in blocks; flushing here lets a program that started the server read the
    // address at once.
    std::fflush(stdout);
    // In these formats %% prints one percent sign, so %%22PHRASE%%22 comes out as %22PHRASE%22, a
    // phrase in encoded quotes.
    std::printf("web search:        %s/search?hl=en&source=hp&q=%%22PHRASE%%22\n", base.c_str());
    std::printf("link index counts: %s/search?p=URL&bwm=i&bwmo=&bwmf=u (bwmf=s for the whole site)\n", base.c_str());
    std::printf("inlink search:     %s/search?p=SITE&fr=sfp&bwm=i, TSV export at /export?p=SITE\n", base.c_str());
    std::printf("PageRank:          %s/search?client=navclient-auto&ch=6CHECKSUM&features=Rank&q=info:URL\n",
                base.c_str());
    std::printf("linking pages:     http://NAME.localhost:%d/... and http://www.NAME.localhost:%d/...\n", port, port);
    std::printf("web graph ranks:   %s/graphinfo.json and %s/projects/hyperlinkgraph/...\n", base.c_str(),
                base.c_str());
    std::printf("fault routes:      %s/fault/{status,size,nul,stall,drip,redirect,reset}\n", base.c_str());
    std::printf("odd counts:        http://odd-counts.localhost:%d/search?... lists results on sites whose count\n"
                "                   pages hold odd texts (32,81k, 677 148, 7,402,544,976) or error pages\n",
                port);
    std::printf("bench page list:   %s/bench/pages?n=COUNT&to=SITE[&sites=N]\n", base.c_str());
    std::printf("change a page:     %s/standin/change?page=URL&to=nolink|nofollow|notfound|text:WORDS|restore\n",
                base.c_str());
    // Sites count from 0, so with 3 of them the last index is 2, which the usage text places at
    // 127.1.0.3.
    if (options->loopbackSites > 0)
        std::printf("loopback sites:    %d, http://127.1.0.1:%d/ to http://%s:%d/\n", options->loopbackSites, port,
                    veltrane::standin::LoopbackSiteAddress(options->loopbackSites - 1).c_str(), port);
    // Run blocks from here on; without this flush the list could stay in the buffer until the
    // server ends.
    std::fflush(stdout);

    const bool served = server.Run();
    // When Run returns without a stop signal, the waiter is still blocked in sigwait and join
    // would hang. Sending SIGTERM to that very thread wakes it.
    if (!stopping) pthread_kill(signalWaiter.native_handle(), SIGTERM);
    // The thread uses main's local variables by reference, so it has to finish before they go
    // away.
    signalWaiter.join();
    return served || stopping ? 0 : 1;
}
