#include "net/Fetch.h"

#include "core/Text.h"

#include <curl/curl.h>

#include <algorithm>

namespace veltrane {

namespace {

struct Transfer {
    FetchResponse* response;
    const std::atomic<bool>* cancel;
    bool cancelled = false;
    bool limitReached = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string& body = t->response->body;
    const std::size_t room = kMaxBodyBytes - std::min(kMaxBodyBytes, body.size());
    body.append(data, std::min(n, room));
    if (n > room) {
        t->limitReached = true;
        return 0;
    }
    return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t->response->headers.clear(); // a new response (after a redirect or 100)
        return n;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    t->response->headers.emplace_back(LowerAscii(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

bool HasControlCharacter(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

std::string FetchResponse::Header(std::string_view name) const {
    const std::string key = LowerAscii(name);
    for (const auto& [n, v] : headers)
        if (n == key) return v;
    return {};
}

std::vector<std::string> FetchResponse::Headers(std::string_view name) const {
    const std::string key = LowerAscii(name);
    std::vector<std::string> values;
    for (const auto& [n, v] : headers)
        if (n == key) values.push_back(v);
    return values;
}

FetchResponse Fetch(const FetchRequest& request) {
    FetchResponse response;
    const std::string lower = LowerAscii(request.url.substr(0, 8));
    if (request.url.empty() || HasControlCharacter(request.url) ||
        !(lower.starts_with("http://") || lower.starts_with("https://"))) {
        response.end = FetchEnd::Refused;
        response.error = "address refused";
        return response;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        response.error = "no transfer handle";
        return response;
    }
    Transfer t{&response, request.cancel};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const auto deadline = std::min(request.deadline, kDownloadDeadline);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
    if (request.receiveTimeoutMs > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.receiveTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.receiveTimeoutMs / 1000)));
    }
    if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    if (response.status != 0) {
        char* effective = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            response.finalUrl = effective;
    }
    if (code == CURLE_OK) {
        response.end = FetchEnd::Complete;
    } else {
        response.error = curl_easy_strerror(code);
        if (t.cancelled) response.end = FetchEnd::Cancelled;
        else if (t.limitReached) response.end = FetchEnd::BodyLimit;
        else if (code == CURLE_OPERATION_TIMEDOUT) response.end = FetchEnd::Silent;
        else response.end = FetchEnd::Failed;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

} // namespace veltrane
