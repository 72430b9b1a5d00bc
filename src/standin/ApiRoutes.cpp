/*
 * Answers HTTP requests in the shapes of several link, authority and search APIs, with content
 * derived from a seed. ApiRoutes::Route matches method and path, checks the credentials, then the
 * request limit, then the broken answers under the flaky prefix, and only then lets Answer call
 * the function for that API. These functions check the query or body, take their data from the
 * seeded content helpers and wrap it in the service's own answer or error form. The request window
 * and the flaky counter are shared by all requests and are used under mutex_.
 */
#include "standin/ApiRoutes.h"

#include "standin/Query.h"
#include "standin/RankContent.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace veltrane::standin {

namespace {

using Json = nlohmann::json;
constexpr std::string_view kJson = "application/json; charset=UTF-8";
constexpr std::string_view kFlakyPrefix = "/flaky";

// The type is local to this source, so Route hands its value to the member Answer as an int, and
// Answer casts it back.
enum class Api { OpenPageRank, SerpApi, Serper, DataForSeoCounts, DataForSeoInlinks, MozCounts, MozLinks };

// The replace handler writes the replacement character for invalid UTF-8, where the default one
// would throw; text from the request, such as a phrase or a target, is echoed in these bodies. The
// -1 keeps the JSON on one line.
Reply JsonReply(int status, const Json& body) {
    return {status, std::string(kJson), body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", 0};
}

// The services name the field differently: Route passes "message" for Serper and "error" for the
// others that come here.
Reply Unauthorised(std::string_view field) {
    return JsonReply(401, {{std::string(field), "Invalid API key. The stand-in's demo key is veltrane-demo-key."}});
}

// domains[0]=a.com&domains[1]=b.com (brackets may come percent-encoded), in index order.
std::vector<std::string> RequestedDomains(std::string_view query) {
    // Sorted as numbers, so domains[10] comes after domains[2]. An index given twice keeps its
    // last value.
    std::map<long, std::string> byIndex;
    std::size_t at = 0;
    // After the last pair end is the query's size and at becomes one more, which ends the loop. An
    // empty pair has no equals sign and is dropped.
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            const std::string name = DecodeQueryValue(pair.substr(0, eq));
            if (name.starts_with("domains[") && name.ends_with("]")) {
                // Cuts out what stands between the brackets: domains[12] has 11 characters, so 11
                // - 9 = 2 of them from offset 8 give 12. The shortest match, domains[], gives an
                // empty index.
                const std::string index = name.substr(8, name.size() - 9);
                // At most five characters, all digits, so std::stol can neither throw nor
                // overflow.
                if (!index.empty() && index.size() < 6 && index.find_first_not_of("0123456789") == std::string::npos)
                    byIndex[std::stol(index)] = DecodeQueryValue(pair.substr(eq + 1));
            }
        }
        at = end + 1;
    }
    std::vector<std::string> domains;
    for (auto& [index, domain] : byIndex)
        domains.push_back(std::move(domain));
    return domains;
}

Reply OpenPageRankAnswer(Seed seed, std::string_view query) {
    const auto domains = RequestedDomains(query);
    if (domains.empty() || domains.size() > 100)
        return JsonReply(400, {{"status_code", 400}, {"error", "Give 1 to 100 domains as domains[i]."}});
    // Each requested domain gets an entry, an unknown name too, so the answer has the order and
    // length of the parsed list.
    Json response = Json::array();
    for (const std::string& domain : domains) {
        // A name without a dot is no domain the crawl knows.
        if (domain.find('.') == std::string::npos) {
            response.push_back({{"status_code", 404},
                                {"error", "Domain not found"},
                                {"page_rank_integer", 0},
                                {"page_rank_decimal", 0},
                                {"rank", nullptr},
                                {"domain", domain}});
            continue;
        }
        const int figure = DomainFigure(seed, domain);
        // A figure of 4 gives the integer 4, the decimal 3.55 and the rank 1000000 / 5 = 200000,
        // written as text. A figure of 0 is kept at 0.0, as the subtraction would make it
        // negative, and the + 1 keeps the divisor from being 0.
        response.push_back({{"status_code", 200},
                            {"error", ""},
                            {"page_rank_integer", figure},
                            {"page_rank_decimal", figure == 0 ? 0.0 : figure - 0.45},
                            {"rank", std::to_string(1000000 / (figure + 1))},
                            {"domain", domain}});
    }
    return JsonReply(200, {{"status_code", 200}, {"response", response}, {"last_updated", "1st Jan 2026"}});
}

// Packs three bytes into 24 bits and writes them as four digits of six bits each. Empty text gives
// an empty result.
std::string Base64(std::string_view text) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        // The cast to unsigned char comes first because a plain char may be negative, and widening
        // it would then set the higher bits as well.
        std::uint32_t bits = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << 16;
        if (i + 1 < text.size()) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + 1])) << 8;
        if (i + 2 < text.size()) bits |= static_cast<unsigned char>(text[i + 2]);
        out.push_back(kDigits[(bits >> 18) & 63]);
        out.push_back(kDigits[(bits >> 12) & 63]);
        // An equals sign takes the place of a digit that would carry no input: "M" becomes "TQ=="
        // and "Ma" becomes "TWE=".
        out.push_back(i + 1 < text.size() ? kDigits[(bits >> 6) & 63] : '=');
        out.push_back(i + 2 < text.size() ? kDigits[bits & 63] : '=');
    }
    return out;
}

// The value of an HTTP Basic Authorization header: login and password joined by a colon, then
// encoded. Route compares the whole header with it, so the scheme word must match in case too.
std::string DemoAuthorization() {
    return "Basic " + Base64(std::string(kStandinDemoLogin) + ":" + std::string(kStandinDemoKey));
}

// DataForSEO's envelope: status 20000 at the top and in the one task.
Json DataForSeoEnvelope(const std::string& path, Json result) {
    return {{"version", "0.1.20260101"},
            {"status_code", 20000},
            {"status_message", "Ok."},
            {"tasks_count", 1},
            {"tasks_error", 0},
            {"tasks", Json::array({{{"id", "12150000-0000-0000-0000-000000000000"},
                                    {"status_code", 20000},
                                    {"status_message", "Ok."},
                                    {"path", Json::array({"v3", "backlinks", path, "live"})},
                                    {"result_count", 1},
                                    {"result", Json::array({std::move(result)})}}})}};
}

// The HTTP status and the code in the body are separate: a bad field is 400 outside and 40501
// inside. The tasks stay an empty array, so a client that walks them finds a list.
Reply DataForSeoError(int status, int code, const std::string& message) {
    return JsonReply(status, {{"status_code", code}, {"status_message", message}, {"tasks", Json::array()}});
}

// A page target has a scheme; anything else is a domain.
char TargetScope(const std::string& target) {
    // InlinkCount takes this letter. MozCounts asks it with 'u' for links to the page and with 's'
    // for links to the root domain.
    return target.find("://") == std::string::npos ? 's' : 'u';
}

Reply DataForSeoCounts(Seed seed, std::string_view body) {
    // With exceptions turned off, malformed JSON comes back as a discarded value and is answered
    // with an error. The order of the tests matters: request[0] needs an array that is not empty,
    // and reading "targets" from a const object needs the key to be there.
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_array() || request.empty() || !request[0].is_object() ||
        !request[0].contains("targets") || !request[0]["targets"].is_array())
        return DataForSeoError(400, 40501, "Invalid Field: 'targets'.");
    // Only the first task of the array is read.
    const Json& targets = request[0]["targets"];
    if (targets.empty() || targets.size() > 1000) return DataForSeoError(400, 40501, "Give 1 to 1000 targets.");
    Json items = Json::array();
    for (const Json& target : targets) {
        // A target that is not text is left out too, so items_count can be lower than the number
        // of targets asked.
        if (!target.is_string()) continue;
        const std::string text = target.get<std::string>();
        // A target whose count page carries no usable count is not in the answer.
        if (const auto count = InlinkCount(seed, text, TargetScope(text)))
            items.push_back({{"type", "backlinks_bulk_backlinks"}, {"target", text}, {"backlinks", *count}});
    }
    return JsonReply(200, DataForSeoEnvelope("bulk_backlinks", {{"items_count", items.size()}, {"items", items}}));
}

Reply DataForSeoInlinks(Seed seed, std::string_view body, std::string_view hostPort) {
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_array() || request.empty() || !request[0].is_object() ||
        !request[0].contains("target") || !request[0]["target"].is_string())
        return DataForSeoError(400, 40501, "Invalid Field: 'target'.");
    const std::string target = request[0]["target"].get<std::string>();
    // Stays 100 unless the request gives an unsigned number, which is held to 1000. A limit of any
    // other type is ignored, and a limit of 0 gives no items.
    std::size_t limit = 100;
    if (const auto it = request[0].find("limit"); it != request[0].end() && it->is_number_unsigned())
        limit = std::min<std::size_t>(1000, it->get<std::size_t>());
    const auto pages = ListedInlinks(seed, target, hostPort);
    Json items = Json::array();
    for (std::size_t i = 0; i < pages.size() && i < limit; ++i)
        items.push_back({{"type", "backlink"}, {"url_from", pages[i]}, {"url_to", "http://" + target + "/"}});
    // total_count is the whole list and items_count what the limit let through: 250 pages under
    // the default limit give 250 and 100.
    return JsonReply(200, DataForSeoEnvelope("backlinks", {{"target", target},
                                                           {"mode", "as_is"},
                                                           {"total_count", pages.size()},
                                                           {"items_count", items.size()},
                                                           {"items", items}}));
}

// Writes null for a missing count, so the Moz row stays in the answer, where DataForSeoCounts
// drops the target.
Json OptionalCount(std::optional<std::uint64_t> count) {
    return count ? Json(*count) : Json(nullptr);
}

Reply MozCounts(Seed seed, std::string_view body) {
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("targets") ||
        !request["targets"].is_array() || request["targets"].empty() || request["targets"].size() > 50)
        return JsonReply(400, {{"name", "Bad Request"}, {"message", "Give 1 to 50 targets."}});
    Json results = Json::array();
    for (const Json& target : request["targets"]) {
        // A target that is not text is looked up as an empty page, so the results keep the order
        // and number of the targets.
        const std::string page = target.is_string() ? target.get<std::string>() : std::string();
        results.push_back({{"page", page},
                           {"external_pages_to_page", OptionalCount(InlinkCount(seed, page, 'u'))},
                           {"external_pages_to_root_domain", OptionalCount(InlinkCount(seed, page, 's'))}});
    }
    return JsonReply(200, {{"results", results}});
}

// The list in pages of kMozPageRows; the token is the offset of the next page. Pages go
// without their scheme, as Moz writes them.
Reply MozLinks(Seed seed, std::string_view body, std::string_view hostPort) {
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("target") || !request["target"].is_string())
        return JsonReply(400, {{"name", "Bad Request"}, {"message", "Give the target."}});
    std::size_t offset = 0;
    if (const auto token = request.find("next_token"); token != request.end()) {
        const std::string text = token->is_string() ? token->get<std::string>() : std::string();
        // The token "offset-50" loses its first 7 characters and gives 50. A token of another form
        // or type goes to ParseCount as empty text, and a token that gives no number is answered
        // with 400.
        const auto value = ParseCount(text.starts_with("offset-") ? std::string_view(text).substr(7) : "", 1000000);
        if (!value) return JsonReply(400, {{"name", "Bad Request"}, {"message", "Unknown next_token."}});
        offset = static_cast<std::size_t>(*value);
    }
    // Held to at least 1 so that each page moves the offset on; with 0 the next token would repeat
    // the current one and a client would never reach the end.
    std::size_t limit = kMozPageRows;
    if (const auto it = request.find("limit"); it != request.end() && it->is_number_unsigned())
        limit = std::clamp<std::size_t>(it->get<std::size_t>(), 1, kMozPageRows);
    const auto pages = ListedInlinks(seed, request["target"].get<std::string>(), hostPort);
    Json results = Json::array();
    // An offset past the end gives no rows and no token. The substr drops the 7 characters of the
    // http scheme, so each listed page has to start with it.
    for (std::size_t i = offset; i < pages.size() && i < offset + limit; ++i)
        results.push_back({{"source", {{"page", pages[i].substr(7)}}},
                           {"target", {{"page", request["target"].get<std::string>() + "/"}}}});
    Json answer = {{"results", results}};
    // Set only while rows remain: 3 pages with a limit of 1 give offset-1, then offset-2, and the
    // third answer has no token.
    if (offset + limit < pages.size()) answer["next_token"] = "offset-" + std::to_string(offset + limit);
    return JsonReply(200, answer);
}

Json OrganicList(const SearchPageContent& page) {
    Json organic = Json::array();
    int position = 1;
    for (const SearchItem& item : page.items)
        organic.push_back({{"position", position++}, {"title", item.titleText}, {"link", item.href}});
    return organic;
}

// Counts from 1 on every call, so the position is the place within this page; the first result of
// a later page is 1 again.
Json RankedOrganic(const std::vector<RankedResult>& results) {
    Json organic = Json::array();
    int position = 1;
    for (const RankedResult& result : results)
        organic.push_back({{"position", position++}, {"title", result.title}, {"link", result.link}});
    return organic;
}

// The enumerator's value is the index into present, so a new feature needs a place in that array.
bool Has(const RankedFeatures& features, SerpFeature feature) {
    return features.present[static_cast<std::size_t>(feature)];
}

// The feature blocks in either service's field names (serper: Serper's).
void AddFeatureBlocks(const RankedFeatures& f, const std::string& phrase, bool serper, Json& answer) {
    using enum SerpFeature;
    const auto field = [serper](const char* serpApi, const char* serperName) { return serper ? serperName : serpApi; };
    if (Has(f, AnswerBox))
        answer[field("answer_box", "answerBox")] = {{"title", phrase}, {"link", f.answerLink}, {"snippet", phrase + "."}};
    if (Has(f, PeopleAlsoAsk))
        answer[field("related_questions", "peopleAlsoAsk")] =
            Json::array({{{"question", "What is " + phrase + "?"}}, {{"question", "Where to buy " + phrase + "?"}}});
    // The two services differ here in shape and not only in names: Serper has a flat list with the
    // website on the place itself, SerpApi nests the list under local_results and the website
    // under links. An empty site gives a place without a website.
    if (Has(f, LocalPack)) {
        Json places = Json::array();
        for (const std::string& site : f.placeSites) {
            Json place = {{"title", phrase + " near you"}};
            if (!site.empty()) {
                if (serper)
                    place["website"] = site;
                else
                    place["links"] = {{"website", site}};
            }
            places.push_back(place);
        }
        if (serper)
            answer["places"] = places;
        else
            answer["local_results"] = {{"places", places}};
    }
    if (Has(f, KnowledgePanel))
        answer[field("knowledge_graph", "knowledgeGraph")] = {{"title", phrase}, {"website", f.panelSite}};
    // One item serves the four blocks below, which differ only in their key.
    const Json item = Json::array({{{"title", phrase}, {"link", "http://news.localhost/" + phrase}}});
    if (Has(f, TopStories)) answer[field("top_stories", "topStories")] = item;
    if (Has(f, Images)) answer[field("inline_images", "images")] = item;
    if (Has(f, Videos)) answer[field("inline_videos", "videos")] = item;
    if (Has(f, Shopping)) answer[field("shopping_results", "shopping")] = item;
}

// A rank run's page: the market's results from start on, with the features on the first.
Json RankAnswer(Seed seed, const std::string& phrase, const RankMarket& market, int page, std::string_view hostPort,
                bool serper) {
    // The page counts from 0 here. SerpApiAnswer gets it from a result offset and SerperAnswer
    // from a page number that starts at 1.
    Json answer = {{serper ? "organic" : "organic_results", RankedOrganic(RankedPage(seed, phrase, market, page,
                                                                                     hostPort))}};
    if (page == 0) AddFeatureBlocks(RankedPageFeatures(seed, phrase, market, hostPort), phrase, serper, answer);
    return answer;
}

// An absent parameter and an empty one both give empty text. Where the difference counts, as for q
// and gl, SerpApiAnswer asks RawParam itself.
std::string QueryValue(std::string_view query, std::string_view name) {
    const auto raw = RawParam(query, name);
    return raw ? DecodeQueryValue(*raw) : std::string();
}

Reply SerpApiAnswer(Seed seed, std::string_view query, std::string_view hostPort) {
    const auto q = RawParam(query, "q");
    if (!q) return JsonReply(400, {{"error", "Missing query `q` parameter."}});
    const std::string phrase = DecodeQueryValue(*q);
    // A request that names a market is a rank run's: its pages come from the ranked list.
    if (RawParam(query, "gl")) {
        RankMarket market{QueryValue(query, "gl"), QueryValue(query, "hl"), QueryValue(query, "device"),
                          QueryValue(query, "location")};
        // Only the device has a default; country, language and location go on as they came, empty
        // when absent.
        if (market.device.empty()) market.device = "desktop";
        const auto start = ParseCount(QueryValue(query, "start"), 1000);
        // Without a count, an empty start means the first page, while any other text is an error.
        if (!start && !QueryValue(query, "start").empty())
            return JsonReply(400, {{"error", "Invalid `start` parameter."}});
        // Ten results make a page: start 20 gives page 2, and so does 25, as the division drops
        // the rest.
        Json answer = RankAnswer(seed, phrase, market, static_cast<int>(start.value_or(0) / 10), hostPort, false);
        answer["search_parameters"] = {{"engine", "google"}, {"q", phrase}, {"gl", market.country}};
        return JsonReply(200, answer);
    }
    const SearchPageContent page = SearchPage(seed, phrase, hostPort);
    Json info = {{"organic_results_state", "Results for exact spelling"}};
    // A page that states no number leaves total_results out instead of giving 0.
    if (const auto total = StatedTotal(page.statsText)) info["total_results"] = *total;
    return JsonReply(200, {{"search_metadata", {{"status", "Success"}}},
                           {"search_parameters", {{"engine", "google"}, {"q", phrase}}},
                           {"search_information", info},
                           {"organic_results", OrganicList(page)}});
}

Reply SerperAnswer(Seed seed, std::string_view body, std::string_view hostPort) {
    const Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("q") || !request["q"].is_string())
        return JsonReply(400, {{"message", "Give the query as {\"q\": ...}."}});
    const std::string phrase = request["q"].get<std::string>();
    // Either member marks a rank request, answered from the ranked list. With neither, the phrase
    // gets the seeded search page, without feature blocks.
    if (request.contains("gl") || request.contains("page")) {
        // Gives the default also for a member that is there but is not text, so a wrong type is no
        // error here.
        const auto text = [&request](const char* name, const char* otherwise) {
            const auto it = request.find(name);
            return it != request.end() && it->is_string() ? it->get<std::string>() : std::string(otherwise);
        };
        const RankMarket market{text("gl", "us"), text("hl", "en"), "desktop", text("location", "")};
        const auto page = request.find("page");
        // The type is tested first, which refuses negative, fractional and text pages before the
        // number is read. The bound of 100 also keeps the cast to int below in range.
        if (page != request.end() && (!page->is_number_unsigned() || page->get<std::uint64_t>() < 1 ||
                                      page->get<std::uint64_t>() > 100))
            return JsonReply(400, {{"message", "page must be a number from 1."}});
        // Page 3 of the request is index 2 of the ranked list, and the answer gives back index + 1
        // = 3. No page means the first.
        const int index = page == request.end() ? 0 : static_cast<int>(page->get<std::uint64_t>()) - 1;
        Json answer = RankAnswer(seed, phrase, market, index, hostPort, true);
        answer["searchParameters"] = {{"q", phrase}, {"gl", market.country}, {"page", index + 1}};
        return JsonReply(200, answer);
    }
    const SearchPageContent page = SearchPage(seed, phrase, hostPort);
    return JsonReply(200, {{"searchParameters", {{"q", phrase}, {"type", "search"}, {"engine", "google"}}},
                           {"organic", OrganicList(page)}});
}

} // namespace

// A domain's figure is that of its root page over http, so the two agree for the same seed.
int DomainFigure(Seed seed, std::string_view domain) {
    return PageRankFigure(seed, "http://" + std::string(domain) + "/");
}

std::optional<std::uint64_t> StatedTotal(std::string_view statsText) {
    std::uint64_t total = 0;
    bool digits = false;
    for (char c : statsText) {
        if (c >= '0' && c <= '9') {
            total = total * 10 + static_cast<std::uint64_t>(c - '0');
            digits = true;
        } else if (c != ',' && digits) {
            break;
        }
    }
    return digits ? std::optional(total) : std::nullopt;
}

// Counts in windows of one second, the next one opened by the first request after the last has run
// out. With a limit of 5 the sixth request in a window is refused; a limit of 0 turns the check
// off. The call itself counts the request, so it must be made once for each.
bool ApiRoutes::OverLimit() {
    std::lock_guard lock(mutex_);
    if (requestsPerSecond_ == 0) return false;
    // The steady clock does not jump when the system time is set, so a window cannot be stretched
    // or cut short by that.
    const auto now = std::chrono::steady_clock::now();
    if (now - windowStart_ >= std::chrono::seconds(1)) {
        windowStart_ = now;
        inWindow_ = 0;
    }
    return ++inWindow_ > requestsPerSecond_;
}

// No reply means that method and path belong to none of these APIs; a known route with bad
// credentials or input gets an error reply instead.
std::optional<Reply> ApiRoutes::Route(const ApiRequest& request) {
    auto [path, query] = SplitTarget(request.target);
    const bool flaky = path.starts_with(kFlakyPrefix);
    // Cut off before the matching, so each route also exists under the prefix, with the same
    // credentials and limit.
    if (flaky) path.remove_prefix(kFlakyPrefix.size());
    Api api;
    if (request.method == "GET" && path == "/api/v1.0/getPageRank")
        api = Api::OpenPageRank;
    else if (request.method == "POST" && path == "/v3/backlinks/bulk_backlinks/live")
        api = Api::DataForSeoCounts;
    else if (request.method == "POST" && path == "/v3/backlinks/backlinks/live")
        api = Api::DataForSeoInlinks;
    else if (request.method == "POST" && path == "/v2/url_metrics")
        api = Api::MozCounts;
    else if (request.method == "POST" && path == "/v2/links")
        api = Api::MozLinks;
    else if (request.method == "GET" && path == "/search.json")
        api = Api::SerpApi;
    else if (request.method == "POST" && path == "/search")
        api = Api::Serper;
    else
        return std::nullopt;

    // Each service carries its key in a place of its own: a header, or for SerpApi the query. For
    // DataForSEO it stays empty, because the Authorization header is checked instead, and so the
    // comparison below leaves those two routes out.
    std::string key;
    if (api == Api::OpenPageRank) key = request.header("API-OPR");
    if (api == Api::Serper) key = request.header("X-API-KEY");
    if (api == Api::SerpApi)
        if (const auto param = RawParam(query, "api_key")) key = DecodeQueryValue(*param);
    const bool dataForSeo = api == Api::DataForSeoCounts || api == Api::DataForSeoInlinks;
    if (dataForSeo && request.header("Authorization") != DemoAuthorization())
        return DataForSeoError(401, 40100,
                               "You are not authorized to access this resource. The stand-in's demo "
                               "login is veltrane-demo, its password veltrane-demo-key.");
    if (api == Api::MozCounts || api == Api::MozLinks) key = request.header("x-moz-token");
    if (!dataForSeo && key != kStandinDemoKey)
        return api == Api::MozCounts || api == Api::MozLinks
                   ? JsonReply(401, {{"name", "Unauthorized"},
                                     {"message", "Invalid token. The stand-in's demo token is veltrane-demo-key."}})
                   : Unauthorised(api == Api::Serper ? "message" : "error");

    // Comes after the credentials, so a request with a wrong key uses up none of the limit.
    if (OverLimit()) {
        Reply reply = JsonReply(429, {{"error", "Too many requests; slow down."}});
        reply.retryAfterSeconds = 1;
        return reply;
    }
    if (flaky) {
        // Taken anew, since OverLimit released the mutex when it returned, and held only for this
        // block, so the answer is built without it.
        std::lock_guard lock(mutex_);
        // The counter runs over all routes together: flaky requests 1 and 2 are answered as usual,
        // and 3 gets status 200 with JSON that breaks off, in this one form whatever the API.
        if (++flakyCount_ % 3 == 0) return Reply{200, std::string(kJson), "{\"organic_results\": [ {\"position\": 1,", 0};
    }
    std::optional<Reply> reply = Answer(static_cast<int>(api), query, request);
    // Added to a delay the answer may already carry. The replies returned earlier in this method
    // get no latency.
    if (reply) reply->delayMs += latencyMs_;
    return reply;
}

std::optional<Reply> ApiRoutes::Answer(int which, std::string_view query, const ApiRequest& request) {
    // There is no default case, so a compiler can warn when a new Api value is not handled here.
    switch (static_cast<Api>(which)) {
    case Api::OpenPageRank: return OpenPageRankAnswer(seed_, query);
    case Api::SerpApi: return SerpApiAnswer(seed_, query, request.hostPort);
    case Api::Serper: return SerperAnswer(seed_, request.body, request.hostPort);
    case Api::DataForSeoCounts:
        return DataForSeoCounts(seed_, request.body);
    case Api::DataForSeoInlinks:
        return DataForSeoInlinks(seed_, request.body, request.hostPort);
    case Api::MozCounts:
        return MozCounts(seed_, request.body);
    case Api::MozLinks:
        return MozLinks(seed_, request.body, request.hostPort);
    }
    // Reached only by an int that matches none of the cases.
    return std::nullopt;
}

} // namespace veltrane::standin
