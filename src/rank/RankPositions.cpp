#include "rank/RankPositions.h"

#include "rank/TrackedDomains.h"

#include <algorithm>

namespace veltrane {

int PagesForDepth(int depth) {
    return (std::max(depth, 1) + kRankPageSize - 1) / kRankPageSize;
}

RankPositions::RankPositions(std::vector<std::string> domains, int depth)
    : domains_(std::move(domains)), depth_(depth), found_(domains_.size()) {}

void RankPositions::AddPage(const RankPage& page) {
    if (pages_ == 0) first_ = page;
    ++pages_;
    if (page.organic.empty()) ended_ = true;
    for (const RankOrganic& result : page.organic) {
        if (counted_ >= depth_) break;
        if (!seen_.insert(result.link).second) continue; // a repeat keeps its first place
        const int position = ++counted_;
        for (std::size_t d = 0; d < domains_.size(); ++d)
            if (!found_[d].position && UrlOnDomain(result.link, domains_[d])) found_[d] = {position, result.link};
    }
}

bool RankPositions::Done() const {
    const bool allFound = std::all_of(found_.begin(), found_.end(), [](const Found& f) { return f.position; });
    return allFound || ended_ || counted_ >= depth_ || pages_ >= PagesForDepth(depth_);
}

std::vector<RankRow> RankPositions::Rows(const std::string& phrase, const RankMarket& market) const {
    std::vector<RankRow> rows;
    for (std::size_t d = 0; d < domains_.size(); ++d) {
        RankRow row;
        row.phrase = phrase;
        row.market = market;
        row.domain = domains_[d];
        row.position = found_[d].position;
        row.url = found_[d].url;
        for (SerpFeature feature : kSerpFeatures) {
            const auto i = static_cast<std::size_t>(feature);
            if (!first_.present[i]) continue;
            const auto& holders = first_.holders[i];
            const bool held = std::any_of(holders.begin(), holders.end(),
                                          [&](const std::string& url) { return UrlOnDomain(url, domains_[d]); });
            row.features.push_back({feature, held});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace veltrane
