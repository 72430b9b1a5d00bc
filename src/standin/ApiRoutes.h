#pragma once

// The data services as the stand-in plays them: Open PageRank
// (GET /api/v1.0/getPageRank), SerpApi (GET /search.json) and Serper (POST /search), with
// the same results as the stand-in's search pages and figures from its PageRank service;
// the link indexes DataForSEO (POST /v3/backlinks/...) and Moz (POST /v2/url_metrics,
// /v2/links), with the counts and lists of the stand-in's link-index pages.
// The demo key is kStandinDemoKey; a wrong key gets 401, a burst gets 429 with
// Retry-After, and under /flaky/ every third answer is malformed (for the tests). A SerpApi
// request that names a market (gl) and a Serper one with gl or page are a rank run's: they
// get the ranked pages of standin/RankContent.h, with feature blocks on the first page.

#include "standin/Content.h"
#include "standin/Routes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::standin {

inline constexpr std::string_view kStandinDemoKey = "veltrane-demo-key";
// DataForSEO takes a login beside the key (its password).
inline constexpr std::string_view kStandinDemoLogin = "veltrane-demo";
// Moz's list answers hold this many rows each, with a next_token to the rest.
inline constexpr std::size_t kMozPageRows = 50;
// More requests than this within one second (all three services together) get 429.
inline constexpr int kApiRequestsPerSecond = 8;

struct ApiRequest {
    std::string_view method;  // "GET" or "POST"
    std::string_view target;  // raw path and query
    std::string_view body;
    std::function<std::string(std::string_view name)> header; // "" when absent
    std::string_view hostPort;
};

// A domain's Open PageRank figure: the stand-in's PageRank of the domain's home page.
int DomainFigure(Seed seed, std::string_view domain);
// The total the stand-in's search page states ("About 1,230,000 results" gives 1230000).
std::optional<std::uint64_t> StatedTotal(std::string_view statsText);

class ApiRoutes final {
public:
    explicit ApiRoutes(Seed seed) : seed_(seed) {}
    // The reply for one of the three services, or nothing when the request is for none.
    std::optional<Reply> Route(const ApiRequest& request);

    // For measurements, set before serving: every answer comes latencyMs later, and
    // requestsPerSecond (0: no limit) answered within a second before 429.
    void SetLatency(int latencyMs) { latencyMs_ = latencyMs; }
    void SetRequestsPerSecond(int requestsPerSecond) { requestsPerSecond_ = requestsPerSecond; }

private:
    bool OverLimit();
    std::optional<Reply> Answer(int api, std::string_view query, const ApiRequest& request);

    const Seed seed_;
    std::mutex mutex_;
    std::chrono::steady_clock::time_point windowStart_{};
    int inWindow_ = 0;
    std::uint64_t flakyCount_ = 0;
    int latencyMs_ = 0;
    int requestsPerSecond_ = kApiRequestsPerSecond;
};

} // namespace veltrane::standin
