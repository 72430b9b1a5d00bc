/*
 * Numbers one phrase's organic results across pages and remembers the first one on each domain.
 * AddPage fills the counted and found lists, Done reads them to say when paging may stop, and Serp
 * and Rows turn them into results. Pages must be added in order, since a position is the count so
 * far plus one.
 */
#include "rank/RankPositions.h"

#include "net/RegistrableDomain.h"
#include "rank/RankHistory.h"
#include "rank/TrackedDomains.h"


#include <algorithm>

namespace veltrane {

int PagesForDepth(int depth) {
    // Rounds up and treats a depth below 1 as 1: were the page size 10, depth 11 would give (11 +
    // 9) / 10 = 2 pages.
    return (std::max(depth, 1) + kRankPageSize - 1) / kRankPageSize;
}

RankPositions::RankPositions(std::vector<std::string> domains, int depth)
    : domains_(std::move(domains)), depth_(depth), found_(domains_.size()) {}

void RankPositions::AddPage(const RankPage& page) {
    if (pages_ == 0) first_ = page;
    ++pages_;
    if (page.organic.empty()) ended_ = true;
    for (const RankOrganic& result : page.organic) {
        if (static_cast<int>(counted_.size()) >= depth_) break;
        if (!seen_.insert(result.link).second) continue; // a repeat keeps its first place
        const int position = static_cast<int>(counted_.size()) + 1;
        counted_.push_back({position, result.link, result.title, HostOfUrl(result.link)});
        // The first hit stays, so a domain keeps its best position; one result may settle several
        // domains.
        for (std::size_t d = 0; d < domains_.size(); ++d)
            if (!found_[d].position && UrlOnDomain(result.link, domains_[d])) found_[d] = {position, result.link};
    }
}

bool RankPositions::Done() const {
    const bool allFound = std::all_of(found_.begin(), found_.end(), [](const Found& f) { return f.position; });
    // The page limit ends the paging when repeats keep counted_ short of the depth.
    return allFound || ended_ || static_cast<int>(counted_.size()) >= depth_ || pages_ >= PagesForDepth(depth_);
}

RankSerp RankPositions::Serp(const std::string& phrase, const RankMarket& market) const {
    RankSerp serp{phrase, market, counted_, {}};
    for (SerpFeature feature : kSerpFeatures) {
        const auto i = static_cast<std::size_t>(feature);
        if (first_.present[i]) serp.features.push_back({feature, first_.holders[i]});
    }
    return serp;
}

// The same rule reads a stored run back, so its rows are those the run wrote.
std::vector<RankRow> RankPositions::Rows(const std::string& phrase, const RankMarket& market) const {
    return RankRowsOfSerp(Serp(phrase, market), domains_);
}

} // namespace veltrane
