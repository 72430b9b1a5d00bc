#pragma once

// A server that went silent: a TCP listener on loopback that takes every connection and
// never sends a byte. (The kernel completes each handshake at once; a client cannot tell it
// from a server that took the connection and hung.)

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane {

class SilentListener final {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        for (const int fd : taken_)
            ::close(fd);
        ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }
    // postgresql://veltrane@127.0.0.1:PORT/history
    std::string Address() const { return "postgresql://veltrane@127.0.0.1:" + std::to_string(port_) + "/history"; }

    // Takes the next connection (and holds it, silent) once a client has made one; false when
    // none came within timeoutMs.
    bool TakeConnection(int timeoutMs) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) != 1) return false;
        const int fd = ::accept(fd_, nullptr, nullptr);
        if (fd < 0) return false;
        taken_.push_back(fd);
        return true;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> taken_;
};

} // namespace veltrane
