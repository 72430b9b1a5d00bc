#pragma once

// Which page a request gets, apart from the HTTP plumbing: the server hands every request
// outside /fault/ to RouteRequest and sends the reply it describes.

#include "standin/Content.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane::standin {

struct Reply {
    int status = 200;
    std::string contentType;
    std::string body;
    int delayMs = 0; // wait this long before answering
    int retryAfterSeconds = 0; // above 0: sent as a Retry-After header
    std::vector<std::pair<std::string, std::string>> headers{}; // extra response headers
};

// The Host value to use in generated addresses: the request's own when it is a plain
// host[:port], otherwise 127.0.0.1 and the port the request came in on.
std::string ServiceHostPort(std::string_view hostHeader, int localPort);

// target: the raw request target ("/search?hl=en&..."); hostPort as from ServiceHostPort.
Reply RouteRequest(Seed seed, std::string_view hostPort, std::string_view target);

} // namespace veltrane::standin
