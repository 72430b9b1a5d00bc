/*
 * A small HTTP server on plain sockets that gives a handler full control over the bytes sent.
 * AcceptLoop starts one thread per connection; Serve reads one request, calls the handler and
 * closes the socket. Waits on sockets are cut into 50 ms polls so that threads notice stopping_.
 * The mutex guards the list of open sockets and pairs with the condition variable behind Pause.
 */
#include "RawHttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace veltrane {

namespace {

// Changes ASCII letters only and keeps the length, so positions found in the lowered text also fit
// the original.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The value of a header in a request head; empty when absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
    const std::string lower = Lower(head);
    // The leading line break ties the match to the start of a header line. The name must be passed
    // in lower case.
    const auto at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    auto start = at + 3 + name.size();
    while (start < head.size() && head[start] == ' ') ++start;
    return head.substr(start, head.find("\r\n", start) - start);
}

} // namespace

std::string RawHttpServer::Connection::target() const {
    const auto first = head_.find(' ');
    // "GET /drip HTTP/1.1" has spaces at 3 and 9, which gives "/drip".
    const auto second = head_.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    return head_.substr(first + 1, second - first - 1);
}

std::string RawHttpServer::Connection::host() const {
    const std::string value = HeaderValue(head_, "host");
    return Lower(value.substr(0, value.rfind(':')));
}

bool RawHttpServer::Connection::ReadRequest() {
    std::string data;
    char buffer[16384];
    // One limit for the whole request, so a client that trickles bytes cannot extend it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t headEnd = std::string::npos;
    std::size_t need = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // Two extra bytes keep the line break of the last header, which HeaderValue needs
                // to find where the value ends.
                head_ = data.substr(0, headEnd + 2);
                const std::string length = HeaderValue(head_, "content-length");
                // The total size of head, blank line and body: a head end at 100 and a length of
                // 20 need 124 bytes, with the body starting at 104.
                need = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        if (headEnd != std::string::npos && data.size() >= need) {
            body_ = data.substr(headEnd + 4, need - headEnd - 4);
            return true;
        }
        if (server_.stopping_ || std::chrono::steady_clock::now() >= until) return false;
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        // Zero means the client closed its side before the request was complete.
        if (n <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

bool RawHttpServer::Connection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        if (server_.stopping_) return false;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and could end
        // the test program. A send may take only part of the data; the rest goes in the next
        // round.
        const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool RawHttpServer::Connection::Pause(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> lock(server_.mutex_);
    // True when the full time has passed, false when the server is stopping. The predicate keeps a
    // spurious wakeup from ending the pause early.
    return !server_.wake_.wait_for(lock, ms, [this] { return server_.stopping_.load(); });
}

void RawHttpServer::Connection::Reset() {
    // Lingering with a zero timeout makes the later close drop unsent data and send a reset
    // instead of an orderly end.
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("raw server: no socket");
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 1024) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("raw server: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    {
        // stopping_ is set under the mutex so that a Pause about to wait cannot miss the wakeup.
        // Shutting the sockets down frees threads blocked on them; closing is left to Serve.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    wake_.notify_all();
    acceptor_.join();
    close(listener_);
    // No new threads can start now: the acceptor has ended.
    for (auto& worker : workers_) worker.thread.join();
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again under the lock: a socket added after the destructor had gone through open_
        // would never be shut down.
        if (stopping_) {
            close(fd);
            break;
        }
        open_.push_back(fd);
        Worker& worker = workers_.emplace_back();
        // The thread keeps a reference to its entry, so entries must stay at their address while
        // others come and go.
        worker.thread = std::thread([this, fd, &worker] { Serve(fd, worker.done); });
        JoinFinished();
    }
}

// Only the acceptor touches the worker list, so its entries can be joined here.
void RawHttpServer::JoinFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void RawHttpServer::Serve(int fd, std::atomic<bool>& done) {
    Connection connection(*this, fd);
    if (connection.ReadRequest()) handler_(connection);
    {
        // Removal and close share one lock, or the destructor could shut down a descriptor number
        // already reused.
        std::lock_guard<std::mutex> lock(mutex_);
        open_.remove(fd);
        close(fd);
    }
    // Set last, after the lock is released: the acceptor joins finished threads while holding the
    // mutex, and would deadlock on one still waiting for it.
    done = true;
}

// Frames one piece for chunked encoding, with its size in hex: 65536 bytes start with "10000". An
// empty piece would end the body.
std::string Chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
}

} // namespace veltrane
