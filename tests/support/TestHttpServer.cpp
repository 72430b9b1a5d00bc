/*
 * Serves fixture files and a deliberately slow page from a thread of its own. The constructor
 * registers the routes, binds a port and then starts listening, so Url gives a usable address once
 * it returns. The stopping_ flag is shared between the destructor and the slow route's handler,
 * which polls it while waiting.
 */
#include "TestHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veltrane {

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(R"(/pages/([A-Za-z0-9_.-]+))", [](const httplib::Request& request, httplib::Response& response) {
        std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/pages/" + request.matches[1].str(), std::ios::binary);
        if (!in) {
            response.status = 404;
            return;
        }
        std::ostringstream body;
        body << in.rdbuf();
        response.set_content(body.str(), "text/html; charset=utf-8");
    });
    server_->Get("/stall", [this](const httplib::Request& request, httplib::Response& response) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(request.get_param_value("ms")));
        // Short naps, so that the server can stop while a browser still waits on it.
        while (!stopping_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("<html><body><p id=late>late</p></body></html>", "text/html");
    });
    // Binding here, ahead of the thread, makes the port known to the constructor and lets a
    // failure throw to the caller.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: no free port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TestHttpServer::~TestHttpServer() {
    // Set before the stop and join, so that a waiting /stall handler leaves its loop after its
    // current 10 ms nap, not after its full time.
    stopping_ = true;
    server_->stop();
    thread_.join();
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

} // namespace veltrane
