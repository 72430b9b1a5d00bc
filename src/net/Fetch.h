#pragma once

// The one HTTP client every download goes through: page downloads, link checks, count
// downloads, the inlink export, the data-service requests and the command line. It blocks
// the calling thread, never throws, and keeps every transfer inside the limits below.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrane {

// At most this much of a body is kept; the transfer ends there.
inline constexpr std::size_t kMaxBodyBytes = std::size_t(16) << 20;
// Whole-transfer deadline: connecting, headers, redirects and body included.
inline constexpr std::chrono::milliseconds kDownloadDeadline{60000};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
    std::string url;
    std::string method = "GET";    // "GET" or "POST"
    HeaderList headers;            // extra request headers, sent as given
    std::string body;              // sent with POST
    std::string userAgent;         // empty: no User-Agent header
    // Longest wait for data (connecting, before the response, between pieces); 0: none
    // beyond the deadline.
    std::uint32_t receiveTimeoutMs = 0;
    std::chrono::milliseconds deadline = kDownloadDeadline; // never above kDownloadDeadline
    bool followRedirects = true;   // http and https only, at most 20
    std::string caFile;            // a CA bundle added to the system's; empty: the program's (net/Trust.h)
    // Set from another thread to end the transfer early (the text so far comes back).
    const std::atomic<bool>* cancel = nullptr;
};

enum class FetchEnd {
    Complete,   // the whole response arrived (whatever its status)
    Refused,    // not sent: empty address, control character, scheme other than http(s)
    Failed,     // connection or protocol error (possibly part of the way through)
    Silent,     // the receive time-out passed without data
    BodyLimit,  // kMaxBodyBytes reached
    Deadline,   // the overall deadline passed
    Cancelled,  // *cancel became true
};

struct FetchResponse {
    FetchEnd end = FetchEnd::Failed;
    long status = 0;          // status code of the last response; 0 when none came
    std::string finalUrl;     // address that answered last; empty when none answered
    HeaderList headers;       // headers of the last response; names lower-cased
    std::string body;         // what arrived, at most kMaxBodyBytes
    std::string error;        // short reason when end != Complete

    bool Complete() const { return end == FetchEnd::Complete; }
    // First value of a header (name in any case); empty when absent.
    std::string Header(std::string_view name) const;
    // Every value of a header, in order.
    std::vector<std::string> Headers(std::string_view name) const;
};

// True when the address holds a byte below 32 or DEL: such an address is never sent.
bool HasControlCharacter(std::string_view url);

FetchResponse Fetch(const FetchRequest& request);

} // namespace veltrane
