#include "StandinServer.h"

#include "FaultRoutes.h"
#include "standin/DomainRanks.h"
#include "standin/LoopbackSites.h"
#include "standin/Query.h"
#include "standin/Routes.h"

#include <sys/socket.h>

#include <chrono>

namespace veltrane::standin {

namespace {

// The kernel may lower this to its own limit, net.core.somaxconn on Linux.
constexpr int kListenBacklog = 1024;

} // namespace

StandinServer::StandinServer(Seed seed, std::size_t workers, std::chrono::milliseconds headDeadline)
    : seed_(seed), server_(workers, headDeadline) {
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(10, 0);
    server_.set_keep_alive_timeout(5);
    server_.set_keep_alive_max_count(100);
    server_.set_payload_max_length(64 * 1024);
    // httplib calls this while it creates the listening socket, which is how Bind gets the
    // descriptor for its second listen. It replaces httplib's default options, so SO_REUSEADDR is
    // set here; it lets a restarted server bind while old connections linger in TIME_WAIT.
    server_.set_socket_options([this](socket_t sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listenSocket_ = sock;
    });
    // An exception thrown in a handler ends as a plain 500, without its text.
    server_.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("internal error\n", "text/plain");
    });
    server_.Get(".*",
                [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
    server_.Post(".*",
                 [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
}

int StandinServer::Bind(int port) {
    int bound = -1;
    if (port == 0)
        bound = server_.bind_to_any_port("127.0.0.1");
    else if (server_.bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0) return -1;
    // cpp-httplib listens with a backlog of 5, too short for a burst of a hundred
    // connections; listening again on the bound socket only widens the queue.
    if (listenSocket_ >= 0) listen(listenSocket_, kListenBacklog);
    // ListenOnLoopbackSites needs this port and refuses to run while it is 0.
    port_ = bound;
    return bound;
}

// The checks run left to right, so no address is bound before the port and the count are known to
// be valid. loopbackSites_ changes only on success; 0 therefore still means that none listen.
bool StandinServer::ListenOnLoopbackSites(int count) {
    if (port_ <= 0 || count <= 0 || count > kMaxLoopbackSites || !loopback_.Bind(count, port_)) return false;
    loopbackSites_ = count;
    return true;
}

bool StandinServer::Run() {
    // Each loopback site is visited by its own connections: a pool as large as the main one.
    loopback_.Start([this](socket_t sock) { server_.ServeConnection(sock); }, kWorkerThreads);
    const bool served = server_.listen_after_bind();
    loopback_.Stop();
    return served;
}

void StandinServer::Stop() {
    // The flag goes up first: handlers asleep in WaitFor wake, and later waits return at once, so
    // Run need not sit out their delays.
    shutdown_.Request();
    server_.stop();
}

// /bench/pages?n=COUNT&to=SITE[&sites=N]: linking pages for measurements, on the loopback
// sites when they listen, else on as many *.localhost sites.
void StandinServer::ServeBenchPageList(std::string_view query, const std::string& hostPort,
                                       httplib::Response& response) {
    constexpr long kMostPages = 10'000'000;
    const auto count = ParseCount(RawParam(query, "n").value_or("1000"), kMostPages);
    const std::string target = DecodeQueryValue(RawParam(query, "to").value_or(""));
    // With 3 loopback sites listening, sites=5 is over the limit, since pages on the other two
    // could not be reached.
    const int most = loopbackSites_ > 0 ? loopbackSites_ : kMaxLoopbackSites;
    const auto sites =
        ParseCount(RawParam(query, "sites").value_or(std::to_string(loopbackSites_ > 0 ? loopbackSites_ : 1000)),
                   static_cast<std::uint64_t>(most));
    // n=0 passes this check, while sites=0 is refused.
    if (!count || !sites || *sites == 0 || target.empty()) {
        response.status = 400;
        return response.set_content("usage: /bench/pages?n=COUNT&to=SITE[&sites=N]\n", "text/plain");
    }
    response.set_content(BenchPageList(seed_, hostPort, loopbackSites_ > 0 ? port_ : 0, static_cast<int>(*sites),
                                       static_cast<long>(*count), target),
                         "text/plain; charset=UTF-8");
}

// /graphinfo.json and the newest release's domain ranks file (Range requests answered by
// cpp-httplib itself).
void StandinServer::ServeDomainRanks(std::string_view path, const httplib::Request& request,
                                     httplib::Response& response) {
    if (path == "/graphinfo.json") return response.set_content(GraphInfoJson(), "application/json");
    if (path != DomainRanksPath(kRanksRelease)) {
        response.status = 404;
        return response.set_content("no such release file\n", "text/plain");
    }
    // The first request builds the file while others wait here. Afterwards ranksGzip_ is only
    // read, so workers share it without a lock. If building throws, the flag stays unset and the
    // next request tries again.
    std::call_once(ranksMade_, [this] { ranksGzip_ = GzipMember(DomainRanksText(DomainRankLines(seed_))); });
    // The exchange stands last so that a Range request does not use up the single cut; of several
    // whole requests at once, one gets it.
    if (cutRanksAfter_ >= 0 && !request.has_header("Range") && !ranksCut_.exchange(true)) {
        const std::size_t cut = std::min(static_cast<std::size_t>(cutRanksAfter_), ranksGzip_.size());
        // The full size is announced, so the client can tell that the body fell short. httplib
        // calls the provider after this handler has returned, hence cut is captured by value.
        response.set_content_provider(
            ranksGzip_.size(), "application/octet-stream",
            [this, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset >= cut) return false; // the connection is cut here
                // With 1000 bytes and a cut at 300, the first call asks for 1000 and writes 300;
                // the next starts at offset 300 and is refused.
                sink.write(ranksGzip_.data() + offset, std::min(length, cut - offset));
                return true;
            });
        return;
    }
    response.set_content(ranksGzip_, "application/octet-stream");
}

void StandinServer::Handle(const httplib::Request& request, httplib::Response& response) {
    const auto [path, query] = SplitTarget(request.target);
    if (path.starts_with("/fault/")) return ServeFault(path, query, response, shutdown_);
    if (path == "/graphinfo.json" || path.starts_with("/projects/hyperlinkgraph/"))
        return ServeDomainRanks(path, request, response);

    std::string hostPort = ServiceHostPort(request.get_header_value("Host"), request.local_port);
    // Swapped before the host checks below, so that a site reached by its loopback address is
    // treated like one reached by name.
    if (auto site = LoopbackSiteHostPort(hostPort)) hostPort = std::move(*site);
    // On a linking site's host this path, like /standin/change below, is an ordinary page address.
    if (path == "/bench/pages" && !IsLinkingSiteHost(hostPort)) return ServeBenchPageList(query, hostPort, response);
    if (path == "/standin/change" && !IsLinkingSiteHost(hostPort)) {
        Reply reply = changes_.Request(query, request.local_port);
        response.status = reply.status;
        return response.set_content(std::move(reply.body), reply.contentType);
    }
    // The header lookup refers to request, so apiRequest must not outlive this call.
    const ApiRequest apiRequest{
        request.method, request.target, request.body,
        [&request](std::string_view name) { return request.get_header_value(std::string(name)); }, hostPort};
    std::optional<Reply> api = apis_.Route(apiRequest);
    // An empty api means that no data service took the request; a POST has nowhere else to go.
    if (!api && request.method != "GET") {
        response.status = 405;
        return response.set_content("method not allowed\n", "text/plain");
    }
    Reply reply = api ? std::move(*api) : RouteRequest(seed_, hostPort, request.target);
    // Must come before the reply is copied into the response below, or a changed page would go out
    // unchanged.
    if (!api && IsLinkingSiteHost(hostPort)) changes_.Apply(hostPort, request.target, reply);
    if (reply.retryAfterSeconds > 0) response.set_header("Retry-After", std::to_string(reply.retryAfterSeconds));
    if (reply.delayMs > 0 && !shutdown_.WaitFor(std::chrono::milliseconds(reply.delayMs))) {
        response.status = 503;
        return response.set_content("stopping\n", "text/plain");
    }
    // This comes on top of the reply's own delay: 200 ms there and 50 ms here make 250.
    if (latencyMs_ > 0 && IsLinkingSiteHost(hostPort) && !shutdown_.WaitFor(std::chrono::milliseconds(latencyMs_))) {
        response.status = 503;
        return response.set_content("stopping\n", "text/plain");
    }
    response.status = reply.status;
    // The response headers are a multimap, so emplace adds a value beside an existing one of the
    // same name instead of replacing it.
    for (const auto& [name, value] : reply.headers)
        response.headers.emplace(name, value);
    response.set_content(std::move(reply.body), reply.contentType);
}

} // namespace veltrane::standin
