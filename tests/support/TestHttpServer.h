#pragma once

// A loopback HTTP server for the browser tests: fixture pages from tests/data/pages and a
// route that sends nothing for a while. Runs on a free port for the life of the object.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace veltrane {

class TestHttpServer final {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // "http://127.0.0.1:PORT" + path. Routes: /pages/<file> and /stall?ms=N (silent for N ms,
    // then a small page).
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
};

} // namespace veltrane
