#include "net/ServiceCall.h"

#include <algorithm>
#include <charconv>
#include <thread>

namespace veltrane {

// The client's own error text is left out, as it may quote the address (and with it a key).
std::string TransferFailure(FetchEnd end) {
    switch (end) {
    case FetchEnd::Refused: return "the address was refused";
    case FetchEnd::Failed: return "no connection or a broken answer";
    case FetchEnd::Silent: return "no answer in time";
    case FetchEnd::BodyLimit: return "the answer was too large";
    case FetchEnd::Deadline: return "the answer took too long";
    case FetchEnd::Cancelled: return "stopped";
    case FetchEnd::Complete: break;
    }
    return "no answer";
}

namespace {

constexpr std::chrono::milliseconds kSleepSlice{50};

std::string StatusFailure(long status) {
    if (status == 401 || status == 403) return "the key was refused (HTTP " + std::to_string(status) + ")";
    if (status == 429) return "too many requests (HTTP 429), still refused after " + std::to_string(kRateLimitRetries) +
                              " retries";
    return "HTTP status " + std::to_string(status);
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

void Wait(const ServiceTransport& transport, std::chrono::milliseconds wait) {
    if (transport.sleep) return transport.sleep(wait);
    for (auto left = wait; left.count() > 0 && !Cancelled(transport.cancel); left -= kSleepSlice)
        std::this_thread::sleep_for(std::min(left, kSleepSlice));
}

} // namespace

std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    unsigned long long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    if (seconds > 86400) seconds = 86400;
    return std::chrono::milliseconds(seconds * 1000);
}

ServiceReply CallService(const FetchRequest& request, const ServiceTransport& transport) {
    FetchRequest sent = request;
    sent.cancel = transport.cancel;
    if (sent.receiveTimeoutMs == 0) sent.receiveTimeoutMs = kServiceReceiveTimeoutMs;
    ServiceReply reply;
    for (int attempt = 0;; ++attempt) {
        FetchResponse response = transport.fetch ? transport.fetch(sent) : Fetch(sent);
        if (!response.Complete()) {
            reply.failure = TransferFailure(response.end);
            return reply;
        }
        reply.status = response.status;
        if (response.status == 429 && attempt < kRateLimitRetries) {
            auto wait = ParseRetryAfter(response.Header("retry-after")).value_or(kDefaultRetryWait);
            Wait(transport, std::min(wait, kLongestRetryWait));
            if (Cancelled(transport.cancel)) {
                reply.failure = "stopped";
                return reply;
            }
            continue;
        }
        if (response.status < 200 || response.status > 299) {
            reply.failure = StatusFailure(response.status);
            return reply;
        }
        reply.body = std::move(response.body);
        return reply;
    }
}

} // namespace veltrane
