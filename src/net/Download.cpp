#include "net/Download.h"


namespace veltrane {

FetchRequest PageFetchRequest(std::string_view url, std::string_view userAgent, std::uint32_t receiveTimeoutMs) {
    FetchRequest request;
    request.url = std::string(url);
    request.userAgent = std::string(userAgent);
    // Drop curl's own Accept header: the request carries the user agent and nothing else of ours.
    request.headers = {{"Accept", ""}};
    request.receiveTimeoutMs = receiveTimeoutMs;
    return request;
}

std::string Download(std::string_view url, std::string_view userAgent, std::uint32_t receiveTimeoutMs) {
    FetchResponse response = Fetch(PageFetchRequest(url, userAgent, receiveTimeoutMs));
    // Whatever arrived comes back, also when the transfer ended early (silence, a broken
    // connection, the deadline or the body cap); a refused address gives empty text.
    return std::move(response.body);
}

std::string DownloadPage(std::string_view url) { return Download(url, kFirefoxUserAgent, 10000); }

std::string DownloadPageWithTimeout(std::string_view url, std::uint32_t receiveTimeoutMs) {
    return Download(url, kExplorerUserAgent, receiveTimeoutMs);
}

} // namespace veltrane
