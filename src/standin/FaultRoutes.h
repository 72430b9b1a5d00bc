#pragma once

// /fault/... on any host: answers that misbehave on purpose, for the download tests.
//   status?code=C&body=TEXT   status C, body TEXT
//   size?n=N                  exactly N bytes, byte i = 'a' + i % 26
//   nul?n=N                   the same with a zero byte wherever i % 100 == 50
//   stall?before=MS           nothing for MS ms, then a short body
//   stall?after=N&ms=MS       headers and N bytes, MS ms of silence, then the connection ends
//   drip?n=N&every=MS         N bytes, one every MS ms
//   redirect?n=K&to=URL       K hops of 302, the last one to URL (to= runs to the end of the query,
//                             so URL may hold '&' and '?'; it is percent-decoded once)
//   reset                     the connection is cut without an answer
// Every wait is capped at kMaxFaultWaitMs and ends early when the server stops.

#include "ShutdownSignal.h"

#include <httplib.h>

#include <string_view>

namespace veltrane::standin {

inline constexpr long long kMaxFaultWaitMs = 60000;
inline constexpr unsigned long long kMaxFaultBytes = 256ull << 20;

void ServeFault(std::string_view path, std::string_view query, httplib::Response& response, ShutdownSignal& shutdown);

} // namespace veltrane::standin
