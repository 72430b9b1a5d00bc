#pragma once

// The search services as a rank run asks them: one page of ten organic results for a phrase
// in a market (SerpApi start=0,10,... with num=10; Serper page=1,2,...), with the page's
// features and the addresses that hold them.

#include "core/RankResult.h"
#include "core/ServiceSources.h"
#include "net/ServiceCall.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr int kRankPageSize = 10;

struct RankPageQuery final {
    std::string phrase;
    RankMarket market;
    int page = 0; // 0 for the first page
};

struct RankOrganic final {
    std::string link;
    std::string title;
};

struct RankPage final {
    std::string failure; // "SerpApi: <reason>" when the request failed; nothing else is set then
    std::vector<RankOrganic> organic; // in the answer's order; the services' positions are not read
    std::array<bool, kSerpFeatures.size()> present{};
    // Per feature, the addresses whose domain holds it: the answer box's link, the places'
    // websites, the knowledge panel's website.
    std::array<std::vector<std::string>, kSerpFeatures.size()> holders;

    bool Failed() const { return !failure.empty(); }
};

class RankSearchClient {
public:
    virtual ~RankSearchClient() = default;
    virtual RankPage Page(const RankPageQuery& query) = 0;
};

// source: SerpApi or Serper (nothing for the search page); key: the service's key.
std::unique_ptr<RankSearchClient> MakeRankSearchClient(SearchSource source, const std::string& baseUrl,
                                                       const std::string& key, ServiceTransport transport = {});

// The requests as sent (the SerpApi address carries the key: mask it before showing).
std::string SerpApiRankUrl(const std::string& baseUrl, const RankPageQuery& query, const std::string& key);
std::string SerperRankBody(const RankPageQuery& query);

RankPage ParseSerpApiRankPage(const std::string& body);
RankPage ParseSerperRankPage(const std::string& body);

} // namespace veltrane
