#pragma once

// cpp-httplib 0.11 refuses a request line whose target holds a second '?' or a blank,
// yet browsers send both: a phrase such as "what is seo?" goes out with its '?' raw, and
// a PageRank query for a page address with a query part carries that '?' after q=. This
// server runs the connections itself: it reads each request line ahead, escapes those
// characters so the parser accepts the line, and gives the handlers the target exactly
// as sent (Request::target). Parsing, routing and answers stay httplib's.

#include <httplib.h>

namespace veltrane::standin {

class RawTargetServer final : public httplib::Server {
public:
    // Serves a connection accepted elsewhere (the loopback sites' sockets), then closes it.
    bool ServeConnection(socket_t sock) { return process_and_close_socket(sock); }

private:
    bool process_and_close_socket(socket_t sock) override;
};

// From a handler: cuts the connection it is answering without any reply. False when
// called outside a handler.
bool ResetCurrentConnection();

} // namespace veltrane::standin
