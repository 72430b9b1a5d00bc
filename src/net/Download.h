#pragma once

// Plain page downloads, through Fetch and its limits. Both block the calling thread, never
// throw and signal every failure with empty text (or with the part of the body received
// before it, also when the body cap or the overall deadline ends the transfer). An address
// holding a control character gives empty text. The HTTP status is not looked at, so error
// pages come back like any other body.

#include "net/Fetch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr std::string_view kFirefoxUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.7) Gecko/20070914 Firefox/2.0.0.7";
inline constexpr std::string_view kExplorerUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)";

// Firefox user agent, 10000 ms receive time-out.
std::string DownloadPage(std::string_view url);

// Internet Explorer user agent; the receive time-out is the longest wait for data
// (connecting, before the response, and between chunks).
std::string DownloadPageWithTimeout(std::string_view url, std::uint32_t receiveTimeoutMs);

// The request every page download sends: the user agent and no other header of ours.
FetchRequest PageFetchRequest(std::string_view url, std::string_view userAgent, std::uint32_t receiveTimeoutMs);

// The shared download, for callers that need another agent.
std::string Download(std::string_view url, std::string_view userAgent, std::uint32_t receiveTimeoutMs);

} // namespace veltrane
