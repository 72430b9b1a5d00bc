#pragma once

// Has the hidden browser load one page the way a window's timer would serve the request,
// but checked every few milliseconds instead of on the window's ticks.

#include "core/PageRequest.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace veltrane {

// The captured page text; empty when the request was dropped, the limit passed or a stop
// came. limitMs: the longest the caller waits for it (0: as long as the timings allow).
std::string LoadPageInBrowser(PageBrowser& browser, const PageRequestTimings& timings, const std::string& url,
                              const std::string& marker, std::uint32_t limitMs, const std::atomic<bool>& stop);

} // namespace veltrane
