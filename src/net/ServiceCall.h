#pragma once

// One request to a keyed data service, through the shared HTTP client: a 429 answer is
// retried twice, after the wait its Retry-After asks for (bounded), and every failure comes
// back as a short reason that never holds the key.

#include "net/Fetch.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// The effects a service call uses; tests replace them with recorded answers and a clock.
struct ServiceTransport {
    std::function<FetchResponse(const FetchRequest&)> fetch;     // empty: veltrane::Fetch
    std::function<void(std::chrono::milliseconds)> sleep;        // empty: the thread sleeps
    const std::atomic<bool>* cancel = nullptr;                   // ends waits and transfers early
};

inline constexpr int kRateLimitRetries = 2;
// Wait before a retry when the 429 answer names none, and the longest wait honoured.
inline constexpr std::chrono::milliseconds kDefaultRetryWait{1000};
inline constexpr std::chrono::milliseconds kLongestRetryWait{10000};
// Receive time-out of a service request.
inline constexpr std::uint32_t kServiceReceiveTimeoutMs = 20000;

struct ServiceReply {
    long status = 0;
    std::string body;
    std::string failure; // empty when a 2xx answer arrived; otherwise the reason, without service name
};

// A short reason for a transfer that did not complete, fit for a message.
std::string TransferFailure(FetchEnd end);

// A service's own words, as they enter a message: control bytes shown as "\xNN", as CSV to
// a terminal shows them, so that an answer cannot drive the terminal the message reaches.
std::string ServiceText(std::string_view text);

ServiceReply CallService(const FetchRequest& request, const ServiceTransport& transport);

// Retry-After as delta seconds; an HTTP date or nonsense gives nothing.
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value);

} // namespace veltrane
