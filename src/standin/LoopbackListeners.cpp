/*
 * Opens one listening TCP socket per loopback site address and feeds the connections they accept
 * to a worker pool. Bind fills the socket list, Start launches a thread that polls the whole list,
 * and each accepted descriptor becomes a task calling the supplied serve function. Bind has to
 * come before Start, because the accepting thread copies the list once when it begins.
 */
#include "LoopbackListeners.h"

#include "standin/LoopbackSites.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane::standin {

namespace {

constexpr int kListenBacklog = 1024;
// How often the accepting thread looks whether it should stop.
constexpr int kStopCheckMs = 100;

// A thousand listening sockets and their connections need more descriptors than the
// usual soft limit of 1024.
void RaiseDescriptorLimit() {
    rlimit limit{};
    // Raising the soft limit as far as the hard one needs no privilege; if it fails, the old limit
    // simply stays.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int ListenOn(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    // Lets a restarted server bind again while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(fd, kListenBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LoopbackListeners::~LoopbackListeners() {
    Stop();
}

bool LoopbackListeners::Bind(int count, int port) {
    RaiseDescriptorLimit();
    for (int i = 0; i < count; ++i) {
        const int fd = ListenOn(LoopbackSiteAddress(i), port);
        if (fd < 0) {
            for (int open : sockets_)
                close(open);
            sockets_.clear();
            return false;
        }
        sockets_.push_back(fd);
    }
    return true;
}

void LoopbackListeners::Start(Serve serve, std::size_t threads) {
    if (sockets_.empty()) return;
    serve_ = std::move(serve);
    // The pool has to exist before the thread does, because AcceptLoop enqueues into it without a
    // check.
    pool_ = std::make_unique<httplib::ThreadPool>(threads);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void LoopbackListeners::Stop() {
    stopping_ = true;
    // Joining first means that nothing polls the sockets or enqueues into the pool while they are
    // torn down.
    if (acceptor_.joinable()) acceptor_.join();
    if (pool_) pool_->shutdown();
    pool_.reset();
    for (int fd : sockets_)
        close(fd);
    sockets_.clear();
}

void LoopbackListeners::AcceptLoop() {
    std::vector<pollfd> watched;
    for (int fd : sockets_)
        watched.push_back(pollfd{fd, POLLIN, 0});
    while (!stopping_) {
        const int ready = poll(watched.data(), watched.size(), kStopCheckMs);
        // An interrupted poll goes on to the next line and counts as a timeout; another error ends
        // accepting.
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        for (pollfd& p : watched) {
            if (!(p.revents & POLLIN)) continue;
            const int connection = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            pool_->enqueue([this, connection] { serve_(connection); });
        }
    }
}

} // namespace veltrane::standin
