/*
 * Asks one of two search services for a phrase's organic results and turns either one's JSON into
 * the same SearchAnswer. MakeSearchClient picks the client; its Search builds the request, sends
 * it through CallService and hands status and body to the matching Parse function. Both parsers
 * share ParseObject, ReadOrganic and ReadTotal and differ in field names and in when a message
 * counts as a refusal. Failures travel as text in the answer, and the clients mask the key in that
 * text before returning it.
 */
#include "net/SearchApi.h"

#include "core/JsonText.h"
#include "core/UrlHelpers.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace veltrane {

namespace {

using Json = nlohmann::json;

// Builds a fresh answer, so total and results are empty whenever a failure is set. Assigning it
// over a partly filled answer drops what was there.
SearchAnswer Failed(KeyedService service, const std::string& reason) {
    SearchAnswer answer;
    answer.failure = std::string(ServiceName(service)) + ": " + reason;
    return answer;
}

// Parses the body as a JSON object; on failure sets the answer's failure.
std::optional<Json> ParseObject(KeyedService service, const std::string& body, SearchAnswer& answer) {
    // The depth is checked on the raw text, before the parser builds a tree from it.
    if (!JsonNestingWithin(body)) {
        answer = Failed(service, "a malformed answer (nested deeper than " + std::to_string(kMostJsonNesting) + " levels)");
        return std::nullopt;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // test catches together with valid JSON whose top level is not an object.
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        answer = Failed(service, body.empty() ? "an empty answer" : "a malformed answer (not JSON)");
        return std::nullopt;
    }
    return json;
}

// A total given as a number or as digits with optional "," grouping.
std::optional<std::uint64_t> ReadTotal(const Json& value) {
    // The parser stores non-negative integers as unsigned, so they leave here. Negative numbers
    // and fractions pass all three tests without a value and give nothing.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<long long>() >= 0) return static_cast<std::uint64_t>(value.get<long long>());
    if (!value.is_string()) return std::nullopt;
    std::uint64_t total = 0;
    bool digits = false;
    for (char c : value.get<std::string>()) {
        if (c == ',') continue;
        // The bound is tested before multiplying, so that total * 10 + 9 still fits in 64 bits; a
        // longer number gives nothing instead of wrapping round. "1,234" runs through 1, 12, 123
        // and 1234.
        if (c < '0' || c > '9' || total > (UINT64_MAX - 9) / 10) return std::nullopt;
        total = total * 10 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    // Without this flag an empty text or a lone "," would be reported as a total of 0.
    return digits ? std::optional(total) : std::nullopt;
}

// The organic list: items that are objects with a link text; position and title as given
// (a missing or non-integer position sorts last, in answer order).
bool ReadOrganic(const Json& json, const char* listName, SearchAnswer& answer) {
    const auto list = json.find(listName);
    if (list == json.end() || list->is_null()) return true; // no results at all
    // The wrong type is the only failure here, and the callers turn it into a message naming the
    // list. A missing or null list counts as a good answer with no results.
    if (!list->is_array()) return false;
    for (const auto& item : *list) {
        // An unusable item is skipped by itself, so one odd entry does not cost the rest of the
        // list.
        if (!item.is_object()) continue;
        const auto link = item.find("link");
        if (link == item.end() || !link->is_string()) continue;
        OrganicResult result;
        result.link = link->get<std::string>();
        const auto title = item.find("title");
        if (title != item.end() && title->is_string()) result.title = title->get<std::string>();
        const auto position = item.find("position");
        // A position of 3 is kept, while the text "3" is not an integer and becomes LLONG_MAX.
        result.position =
            position != item.end() && position->is_number_integer() ? position->get<long long>() : LLONG_MAX;
        answer.results.push_back(std::move(result));
    }
    return true;
}

// Sends a GET with the key inside the address. Base address, key and transport are fixed at
// construction, so a changed key needs a new client.
class SerpApiClient final : public SearchClient {
public:
    SerpApiClient(std::string baseUrl, std::string key, ServiceTransport transport)
        : baseUrl_(std::move(baseUrl)), key_(std::move(key)), transport_(std::move(transport)) {}

    SearchAnswer Search(const std::string& phrase) override {
        // Without a key the call ends here and nothing is sent.
        if (key_.empty()) return Failed(KeyedService::SerpApi, NoKey(KeyedService::SerpApi));
        FetchRequest request;
        request.url = SerpApiRequestUrl(baseUrl_, phrase, key_);
        request.headers = {{"Accept", "application/json"}};
        const ServiceReply reply = CallService(request, transport_);
        SearchAnswer answer = reply.failure.empty() ? ParseSerpApiAnswer(reply.status, reply.body)
                                                    : Failed(KeyedService::SerpApi, reply.failure);
        // The failure may quote the service's own error text, which could repeat the key, so
        // masking comes last, after both ways of failing have met.
        answer.failure = MaskKey(answer.failure, key_);
        return answer;
    }

    // Public and static because SerperClient uses the same wording for its own service.
    static std::string NoKey(KeyedService service) {
        return "no key (set it in Settings... or " + std::string(KeyVariable(service)) + ")";
    }

private:
    const std::string baseUrl_;
    const std::string key_;
    const ServiceTransport transport_;
};

// Sends a POST with the phrase in a JSON body and the key in a header, so the address itself
// carries no key.
class SerperClient final : public SearchClient {
public:
    SerperClient(std::string baseUrl, std::string key, ServiceTransport transport)
        : baseUrl_(std::move(baseUrl)), key_(std::move(key)), transport_(std::move(transport)) {}

    SearchAnswer Search(const std::string& phrase) override {
        if (key_.empty()) return Failed(KeyedService::Serper, SerpApiClient::NoKey(KeyedService::Serper));
        FetchRequest request;
        request.url = SerperRequestUrl(baseUrl_);
        request.method = "POST";
        request.headers = {{"X-API-KEY", key_}, {"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body = SerperRequestBody(phrase);
        const ServiceReply reply = CallService(request, transport_);
        SearchAnswer answer = reply.failure.empty() ? ParseSerperAnswer(reply.status, reply.body)
                                                    : Failed(KeyedService::Serper, reply.failure);
        // The address holds no key here, but a message quoted from the service could still echo
        // the one sent in the header.
        answer.failure = MaskKey(answer.failure, key_);
        return answer;
    }

private:
    const std::string baseUrl_;
    const std::string key_;
    const ServiceTransport transport_;
};

} // namespace

// Phrase and key are both encoded, as a raw "&" or "#" in either would end its parameter early.
// baseUrl is joined as it stands and should have no trailing slash.
std::string SerpApiRequestUrl(const std::string& baseUrl, const std::string& phrase, const std::string& key) {
    return baseUrl + "/search.json?engine=google&q=" + UrlEncode(phrase) + "&num=10&api_key=" + UrlEncode(key);
}

std::string SerperRequestUrl(const std::string& baseUrl) {
    return baseUrl + "/search";
}

// The default handler of dump throws on bytes that are not UTF-8, hence the explicit one. The -1
// keeps the body on one line.
std::string SerperRequestBody(const std::string& phrase) {
    // Invalid UTF-8 in a phrase is replaced rather than refused.
    return Json{{"q", phrase}, {"num", 10}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

SearchAnswer ParseSerpApiAnswer(long status, const std::string& body) {
    (void)status;
    SearchAnswer answer;
    const auto json = ParseObject(KeyedService::SerpApi, body, answer);
    if (!json) return answer;
    // A text in "error" outranks everything else in the body: results beside it are dropped.
    // Compare ParseSerperAnswer, which looks for a message only when the list is missing.
    if (const auto error = json->find("error"); error != json->end() && error->is_string())
        return Failed(KeyedService::SerpApi, "the service said: " + ServiceText(error->get<std::string>()));
    if (!ReadOrganic(*json, "organic_results", answer))
        return Failed(KeyedService::SerpApi, "a malformed answer (organic_results is no list)");
    // The total is optional: if the object or field is missing or unreadable, the results still
    // stand and total stays empty.
    if (const auto info = json->find("search_information"); info != json->end() && info->is_object())
        if (const auto total = info->find("total_results"); total != info->end()) answer.total = ReadTotal(*total);
    return answer;
}

SearchAnswer ParseSerperAnswer(long status, const std::string& body) {
    (void)status;
    SearchAnswer answer;
    const auto json = ParseObject(KeyedService::Serper, body, answer);
    if (!json) return answer;
    // An answer without results that carries a message is the service's refusal.
    if (json->find("organic") == json->end())
        for (const char* field : {"message", "error"})
            if (const auto message = json->find(field); message != json->end() && message->is_string())
                return Failed(KeyedService::Serper, "the service said: " + ServiceText(message->get<std::string>()));
    // Reached also when "organic" is missing and no message was found; ReadOrganic then accepts
    // the answer as one without results.
    if (!ReadOrganic(*json, "organic", answer))
        return Failed(KeyedService::Serper, "a malformed answer (organic is no list)");
    if (const auto info = json->find("searchInformation"); info != json->end() && info->is_object())
        if (const auto total = info->find("totalResults"); total != info->end()) answer.total = ReadTotal(*total);
    return answer;
}

// The key is read once, here, and stored in the client. Callers must handle the null pointer
// returned for SearchSource::Page.
std::unique_ptr<SearchClient> MakeSearchClient(const ServiceSources& sources, const KeyProvider& keys,
                                               ServiceTransport transport) {
    switch (sources.search) {
    case SearchSource::SerpApi:
        return std::make_unique<SerpApiClient>(sources.serpApiUrl, keys.Key(KeyedService::SerpApi),
                                               std::move(transport));
    case SearchSource::Serper:
        return std::make_unique<SerperClient>(sources.serperUrl, keys.Key(KeyedService::Serper), std::move(transport));
    case SearchSource::Page: break;
    }
    return nullptr;
}

} // namespace veltrane
