#pragma once

// Where the tracked domains stand for one phrase in one market, read page after page: the
// organic results are numbered in order over the pages, a URL a later page repeats keeps
// its first place, and nothing beyond the depth counts. The features are the first page's.

#include "core/RankResult.h"
#include "core/RankSerp.h"
#include "net/RankSearch.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr int kRankDepths[] = {10, 20, 30, 50, 100};
inline constexpr int kDefaultRankDepth = 10;

// The most pages a phrase in a market can take at this depth.
int PagesForDepth(int depth);

class RankPositions final {
public:
    // domains: the tracked domain first, then the competitors, as TrackedDomain gives them.
    RankPositions(std::vector<std::string> domains, int depth);

    // The next page's results, in the order the service listed them.
    void AddPage(const RankPage& page);
    // No further page is needed: every domain is found, the depth is reached, or the last
    // page brought no result at all (the results ended).
    bool Done() const;
    int PagesRead() const { return pages_; }

    // What the pages held: every counted result and the first page's features.
    RankSerp Serp(const std::string& phrase, const RankMarket& market) const;
    // One row per domain, in the given order; best and previous are left empty.
    std::vector<RankRow> Rows(const std::string& phrase, const RankMarket& market) const;

private:
    struct Found {
        std::optional<int> position;
        std::string url;
    };

    const std::vector<std::string> domains_;
    const int depth_;
    std::vector<Found> found_;
    std::set<std::string> seen_;
    std::vector<RankOrganicResult> counted_;
    int pages_ = 0;
    bool ended_ = false;
    RankPage first_; // its features
};

} // namespace veltrane
