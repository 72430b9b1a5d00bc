#include "core/StopRequest.h"

#include <atomic>

namespace veltrane {

namespace {

// A signal handler can reach nothing but static storage; a lock-free atomic is safe there.
std::atomic<int> requests{0};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

void RequestProcessStop() noexcept {
    requests.fetch_add(1, std::memory_order_relaxed);
}

int ProcessStopRequests() noexcept {
    return requests.load(std::memory_order_relaxed);
}

void ClearProcessStopRequests() noexcept {
    requests.store(0, std::memory_order_relaxed);
}

} // namespace veltrane
