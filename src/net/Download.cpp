#include "net/Download.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace veltrane {

namespace {

// libcurl's global state is set up once when the program starts, before any thread.
struct CurlGlobal final {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};
const CurlGlobal curlGlobal;

using Clock = std::chrono::steady_clock;

struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    Clock::time_point lastData = Clock::now();
    bool sized = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t->sized) {
        // Reserve the announced length once, so a large body is not copied while it grows.
        t->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
            length < (curl_off_t(1) << 31))
            t->body.reserve(static_cast<std::size_t>(length));
    }
    t->body.append(data, n);
    t->lastData = Clock::now();
    return n;
}

std::size_t OnHeader(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->lastData = Clock::now();
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

} // namespace

std::string Download(std::string_view url, std::string_view userAgent, std::uint32_t receiveTimeoutMs) {
    if (url.empty()) return {};
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return {};

    Transfer t;
    t.handle = easy.get();
    const std::string urlText(url);
    const std::string agent(userAgent);
    // Drop curl's own Accept header: the request carries the user agent and nothing else of ours.
    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, urlText.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(receiveTimeoutMs ? receiveTimeoutMs : 1));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);

    const auto limit = std::chrono::milliseconds(receiveTimeoutMs);
    t.lastData = Clock::now();
    curl_multi_add_handle(multi.get(), h);
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (!running) break;
        const auto idle = Clock::now() - t.lastData;
        if (idle >= limit) break; // the server fell silent: keep what arrived
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count();
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left + 1, 200)), nullptr);
    }
    curl_multi_remove_handle(multi.get(), h);
    curl_slist_free_all(headers);
    return std::move(t.body);
}

std::string DownloadPage(std::string_view url) { return Download(url, kFirefoxUserAgent, 10000); }

std::string DownloadPageWithTimeout(std::string_view url, std::uint32_t receiveTimeoutMs) {
    return Download(url, kExplorerUserAgent, receiveTimeoutMs);
}

} // namespace veltrane
