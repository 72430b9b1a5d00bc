#pragma once

// The listening sockets of the loopback sites (see LoopbackSites.h): one per address, all on
// the stand-in's port. One thread waits on all of them; each accepted connection is served
// by the stand-in's own request handling on a pool of its own.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace veltrane::standin {

class LoopbackListeners final {
public:
    using Serve = std::function<void(socket_t)>; // serves and closes one connection

    LoopbackListeners() = default;
    ~LoopbackListeners();
    LoopbackListeners(const LoopbackListeners&) = delete;
    LoopbackListeners& operator=(const LoopbackListeners&) = delete;

    // Listens on the first count site addresses at port; false (nothing left open) when one
    // cannot be bound.
    bool Bind(int count, int port);
    // Starts accepting in a thread of its own.
    void Start(Serve serve, std::size_t threads);
    // Closes the sockets and waits for the accepting thread and the connections in service.
    void Stop();

private:
    void AcceptLoop();

    std::vector<int> sockets_;
    Serve serve_;
    std::unique_ptr<httplib::ThreadPool> pool_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
};

} // namespace veltrane::standin
