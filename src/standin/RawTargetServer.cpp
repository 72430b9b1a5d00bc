#include "RawTargetServer.h"

#include "core/Text.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace veltrane::standin {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kMaxRequestLine = 16 * 1024;
// How often an idle keep-alive connection looks whether the server is stopping.
constexpr int kStopCheckMs = 100;

thread_local socket_t currentSocket = INVALID_SOCKET;

int Poll(socket_t fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int result;
    do {
        result = poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    return result;
}

int Milliseconds(time_t sec, time_t usec) {
    return static_cast<int>(sec * 1000 + usec / 1000);
}

void Endpoint(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(socket_t fd, int readMs, int writeMs) : fd_(fd), readMs_(readMs), writeMs_(writeMs) {}

    bool is_readable() const override { return Pending() > 0 || Poll(fd_, POLLIN, readMs_) > 0; }
    bool is_writable() const override { return Poll(fd_, POLLOUT, writeMs_) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (Pending() == 0 && !Fill(readMs_)) return -1;
        const std::size_t n = std::min(size, Pending());
        buffer_.copy(ptr, n, position_);
        position_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t sent;
        do {
            sent = send(fd_, ptr, size, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Endpoint(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Endpoint(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

    // Waits for the next request; false on time-out or when stopping() turns true.
    template <class StopTest> bool WaitForRequest(int timeoutMs, StopTest stopping) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Pending() == 0) {
            if (stopping() || std::chrono::steady_clock::now() >= end) return false;
            const int ready = Poll(fd_, POLLIN, kStopCheckMs);
            if (ready < 0) return false;
            if (ready > 0) return true;
        }
        return true;
    }

    // Reads the request line ahead and rewrites its target so the parser takes it.
    void PrepareRequestLine() {
        sentTarget_.clear();
        buffer_.erase(0, position_);
        position_ = 0;
        while (buffer_.find('\n') == std::string::npos && buffer_.size() < kMaxRequestLine)
            if (!Fill(readMs_)) return;
        const auto eol = buffer_.find('\n');
        if (eol == std::string::npos) return;
        const std::size_t end = eol > 0 && buffer_[eol - 1] == '\r' ? eol - 1 : eol;
        const auto first = buffer_.find(' ');
        const auto last = buffer_.rfind(' ', end);
        if (first == std::string::npos || first >= end || last <= first) return;
        std::string target = buffer_.substr(first + 1, last - first - 1);
        if (auto hash = target.find('#'); hash != std::string::npos) target.erase(hash);
        sentTarget_ = target;
        std::string accepted = ReplaceAll(target, " ", "%20");
        if (auto mark = accepted.find('?'); mark != std::string::npos)
            accepted = accepted.substr(0, mark + 1) + ReplaceAll(accepted.substr(mark + 1), "?", "%3F");
        buffer_.replace(first + 1, last - first - 1, accepted);
    }

    const std::string& SentTarget() const { return sentTarget_; }

private:
    std::size_t Pending() const { return buffer_.size() - position_; }

    bool Fill(int timeoutMs) {
        if (Poll(fd_, POLLIN, timeoutMs) <= 0) return false;
        char chunk[kReadChunk];
        ssize_t n;
        do {
            n = recv(fd_, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        if (position_ == buffer_.size()) {
            buffer_.clear();
            position_ = 0;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    socket_t fd_;
    int readMs_;
    int writeMs_;
    std::string buffer_;
    std::size_t position_ = 0;
    std::string sentTarget_;
};

} // namespace

bool RawTargetServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_));
    currentSocket = sock;
    bool ok = false;
    const int keepAliveMs = static_cast<int>(keep_alive_timeout_sec_ * 1000);
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.WaitForRequest(keepAliveMs, [this] { return svr_sock_ == INVALID_SOCKET; })) break;
        stream.PrepareRequestLine();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, [&stream](httplib::Request& request) {
            if (!stream.SentTarget().empty()) request.target = stream.SentTarget();
        });
        if (!ok || closed) break;
    }
    currentSocket = INVALID_SOCKET;
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
}

bool ResetCurrentConnection() {
    if (currentSocket == INVALID_SOCKET) return false;
    // A zero linger turns the close into a reset; the shutdown makes httplib's own
    // reply fail, so nothing at all is sent.
    const linger abort{1, 0};
    setsockopt(currentSocket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(currentSocket, SHUT_RDWR);
    return true;
}

} // namespace veltrane::standin
