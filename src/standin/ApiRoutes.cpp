#include "standin/ApiRoutes.h"

#include "standin/Query.h"

#include <nlohmann/json.hpp>

#include <map>

namespace veltrane::standin {

namespace {

using Json = nlohmann::json;
constexpr std::string_view kJson = "application/json; charset=UTF-8";
constexpr std::string_view kFlakyPrefix = "/flaky";

Reply JsonReply(int status, const Json& body) {
    return {status, std::string(kJson), body.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", 0};
}

Reply Unauthorised(std::string_view field) {
    return JsonReply(401, {{std::string(field), "Invalid API key. The stand-in's demo key is veltrane-demo-key."}});
}

// domains[0]=a.com&domains[1]=b.com (brackets may come percent-encoded), in index order.
std::vector<std::string> RequestedDomains(std::string_view query) {
    std::map<long, std::string> byIndex;
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos) {
            const std::string name = DecodeQueryValue(pair.substr(0, eq));
            if (name.starts_with("domains[") && name.ends_with("]")) {
                const std::string index = name.substr(8, name.size() - 9);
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
        response.push_back({{"status_code", 200},
                            {"error", ""},
                            {"page_rank_integer", figure},
                            {"page_rank_decimal", figure == 0 ? 0.0 : figure - 0.45},
                            {"rank", std::to_string(1000000 / (figure + 1))},
                            {"domain", domain}});
    }
    return JsonReply(200, {{"status_code", 200}, {"response", response}, {"last_updated", "1st Jan 2026"}});
}

Json OrganicList(const SearchPageContent& page) {
    Json organic = Json::array();
    int position = 1;
    for (const SearchItem& item : page.items)
        organic.push_back({{"position", position++}, {"title", item.titleText}, {"link", item.href}});
    return organic;
}

Reply SerpApiAnswer(Seed seed, std::string_view query, std::string_view hostPort) {
    const auto q = RawParam(query, "q");
    if (!q) return JsonReply(400, {{"error", "Missing query `q` parameter."}});
    const std::string phrase = DecodeQueryValue(*q);
    const SearchPageContent page = SearchPage(seed, phrase, hostPort);
    Json info = {{"organic_results_state", "Results for exact spelling"}};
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
    const SearchPageContent page = SearchPage(seed, phrase, hostPort);
    return JsonReply(200, {{"searchParameters", {{"q", phrase}, {"type", "search"}, {"engine", "google"}}},
                           {"organic", OrganicList(page)}});
}

} // namespace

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

bool ApiRoutes::OverLimit() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - windowStart_ >= std::chrono::seconds(1)) {
        windowStart_ = now;
        inWindow_ = 0;
    }
    return ++inWindow_ > kApiRequestsPerSecond;
}

std::optional<Reply> ApiRoutes::Route(const ApiRequest& request) {
    auto [path, query] = SplitTarget(request.target);
    const bool flaky = path.starts_with(kFlakyPrefix);
    if (flaky) path.remove_prefix(kFlakyPrefix.size());
    enum class Api { OpenPageRank, SerpApi, Serper } api;
    if (request.method == "GET" && path == "/api/v1.0/getPageRank")
        api = Api::OpenPageRank;
    else if (request.method == "GET" && path == "/search.json")
        api = Api::SerpApi;
    else if (request.method == "POST" && path == "/search")
        api = Api::Serper;
    else
        return std::nullopt;

    std::string key;
    if (api == Api::OpenPageRank) key = request.header("API-OPR");
    if (api == Api::Serper) key = request.header("X-API-KEY");
    if (api == Api::SerpApi)
        if (const auto param = RawParam(query, "api_key")) key = DecodeQueryValue(*param);
    if (key != kStandinDemoKey) return Unauthorised(api == Api::Serper ? "message" : "error");

    if (OverLimit()) {
        Reply reply = JsonReply(429, {{"error", "Too many requests; slow down."}});
        reply.retryAfterSeconds = 1;
        return reply;
    }
    if (flaky) {
        std::lock_guard lock(mutex_);
        if (++flakyCount_ % 3 == 0) return Reply{200, std::string(kJson), "{\"organic_results\": [ {\"position\": 1,", 0};
    }
    switch (api) {
    case Api::OpenPageRank: return OpenPageRankAnswer(seed_, query);
    case Api::SerpApi: return SerpApiAnswer(seed_, query, request.hostPort);
    case Api::Serper: return SerperAnswer(seed_, request.body, request.hostPort);
    }
    return std::nullopt;
}

} // namespace veltrane::standin
