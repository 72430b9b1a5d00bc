#include "net/Fetch.h"

#include "net/Trust.h"

#include "core/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace veltrane {

namespace {

// libcurl's global state is set up once when the program starts, before any thread.
struct CurlGlobal final {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
    // A copy would run curl_global_cleanup a second time.
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};
const CurlGlobal curlGlobal;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Response headers kept over a whole transfer (every hop of a redirect chain): far above any
// real page, small enough that a server streaming header lines cannot fill the memory.
constexpr std::size_t kMaxHeaderBytes = std::size_t(1) << 20;
// Longest single wait in the transfer loop, so a cancel is seen promptly.
constexpr long long kLoopWaitMs = 100;

// Header lines lose the blanks and tabs around them, nothing else.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The line end goes too: libcurl hands over header lines with their CR LF, so the blank line
    // that closes the headers becomes empty text here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The scheme of an address ("http" for "http://x/"); empty when the address has none and
// libcurl would guess it.
std::string SchemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return {};
    }
    // "host:port/path" has no scheme of its own either.
    if (url.substr(colon + 1, 2) != "//") return {};
    return LowerAscii(url.substr(0, colon));
}

// What the callbacks and the loop in Fetch share for one transfer. The callbacks run inside
// curl_multi_perform on the calling thread, so no lock is needed. Both pointers are borrowed from
// Fetch, which outlives the transfer.
struct Transfer {
    CURL* handle = nullptr;
    FetchResponse* response = nullptr;
    Clock::time_point lastData = Clock::now();
    // Adds up over all hops and is not reset by a new response, unlike the headers themselves.
    std::size_t headerBytes = 0;
    bool sized = false;
    bool bodyLimit = false;
    bool headerLimit = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string& body = t->response->body;
    const std::size_t n = size * count;
    t->lastData = Clock::now();
    if (!t->sized) {
        // Reserve the announced length once (never past the cap), so a large body is not
        // copied while it grows.
        t->sized = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, curl_off_t(kMaxBodyBytes))));
    }
    // Cannot wrap, because the body never grows past the cap. With 16777000 bytes held, room is
    // 216: a piece of 1000 bytes adds its first 216 and ends the transfer, while a piece of
    // exactly 216 is taken whole.
    const std::size_t room = kMaxBodyBytes - body.size();
    if (n > room) {
        body.append(data, room);
        t->bodyLimit = true;
        return 0; // a short count makes libcurl end the transfer
    }
    body.append(data, n);
    return n;
}

// Called once for each header line, of interim and redirect responses too. Returning anything but
// n makes libcurl abort, so lines that are of no use still return n.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    FetchResponse& r = *t->response;
    const std::size_t n = size * count;
    t->lastData = Clock::now();
    t->headerBytes += n;
    if (t->headerBytes > kMaxHeaderBytes) {
        t->headerLimit = true;
        return 0;
    }
    const std::string_view line(data, n);
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new response (the next hop of a redirect chain, or the answer after a 100):
        // only the last one's status, address and headers are kept.
        r.headers.clear();
        r.status = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            long code = 0;
            // "HTTP/1.1 200 OK" gives 200. The bound on code keeps a long run of digits from
            // overflowing.
            for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && code < 1000; ++i)
                code = code * 10 + (line[i] - '0');
            r.status = code;
        }
        const char* url = nullptr;
        // libcurl owns the text behind url, so it is copied into the response right away.
        if (curl_easy_getinfo(t->handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) r.finalUrl = url;
        return n;
    }
    const std::string_view text = TrimBlanks(line);
    if (text.empty()) return n;
    if ((line.front() == ' ' || line.front() == '\t') && !r.headers.empty()) {
        // An obsolete folded line continues the previous header's value.
        r.headers.back().second.append(" ").append(text);
        return n;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return n;
    r.headers.emplace_back(LowerAscii(TrimBlanks(text.substr(0, colon))), std::string(TrimBlanks(text.substr(colon + 1))));
    return n;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Status stays 0 and the body empty, so a refusal cannot be mistaken for an answer.
FetchResponse Refuse(const char* why) {
    FetchResponse r;
    r.end = FetchEnd::Refused;
    r.error = why;
    return r;
}

} // namespace

// Only the asked name is lowered here, as OnHeader stored the names in lower case. A header that
// is present with an empty value looks the same as an absent one.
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

// The cast matters where char is signed: UTF-8 bytes from 128 up would be negative there and count
// as control characters.
bool HasControlCharacter(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 32 || b == 127;
    });
}

namespace {

// Why a request is not sent, if it is not: an address is never cut or cleaned up, so one
// holding a control character is not sent.
const char* RefusalOf(const FetchRequest& request) {
    if (request.url.empty()) return "empty address";
    if (HasControlCharacter(request.url)) return "control character in the address";
    const std::string scheme = SchemeOf(request.url);
    if (!scheme.empty() && scheme != "http" && scheme != "https") return "not an http or https address";
    if (request.method != "GET" && request.method != "POST") return "method other than GET or POST";
    for (const auto& [name, value] : request.headers)
        if (HasControlCharacter(name) || HasControlCharacter(value) || name.find(':') != std::string::npos)
            return "control character in a request header";
    if (HasControlCharacter(request.userAgent)) return "control character in the user agent";
    return nullptr;
}

// An empty value removes a header libcurl adds of its own ("Accept:").
curl_slist* CurlHeaderList(const FetchRequest& request) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    }
    return list;
}

// Returns why the transfer cannot start (empty: it can).
std::string SetOptions(CURL* h, const FetchRequest& request, curl_slist* headers, Transfer& t, milliseconds deadline) {
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    if (!request.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (request.method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    }
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.receiveTimeoutMs ? milliseconds(request.receiveTimeoutMs).count()
                                                                : deadline.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    return ApplyTrust(h, request.caFile);
}

// Drives the transfer until libcurl ends it, or until a cancel, the deadline or the
// server's silence stops it; Complete while libcurl decides the outcome.
FetchEnd RunTransfer(CURLM* multi, const FetchRequest& request, Transfer& t, milliseconds deadline) {
    const milliseconds receiveLimit(request.receiveTimeoutMs);
    const auto start = Clock::now();
    const auto end = start + deadline;
    t.lastData = start;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (!running) break;
        const auto now = Clock::now();
        if (request.cancel && request.cancel->load()) return FetchEnd::Cancelled;
        if (now >= end) return FetchEnd::Deadline;
        long long wait = std::chrono::duration_cast<milliseconds>(end - now).count();
        if (receiveLimit.count() > 0) {
            const auto idle = now - t.lastData;
            if (idle >= receiveLimit) return FetchEnd::Silent; // the server fell silent: keep what arrived
            wait = std::min<long long>(wait, std::chrono::duration_cast<milliseconds>(receiveLimit - idle).count());
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min(wait + 1, kLoopWaitMs)), nullptr);
    }
    return FetchEnd::Complete;
}

// libcurl's result for the handle; none when it did not finish.
std::optional<CURLcode> ResultOf(CURLM* multi, CURL* h) {
    std::optional<CURLcode> result;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
    }
    return result;
}

void SetOutcome(FetchResponse& response, const Transfer& t, FetchEnd stopped, std::optional<CURLcode> result) {
    if (t.bodyLimit) {
        response.end = FetchEnd::BodyLimit;
        response.error = "body limit reached";
    } else if (stopped != FetchEnd::Complete) {
        response.end = stopped;
        response.error = stopped == FetchEnd::Cancelled ? "cancelled"
                         : stopped == FetchEnd::Deadline ? "deadline passed"
                                                          : "server fell silent";
    } else if (!result) {
        response.end = FetchEnd::Failed;
        response.error = "transfer broke off";
    } else if (*result == CURLE_OK) {
        response.end = FetchEnd::Complete;
    } else if (t.headerLimit) {
        response.end = FetchEnd::Failed;
        response.error = "response headers too long";
    } else if (*result == CURLE_OPERATION_TIMEDOUT) {
        response.end = FetchEnd::Silent;
        response.error = curl_easy_strerror(*result);
    } else if ((*result == CURLE_UNSUPPORTED_PROTOCOL || *result == CURLE_URL_MALFORMAT) && response.status == 0) {
        response.end = FetchEnd::Refused;
        response.error = curl_easy_strerror(*result);
    } else {
        response.end = FetchEnd::Failed;
        response.error = curl_easy_strerror(*result);
    }
}

} // namespace

FetchResponse Fetch(const FetchRequest& request) {
    if (const char* why = RefusalOf(request)) return Refuse(why);
    FetchResponse response;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        response.error = "libcurl could not start";
        return response;
    }
    const milliseconds deadline =
        request.deadline.count() <= 0 ? kDownloadDeadline : std::min(request.deadline, kDownloadDeadline);
    std::unique_ptr<curl_slist, ListDeleter> headers(CurlHeaderList(request));
    Transfer t;
    t.handle = easy.get();
    t.response = &response;
    if (const std::string untrusted = SetOptions(easy.get(), request, headers.get(), t, deadline); !untrusted.empty())
        return Refuse(untrusted.c_str());
    curl_multi_add_handle(multi.get(), easy.get());
    const FetchEnd stopped = RunTransfer(multi.get(), request, t, deadline);
    const std::optional<CURLcode> result = ResultOf(multi.get(), easy.get());
    curl_multi_remove_handle(multi.get(), easy.get());
    SetOutcome(response, t, stopped, result);
    return response;
}

} // namespace veltrane
