/*
 * Serves test pages chosen by the Host header and counts the requests, using httplib on a loopback
 * port. Handlers run on pool threads, so pages, the rank answer and the served list are guarded by
 * one mutex, while the counters are atomic. The constructor binds first and starts the listening
 * thread last, so the port is known when it returns.
 */
#include "LinkingPagesServer.h"

#include <httplib.h>

#include <sys/socket.h>

#include <stdexcept>

namespace veltrane {

LinkingPagesServer::LinkingPagesServer(int threads) : server_(std::make_unique<httplib::Server>()) {
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        const int now = ++inFlight_;
        // Raises the maximum without a lock. With now 5 and seen 3, if another thread stores 4
        // first, the exchange fails, loads 4 into seen and tries again; if it stores 6, the loop
        // ends.
        for (int seen = maxInFlight_.load(); now > seen && !maxInFlight_.compare_exchange_weak(seen, now);) {
        }
        std::string host = request.get_header_value("Host");
        // Pages are keyed without the port: "a.localhost:8080" becomes "a.localhost".
        if (const auto colon = host.rfind(':'); colon != std::string::npos) host.erase(colon);
        if (request.path == "/search" && request.has_param("client")) {
            ++pageRankRequests_;
            std::lock_guard lock(mutex_);
            response.set_content(pageRankAnswer_, "text/plain");
        } else {
            ++pageRequests_;
            const auto start = std::chrono::steady_clock::now();
            Page page;
            bool known = false;
            {
                // The page is copied and the lock released before the delay, or one slow page
                // would hold up the others and requests would no longer overlap.
                std::lock_guard lock(mutex_);
                if (auto it = pages_.find(host); it != pages_.end()) {
                    page = it->second;
                    known = true;
                }
            }
            if (page.delay.count() > 0) std::this_thread::sleep_for(page.delay);
            if (known)
                response.set_content(page.body, "text/html");
            else
                response.status = 404; // empty body: a failed download
            std::lock_guard lock(mutex_);
            served_.push_back({host, start, std::chrono::steady_clock::now()});
        }
        --inFlight_;
    });
    int listening = -1;
    // httplib calls this with the socket it creates during the bind below, which is how its
    // descriptor is obtained.
    server_->set_socket_options([&listening](int sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening = sock;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
    // httplib listens with a backlog of 5; a hundred workers connecting at once need more.
    if (listening >= 0) listen(listening, 1024);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LinkingPagesServer::~LinkingPagesServer() {
    // Stopping makes the listening call return, so the join can finish. Both must come before the
    // members go, since handlers use them.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LinkingPagesServer::SetPage(const std::string& host, Page page) {
    std::lock_guard lock(mutex_);
    pages_[host] = std::move(page);
}

void LinkingPagesServer::SetPageRank(std::string answer) {
    std::lock_guard lock(mutex_);
    pageRankAnswer_ = std::move(answer);
}

std::string LinkingPagesServer::PageUrl(const std::string& host, const std::string& path) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
}

std::vector<LinkingPagesServer::Served> LinkingPagesServer::ServedPages() const {
    std::lock_guard lock(mutex_);
    return served_;
}

} // namespace veltrane
