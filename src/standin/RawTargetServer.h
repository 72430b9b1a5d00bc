#pragma once

// cpp-httplib 0.11 refuses a request line whose target holds a second '?' or a blank,
// yet browsers send both: a phrase such as "what is seo?" goes out with its '?' raw, and
// a PageRank query for a page address with a query part carries that '?' after q=. This
// server runs the connections itself: it reads each request line ahead, escapes those
// characters so the parser accepts the line, and gives the handlers the target exactly
// as sent (Request::target). Parsing, routing and answers stay httplib's.
//
// It also keeps slow and idle clients away from the workers. httplib's accept loop hands
// every accepted socket to its task queue; ours runs that hand-off at once on the accept
// thread, which only passes the socket to the head gate: one thread that waits on every
// connection at once (epoll) until a whole request head (and a short body, when one is
// announced) has arrived, and only then gives the connection to a worker. A head that is
// not complete within the head deadline ends the connection (408 when part of it came), so
// a client sending a header line every few seconds, or connecting and sending nothing,
// never holds a worker. Between keep-alive requests the connection goes back to the gate.

#include <httplib.h>

#include <chrono>
#include <memory>

namespace veltrane::standin {

inline constexpr std::chrono::milliseconds kHeadDeadline{10000};
// Longer heads are answered 431 by the gate.
inline constexpr std::size_t kMaxRequestHead = 64 * 1024;

class HeadGate;

class RawTargetServer final : public httplib::Server {
public:
    explicit RawTargetServer(std::size_t workerThreads, std::chrono::milliseconds headDeadline = kHeadDeadline);
    ~RawTargetServer() override;
    // Serves a connection accepted elsewhere (the loopback sites' sockets), then closes it.
    bool ServeConnection(socket_t sock) { return process_and_close_socket(sock); }

private:
    friend class HeadGate;
    friend class FrontQueue;
    bool process_and_close_socket(socket_t sock) override;
    // On a worker: one request of a connection whose head is in buffer. False when the
    // connection ended; otherwise buffer holds what was read past the request.
    bool ServeRequest(socket_t sock, std::string& buffer, bool last);
    void StartFront();
    void StopFront();

    std::size_t workerThreads_;
    std::chrono::milliseconds headDeadline_;
    std::unique_ptr<HeadGate> gate_;
};

// From a handler: cuts the connection it is answering without any reply. False when
// called outside a handler.
bool ResetCurrentConnection();

} // namespace veltrane::standin
