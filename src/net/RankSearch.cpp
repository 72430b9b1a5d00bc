/*
 * Asks a search service for one page of results and turns its JSON into a RankPage, the same shape
 * for both services. A client builds the request, sends it through CallService and hands the body
 * to its service's parser. The two parsers share Parse and differ in the name of the organic list
 * and in the table of feature fields. Errors travel as text in RankPage::failure, and the clients
 * mask the key in that text as their last step.
 */
#include "net/RankSearch.h"

#include "core/JsonText.h"
#include "core/ServiceKeys.h"
#include "core/UrlHelpers.h"

#include <nlohmann/json.hpp>

namespace veltrane {

namespace {

using Json = nlohmann::json;

// The fields each service names the features by, in kSerpFeatures order.
constexpr std::array<const char*, kSerpFeatures.size()> kSerpApiFields = {
    "answer_box",  "related_questions", "local_results",    "knowledge_graph",
    "top_stories", "inline_images",     "inline_videos",    "shopping_results"};
// Position decides the meaning: entry i must name the same feature as entry i above, here "places"
// for "local_results". A name left out would still compile and leave a null pointer at the end.
constexpr std::array<const char*, kSerpFeatures.size()> kSerperFields = {
    "answerBox", "peopleAlsoAsk", "places", "knowledgeGraph", "topStories", "images", "videos", "shopping"};

// Ties an enumerator to its position in the field tables and in present and holders, so the
// enumerators must keep the order of kSerpFeatures.
constexpr std::size_t Index(SerpFeature feature) {
    return static_cast<std::size_t>(feature);
}

RankPage Failed(KeyedService service, const std::string& reason) {
    RankPage page;
    page.failure = std::string(ServiceName(service)) + ": " + reason;
    return page;
}

// A missing field, a value of another type and a parent that is no object all give an empty
// string, so callers can pass in whatever the service sent without testing it first.
std::string StringField(const Json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A place's website: "website", or SerpApi's "links": {"website": ...}.
std::string PlaceWebsite(const Json& place) {
    std::string website = StringField(place, "website");
    if (website.empty() && place.is_object())
        if (const auto links = place.find("links"); links != place.end()) website = StringField(*links, "website");
    return website;
}

// The places of a local pack: a list, or SerpApi's object with a "places" list.
const Json* PlacesOf(const Json& pack) {
    if (pack.is_array()) return &pack;
    if (pack.is_object())
        if (const auto places = pack.find("places"); places != pack.end() && places->is_array()) return &*places;
    return nullptr;
}

// Fills present and holders, whose index is the position in fields. A field the answer lacks
// leaves its entry false and its holders empty.
void ReadFeatures(const Json& json, const std::array<const char*, kSerpFeatures.size()>& fields, RankPage& page) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto it = json.find(fields[i]);
        if (it == json.end()) continue;
        // An empty list or object, null or a plain string counts as absent: "images": [] does not
        // make the feature present.
        page.present[i] = (it->is_array() || it->is_object()) && !it->empty();
        if (!page.present[i]) continue;
        std::vector<std::string>& holders = page.holders[i];
        if (i == Index(SerpFeature::AnswerBox)) holders.push_back(StringField(*it, "link"));
        if (i == Index(SerpFeature::KnowledgePanel)) holders.push_back(StringField(*it, "website"));
        if (i == Index(SerpFeature::LocalPack))
            if (const Json* places = PlacesOf(*it))
                for (const Json& place : *places)
                    holders.push_back(PlaceWebsite(place));
        // Fields that were not found came back as empty strings. Dropping them here means a
        // feature can be present with no holder, such as a local pack whose places list no
        // website.
        std::erase(holders, std::string());
    }
}

// Checks the answer from the outside in: nesting, JSON object, organic list, then the items and
// features. The first fault returns a page that holds nothing but the failure.
RankPage Parse(KeyedService service, const std::string& body, const char* organicField,
               const std::array<const char*, kSerpFeatures.size()>& featureFields) {
    if (!JsonNestingWithin(body)) return Failed(service, "a malformed answer (nested too deep)");
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Failed(service, body.empty() ? "an empty answer" : "a malformed answer (not JSON)");
    const auto organic = json.find(organicField);
    // The message fields are read just when the list is missing or null, so an "error" beside an
    // empty list is no failure. A missing list without any message gives a page with no organic
    // results, and its features are still read.
    if (organic == json.end() || organic->is_null()) {
        // No list at all: the end of the results, or the service's refusal.
        for (const char* field : {"error", "message"})
            if (const std::string said = StringField(json, field); !said.empty())
                return Failed(service, "the service said: " + ServiceText(said));
    } else if (!organic->is_array()) {
        return Failed(service, std::string("a malformed answer (") + organicField + " is no list)");
    }
    RankPage page;
    if (organic != json.end() && organic->is_array())
        for (const Json& item : *organic) {
            std::string link = StringField(item, "link");
            // A result without a link is skipped; one without a title is kept with an empty title.
            if (!link.empty()) page.organic.push_back({std::move(link), StringField(item, "title")});
        }
    ReadFeatures(json, featureFields, page);
    return page;
}

// SerpApi takes the key in the address, so a transfer failure that quotes the address could show
// it.
class SerpApiRankClient final : public RankSearchClient {
public:
    SerpApiRankClient(std::string baseUrl, std::string key, ServiceTransport transport)
        : baseUrl_(std::move(baseUrl)), key_(std::move(key)), transport_(std::move(transport)) {}

    RankPage Page(const RankPageQuery& query) override {
        FetchRequest request;
        request.url = SerpApiRankUrl(baseUrl_, query, key_);
        request.headers = {{"Accept", "application/json"}};
        const ServiceReply reply = CallService(request, transport_);
        RankPage page = reply.failure.empty() ? ParseSerpApiRankPage(reply.body)
                                              : Failed(KeyedService::SerpApi, reply.failure);
        // Masked on both paths, since a service's own error message can repeat the key as well. On
        // success the failure is empty.
        page.failure = MaskKey(page.failure, key_);
        return page;
    }

private:
    const std::string baseUrl_;
    const std::string key_;
    const ServiceTransport transport_;
};

// Serper takes a POST with the query as a JSON body and the key in a header, so the address does
// not carry it.
class SerperRankClient final : public RankSearchClient {
public:
    SerperRankClient(std::string baseUrl, std::string key, ServiceTransport transport)
        : baseUrl_(std::move(baseUrl)), key_(std::move(key)), transport_(std::move(transport)) {}

    RankPage Page(const RankPageQuery& query) override {
        FetchRequest request;
        request.url = baseUrl_ + "/search";
        request.method = "POST";
        request.headers = {{"X-API-KEY", key_}, {"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body = SerperRankBody(query);
        const ServiceReply reply = CallService(request, transport_);
        RankPage page = reply.failure.empty() ? ParseSerperRankPage(reply.body)
                                              : Failed(KeyedService::Serper, reply.failure);
        page.failure = MaskKey(page.failure, key_);
        return page;
    }

private:
    const std::string baseUrl_;
    const std::string key_;
    const ServiceTransport transport_;
};

} // namespace

// SerpApi counts results, not pages: page 0 starts at 0 and page 2 at 2 * 10 = 20. An empty
// location is left out rather than sent as an empty parameter.
std::string SerpApiRankUrl(const std::string& baseUrl, const RankPageQuery& query, const std::string& key) {
    std::string url = baseUrl + "/search.json?engine=google&q=" + UrlEncode(query.phrase) +
                      "&num=10&start=" + std::to_string(query.page * kRankPageSize) +
                      "&gl=" + UrlEncode(query.market.country) + "&hl=" + UrlEncode(query.market.language) +
                      "&device=" + UrlEncode(query.market.device);
    if (!query.market.location.empty()) url += "&location=" + UrlEncode(query.market.location);
    return url + "&api_key=" + UrlEncode(key);
}

// Serper counts pages from 1, so page 0 is sent as 1. The market's device is not part of this
// body.
std::string SerperRankBody(const RankPageQuery& query) {
    Json body{{"q", query.phrase},
              {"num", kRankPageSize},
              {"page", query.page + 1},
              {"gl", query.market.country},
              {"hl", query.market.language}};
    if (!query.market.location.empty()) body["location"] = query.market.location;
    // Invalid UTF-8 in a phrase is replaced rather than refused.
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

RankPage ParseSerpApiRankPage(const std::string& body) {
    return Parse(KeyedService::SerpApi, body, "organic_results", kSerpApiFields);
}

RankPage ParseSerperRankPage(const std::string& body) {
    return Parse(KeyedService::Serper, body, "organic", kSerperFields);
}

// Returns null for SearchSource::Page, which has no client here, so callers must test the result
// before using it.
std::unique_ptr<RankSearchClient> MakeRankSearchClient(SearchSource source, const std::string& baseUrl,
                                                       const std::string& key, ServiceTransport transport) {
    switch (source) {
    case SearchSource::SerpApi: return std::make_unique<SerpApiRankClient>(baseUrl, key, std::move(transport));
    case SearchSource::Serper: return std::make_unique<SerperRankClient>(baseUrl, key, std::move(transport));
    case SearchSource::Page: break;
    }
    return nullptr;
}

} // namespace veltrane
