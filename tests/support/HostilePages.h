#pragma once

// Pages that misbehave in every way a linking page on the open web can, served by a
// RawHttpServer by path:
//   /endless        chunked body that never ends
//   /huge           a 2 GiB body, announced and sent as fast as the client reads
//   /drip           one byte every 900 ms
//   /header-drip    one header line every 500 ms, never a body
//   /loop           redirects to itself
//   /reset          part of the body, then the connection is reset
//   /never          reads the request and never answers

#include "RawHttpServer.h"

#include <string>
#include <vector>

namespace veltrane {

void ServeHostilePage(RawHttpServer::Connection& connection);

// Every path above.
const std::vector<std::string>& HostilePaths();

} // namespace veltrane
