/*
 * Sends one request to a keyed service and reduces whatever happens to a body or a short failure
 * reason. CallService loops over the transport's fetch: it follows redirects itself after
 * comparing origins, waits and retries on 429, and returns on anything else. The URL helpers use
 * libcurl's parser to resolve a Location and to split off the scheme, host and port being
 * compared. Cancellation is a shared flag, passed on to the transfer and polled during waits.
 */
#include "net/ServiceCall.h"

#include "core/CsvFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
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

std::string ServiceText(std::string_view text) {
    return ShowControlBytes(text);
}

namespace {

constexpr std::chrono::milliseconds kSleepSlice{50};

// The 429 text speaks of retries already made, so this fits only once CallService has used them
// up.
std::string StatusFailure(long status) {
    if (status == 401 || status == 403) return "the key was refused (HTTP " + std::to_string(status) + ")";
    if (status == 429) return "too many requests (HTTP 429), still refused after " + std::to_string(kRateLimitRetries) +
                              " retries";
    return "HTTP status " + std::to_string(status);
}

bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// Sleeps in slices so that a cancel is noticed within about 50 ms. A wait of 120 ms sleeps 50, 50
// and 20; left then drops to -30 and the loop ends. A replaced sleep gets the whole wait in one
// call.
void Wait(const ServiceTransport& transport, std::chrono::milliseconds wait) {
    if (transport.sleep) return transport.sleep(wait);
    for (auto left = wait; left.count() > 0 && !Cancelled(transport.cancel); left -= kSleepSlice)
        std::this_thread::sleep_for(std::min(left, kSleepSlice));
}

constexpr int kMostRedirects = 20;

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What must match for the key to go along with a redirect. The comparison is plain text, so
// Resolve has to normalise the parts first.
struct Origin {
    std::string scheme; // http or https
    std::string host;   // lower case
    std::string port;   // the scheme's when none is written

    bool SameAs(const Origin& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// libcurl allocates the text and the caller must release it with curl_free, so it is copied out
// first. A part the address lacks comes back empty.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// The absolute address a Location names, read against the address that answered; empty
// when it names none or not an http(s) one.
std::string Resolve(const std::string& base, const std::string& location, Origin& origin) {
    UrlHandle url(curl_url(), &curl_url_cleanup);
    // The order matters: setting a URL on a handle that already holds one resolves the second
    // against the first. A Location of "/b" thus keeps the base's scheme and host.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return {};
    origin.scheme = UrlPart(url.get(), CURLUPART_SCHEME);
    if (origin.scheme != "http" && origin.scheme != "https") return {};
    origin.host = UrlPart(url.get(), CURLUPART_HOST);
    // Host names ignore case, so without this a redirect that only changes the case would look
    // like another host.
    std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The flag fills in the scheme's port when none is written, so an https address with ":443"
    // and one without it compare equal.
    origin.port = UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return UrlPart(url.get(), CURLUPART_URL);
}

// Expects origins already found to differ. If host and port agree, only the scheme can be the
// difference, and the first message says so. An empty host, from an unusable Location, is shown as
// "?".
std::string RedirectRefusal(const Origin& home, const Origin& next) {
    if (!next.host.empty() && next.host == home.host && next.port == home.port)
        return "redirected from " + home.scheme + " to " + next.scheme + ", not followed: the key stays with its own";
    return "redirected to another host (" + (next.host.empty() ? "?" : ServiceText(next.host)) +
           "), not followed: the key stays with its own";
}

// Resolving an absolute address against itself just splits it. An address that cannot be parsed
// leaves a blank origin, which matches no http(s) target.
Origin OriginOf(const std::string& address) {
    Origin origin;
    Resolve(address, address, origin);
    return origin;
}

} // namespace

std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    unsigned long long seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The whole text must be digits: "5s", "-1", a date or a number too large for the type gives
    // nothing, and CallService then uses kDefaultRetryWait.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // Capping at one day keeps the multiplication below from overflowing. CallService cuts the
    // wait further: "120" becomes 120000 ms here and 10000 ms there.
    if (seconds > 86400) seconds = 86400;
    return std::chrono::milliseconds(seconds * 1000);
}

ServiceReply CallService(const FetchRequest& request, const ServiceTransport& transport) {
    // A copy, since the redirect handling below rewrites address, method and body.
    FetchRequest sent = request;
    sent.cancel = transport.cancel;
    if (sent.receiveTimeoutMs == 0) sent.receiveTimeoutMs = kServiceReceiveTimeoutMs;
    // The request carries a key: redirects are followed here, and only on the base
    // address's own scheme, host and port, so the key never travels to another, nor from
    // https to plain http on the same port.
    sent.followRedirects = false;
    // Taken once from the first address, so every hop is compared with the starting point and not
    // with the hop before it.
    const Origin home = OriginOf(request.url);
    int redirects = 0;
    ServiceReply reply;
    for (int attempt = 0;; ++attempt) {
        // Each pass sends the request as it now stands; a retry after a redirect therefore goes to
        // the redirected address.
        FetchResponse response = transport.fetch ? transport.fetch(sent) : Fetch(sent);
        if (!response.Complete()) {
            reply.failure = TransferFailure(response.end);
            return reply;
        }
        reply.status = response.status;
        // A redirect status without a Location is not followed; it falls through to the status
        // check and is reported as an HTTP failure.
        if (IsRedirect(response.status) && !response.Header("location").empty()) {
            Origin next;
            const std::string target = Resolve(sent.url, response.Header("location"), next);
            if (target.empty() || !next.SameAs(home)) {
                reply.failure = RedirectRefusal(home, target.empty() ? Origin() : next);
                return reply;
            }
            // Twenty redirects are followed and the next one ends the call. The count covers the
            // whole call, including retries, which is what stops a redirect loop.
            if (++redirects > kMostRedirects) {
                reply.failure = "too many redirects";
                return reply;
            }
            sent.url = target;
            // Follows the usual client behaviour: 303 turns into a GET, as does a POST answered
            // with 301 or 302, and the body goes with it. 307 and 308 repeat the request
            // unchanged.
            if (response.status == 303 || ((response.status == 301 || response.status == 302) && sent.method == "POST")) {
                sent.method = "GET";
                sent.body.clear();
            }
            // Cancels out the loop's ++attempt, so a redirect does not use up one of the 429
            // retries.
            --attempt;
            continue;
        }
        // With two retries, attempts 0 and 1 wait and go round again; a 429 on attempt 2 falls
        // through to StatusFailure.
        if (response.status == 429 && attempt < kRateLimitRetries) {
            auto wait = ParseRetryAfter(response.Header("retry-after")).value_or(kDefaultRetryWait);
            Wait(transport, std::min(wait, kLongestRetryWait));
            // Wait returns early on a cancel without saying so, so the flag is read again before
            // another request goes out.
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
