#pragma once

#include "LoopbackListeners.h"
#include "RawTargetServer.h"
#include "ShutdownSignal.h"
#include "standin/ApiRoutes.h"
#include "standin/Content.h"
#include "standin/PageChanges.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <cstddef>

namespace veltrane::standin {

// cpp-httplib around the page generator: one catch-all handler that sends /fault/ to the
// fault routes and everything else to RouteRequest.
class StandinServer final {
public:
    // Enough workers for every link-check worker of a run plus the browser and the analysis
    // at once; stalls hold a worker for seconds.
    static constexpr std::size_t kWorkerThreads = 256;

    explicit StandinServer(Seed seed, std::size_t workers = kWorkerThreads,
                           std::chrono::milliseconds headDeadline = kHeadDeadline);
    StandinServer(const StandinServer&) = delete;
    StandinServer& operator=(const StandinServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port); the bound port, or -1.
    int Bind(int port);
    // For measurements, set before Run: every linking page answers latencyMs later; the
    // first count loopback sites (LoopbackSites.h) listen on the bound port too. False when
    // those addresses cannot be bound.
    void SetLatency(int latencyMs) { latencyMs_ = latencyMs; }
    // The data services' answers: each latencyMs later, and a limit of requests a second (0: none).
    void SetApiLatency(int latencyMs) { apis_.SetLatency(latencyMs); }
    void SetApiRequestsPerSecond(int requests) { apis_.SetRequestsPerSecond(requests); }
    bool ListenOnLoopbackSites(int count);
    // For the download tests, set before Run: the first whole request for the domain ranks
    // file gets its headers and this many bytes, then the connection is cut.
    void CutFirstRanksDownloadAfter(long long bytes) { cutRanksAfter_ = bytes; }
    // Serves until Stop; false when serving failed.
    bool Run();
    // From any thread: wakes every waiting handler and ends Run.
    void Stop();

private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    void ServeDomainRanks(std::string_view path, const httplib::Request& request, httplib::Response& response);
    void ServeBenchPageList(std::string_view query, const std::string& hostPort, httplib::Response& response);

    Seed seed_;
    ApiRoutes apis_{seed_};
    PageChanges changes_{seed_};
    ShutdownSignal shutdown_;
    RawTargetServer server_;
    int listenSocket_ = -1;
    int port_ = 0;
    int latencyMs_ = 0;
    int loopbackSites_ = 0;
    LoopbackListeners loopback_;
    std::once_flag ranksMade_;
    std::string ranksGzip_;
    long long cutRanksAfter_ = -1;
    std::atomic<bool> ranksCut_{false};
};

} // namespace veltrane::standin
