/*
 * Renders an alert batch as a JSON body in the shape the receiver takes, signs it when there is a
 * secret, and posts it with redirects followed by hand. The body is built once, before the first
 * request, and the same bytes are sent and signed again at each hop. Each redirect target is
 * resolved against the current address and checked against the host and scheme the channel named
 * before anything goes there. Failures come back as a Delivery with a reason.
 */
#include "net/AlertWebhook.h"

#include "net/AlertText.h"
#include "net/Fetch.h"
#include "net/ServiceCall.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace veltrane {

namespace {

// Slack shows at most 40,000 characters of a message's text.
constexpr std::size_t kSlackTextLimit = 39000;
constexpr std::size_t kShownAnswerBytes = 200;
// Both limits are set on the request of each hop, not on the chain of redirects as a whole.
constexpr std::uint32_t kWebhookReceiveTimeoutMs = 20000;
constexpr std::chrono::milliseconds kWebhookDeadline{30000};

std::string Dump(const nlohmann::ordered_json& json) {
    // Text that is not UTF-8 reaches the receiver with U+FFFD in place of its bad bytes.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Goes through the text once, character by character, so the '&' of an entity just written is not
// escaped again.
std::string SlackEscaped(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

// The first bytes of text that hold at most limit characters, not cutting one.
std::string FirstCharacters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a byte that starts a character is counted, and the cut falls right before the one
        // that would exceed the limit. With limit 2, "aéb" is cut at byte 3: 'a' and the two bytes
        // of 'é' stay, 'b' goes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
    }
    return text;
}

// The head, then as many lines as fit in limit characters; when some do not, the text ends
// "… and N more" instead.
std::string CutMessage(const std::string& head, const std::vector<std::string>& lines, std::size_t limit) {
    std::string whole = head;
    for (const std::string& line : lines)
        whole += "\n" + line;
    if (CodePoints(whole) <= limit) return whole;
    // Room for the longest tail this message can need.
    const std::size_t tailRoom = CodePoints("\n… and " + std::to_string(lines.size()) + " more");
    // The tail is measured with the count of all lines, the largest number it can show. With 12
    // lines it takes 14 characters, so a limit of 2000 leaves 1986 for the head and the lines.
    const std::size_t room = limit > tailRoom ? limit - tailRoom : 0;
    std::string text = FirstCharacters(head, room);
    std::size_t used = CodePoints(text);
    std::size_t shown = 0;
    for (; shown < lines.size(); ++shown) {
        // The extra 1 is the line break put before the line.
        const std::size_t size = 1 + CodePoints(lines[shown]);
        // Stops at the first line that does not fit, even if a later one is shorter, so the lines
        // shown are the first ones in order and the tail's count covers the rest. Lines are kept
        // or dropped whole, which also keeps Slack entities in them intact.
        if (used + size > room) break;
        text += "\n" + lines[shown];
        used += size;
    }
    return text + "\n… and " + std::to_string(lines.size() - shown) + " more";
}

// AlertLine leaves each alert on one line, and the Slack escaping is done here, before CutMessage
// counts characters, so the limit applies to the text as sent.
std::vector<std::string> Lines(const AlertBatch& batch, const char* bullet, bool slack) {
    std::vector<std::string> lines;
    lines.reserve(batch.alerts.size());
    for (const Alert& alert : batch.alerts) {
        const std::string line = AlertLine(alert);
        lines.push_back(bullet + (slack ? SlackEscaped(line) : line));
    }
    return lines;
}

std::string JsonBody(const AlertBatch& batch) {
    nlohmann::ordered_json body;
    body["project"] = batch.project;
    body["site"] = batch.site;
    body["run"] = batch.run;
    body["previous_run"] = batch.previousRun > 0 ? nlohmann::ordered_json(batch.previousRun) : nullptr;
    body["alerts"] = nlohmann::ordered_json::array();
    for (const Alert& alert : batch.alerts)
        body["alerts"].push_back({{"rule", std::string(AlertRuleName(alert.rule))},
                                  {"subject", alert.subject},
                                  {"old", alert.oldValue},
                                  {"new", alert.newValue}});
    return Dump(body);
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct WebAddress {
    std::string scheme;
    std::string host;
};

// One part of a parsed address in lower case, or empty when it is absent. Lowering lets scheme and
// host be compared with ==. libcurl allocates the value, so it is copied and released with
// curl_free.
std::string UrlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The address parsed, and location (when given) resolved against it; false when either
// is not an http or https address with a host.
bool ParseWebAddress(const std::string& url, const std::string* location, std::string& resolved, WebAddress& address) {
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    if (location && curl_url_set(handle.get(), CURLUPART_URL, location->c_str(), 0) != CURLUE_OK) return false;
    address.scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    address.host = UrlPart(handle.get(), CURLUPART_HOST);
    char* whole = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK || !whole) return false;
    resolved = whole;
    curl_free(whole);
    return (address.scheme == "http" || address.scheme == "https") && !address.host.empty();
}

FetchRequest PostOf(const WebhookChannel& channel, const std::string& url, const std::string& body) {
    FetchRequest request;
    request.url = url;
    request.method = "POST";
    request.body = body;
    request.userAgent = "Veltrane";
    request.headers = {{"Content-Type", "application/json"}};
    // The signature covers exactly the bytes in request.body; building the JSON again after this
    // point could make the two differ.
    if (!channel.secret.empty())
        request.headers.emplace_back("X-Veltrane-Signature", WebhookSignature(channel.secret, body));
    // PostAlertWebhook has to see each redirect itself to check its host and scheme before the
    // body is sent on.
    request.followRedirects = false;
    request.receiveTimeoutMs = kWebhookReceiveTimeoutMs;
    request.deadline = kWebhookDeadline;
    request.caFile = channel.caFile;
    return request;
}

Delivery Failed(std::string why) {
    return Delivery{false, std::move(why)};
}

} // namespace

std::string WebhookBody(WebhookFormat format, const AlertBatch& batch) {
    switch (format) {
    case WebhookFormat::Slack: {
        const std::string head = "*" + SlackEscaped(AlertTitle(batch)) + "*\n" + SlackEscaped(AlertRunLine(batch));
        return Dump({{"text", CutMessage(head, Lines(batch, "• ", true), kSlackTextLimit)}});
    }
    case WebhookFormat::Discord: {
        const std::string head = "**" + AlertTitle(batch) + "**\n" + AlertRunLine(batch);
        // No @everyone or role ping from a page's text.
        return Dump({{"content", CutMessage(head, Lines(batch, "- ", false), kDiscordMessageLimit)},
                     {"allowed_mentions", {{"parse", nlohmann::ordered_json::array()}}}});
    }
    // JSON is built after the switch, so a format value outside the enum ends up there as well.
    case WebhookFormat::Json:
        break;
    }
    return JsonBody(batch);
}

// An HMAC-SHA256 is 32 bytes, so the result has 71 characters: the 7 of the prefix and 64 hex
// digits.
std::string WebhookSignature(std::string_view secret, std::string_view body) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length))
        return {};
    std::string hex = "sha256=";
    // Two hex digits and the terminating zero; the byte 0x0a is written as "0a".
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

Delivery PostAlertWebhook(const WebhookChannel& channel, const AlertBatch& batch) {
    std::string url;
    WebAddress named;
    if (!ParseWebAddress(channel.url, nullptr, url, named))
        return Failed("the webhook must be an http or https address with a host");
    const std::string body = WebhookBody(channel.format, batch);
    const std::string where = "the webhook at " + named.host;
    // Hop 0 is the post to the named address, so with 5 redirects allowed at most 6 posts are
    // made. A sixth redirect ends the loop and is reported below it.
    for (int hop = 0; hop <= kWebhookRedirects; ++hop) {
        const FetchResponse response = Fetch(PostOf(channel, url, body));
        if (!response.Complete()) return Failed(where + " could not be reached: " + OneLine(response.error));
        const std::string status = "HTTP " + std::to_string(response.status);
        if (response.status >= 200 && response.status < 300) return Delivery{true, {}};
        const std::string location = response.Header("location");
        // Anything outside 300 to 399, or a redirect status without a Location, is a final answer.
        // The first 200 bytes of its body go into the reason.
        if (response.status < 300 || response.status >= 400 || location.empty()) {
            const std::string answer = OneLine(ServiceText(response.body.substr(0, kShownAnswerBytes)));
            return Failed(where + " answered " + status + (answer.empty() ? "" : ": " + answer));
        }
        WebAddress next;
        std::string target;
        if (!ParseWebAddress(url, &location, target, next))
            return Failed(where + " redirected (" + status + ") to an address that is not http or https");
        // The comparison is with the address the channel named, not with the previous hop, so a
        // chain cannot drift away step by step. Going from http to https on the same host passes.
        if (next.host != named.host || (named.scheme == "https" && next.scheme == "http"))
            return Failed(where + " redirected (" + status + ") to " + next.scheme + "://" + next.host +
                          "; a webhook is not followed to another host or from https to http");
        url = target;
    }
    return Failed(where + " redirected more than " + std::to_string(kWebhookRedirects) + " times");
}

} // namespace veltrane
