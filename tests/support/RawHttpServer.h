#pragma once

// A loopback server that answers with raw bytes of the test's own, for answers no HTTP
// library would send: endless or trickling bodies, header lines one at a time, resets, no
// answer at all. One thread per connection; the handler gets the request head (and body)
// and writes whatever it likes. Stopping wakes every pause and cuts every connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace veltrane {

class RawHttpServer final {
public:
    class Connection final {
    public:
        const std::string& head() const { return head_; }     // request line and headers
        const std::string& body() const { return body_; }     // as Content-Length says
        std::string target() const;                            // "/path?query" of the request line
        std::string host() const;                              // Host header without the port
        // False once the peer is gone or the server stops.
        bool Send(std::string_view bytes);
        // Sleeps; false when the server stops meanwhile.
        bool Pause(std::chrono::milliseconds ms);
        // Ends the connection with a reset instead of a clean close.
        void Reset();

    private:
        friend class RawHttpServer;
        Connection(RawHttpServer& server, int fd) : server_(server), fd_(fd) {}
        bool ReadRequest();
        RawHttpServer& server_;
        int fd_;
        std::string head_;
        std::string body_;
    };
    using Handler = std::function<void(Connection&)>;

    explicit RawHttpServer(Handler handler);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::string Url(const std::string& path) const;
    int Accepted() const { return accepted_.load(); }

private:
    void AcceptLoop();
    void Serve(int fd, std::atomic<bool>& done);
    void JoinFinished();

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::list<int> open_;
    struct Worker {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    std::list<Worker> workers_;
    std::thread acceptor_;
};

// A chunked-encoding piece holding bytes.
std::string Chunk(std::string_view bytes);

} // namespace veltrane
