#pragma once

// A small loopback server for the window tests: linking pages on "<name>.localhost:PORT"
// sites, each with its own body and delay, and PageRank answers on the bare address. It
// records the most requests it ever had in flight at once.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace veltrane {

class LinkingPagesServer final {
public:
    struct Page {
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    explicit LinkingPagesServer(int threads = 16);
    ~LinkingPagesServer();
    LinkingPagesServer(const LinkingPagesServer&) = delete;
    LinkingPagesServer& operator=(const LinkingPagesServer&) = delete;

    // Pages by host name without the port ("a.localhost"); call before requests arrive.
    void SetPage(const std::string& host, Page page);
    void SetPageRank(std::string answer);

    int port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string PageUrl(const std::string& host, const std::string& path = "/") const;

    // When each page request (not PageRank) arrived and was answered, in arrival order.
    struct Served {
        std::string host;
        std::chrono::steady_clock::time_point start;
        std::chrono::steady_clock::time_point end;
    };
    std::vector<Served> ServedPages() const;

    int MaxInFlight() const { return maxInFlight_.load(); }
    int PageRequests() const { return pageRequests_.load(); }
    int PageRankRequests() const { return pageRankRequests_.load(); }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Served> served_;
    std::map<std::string, Page> pages_;
    std::string pageRankAnswer_ = "Rank_1:1:3";
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
    std::atomic<int> pageRequests_{0};
    std::atomic<int> pageRankRequests_{0};
};

} // namespace veltrane
