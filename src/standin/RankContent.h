#pragma once

// The search services' answers to a rank run: a phrase's results in a market, a page of ten
// at a time, and the page's features. The tests read the same functions to know what the
// services answer.
//
// The rule: a phrase has one list of 100 distinct results (about a fifth of the sites
// appear twice, with another page). A market (gl, hl, device, location) reorders it: each
// result moves by an amount drawn from the hash of the seed, the phrase, the four market
// fields and its place, up to 3.5 places either way, and the list is sorted by the moved
// places (ties keep the list's order). Page p (0 first) serves the market list's results
// 10p to 10p + 9; from the second page on, half the pages (drawn from the same hash and the
// page number) start with the previous page's last result once more, as the services repeat
// a result across a page break. The features are drawn per phrase and market and come with
// the first page only.

#include "core/RankResult.h"
#include "standin/Content.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::standin {

inline constexpr std::size_t kRankedResults = 100;

struct RankedResult {
    std::string link;
    std::string title;
};

struct RankedFeatures {
    std::array<bool, kSerpFeatures.size()> present{};
    std::string answerLink;              // the answer box's link
    std::vector<std::string> placeSites; // the local pack's places' websites
    std::string panelSite;               // the knowledge panel's website
};

// The market's whole list, in order.
std::vector<RankedResult> RankedResults(Seed seed, std::string_view phrase, const RankMarket& market,
                                        std::string_view hostPort);
// Page page (0 first) as served.
std::vector<RankedResult> RankedPage(Seed seed, std::string_view phrase, const RankMarket& market, int page,
                                     std::string_view hostPort);
RankedFeatures RankedPageFeatures(Seed seed, std::string_view phrase, const RankMarket& market,
                                  std::string_view hostPort);

} // namespace veltrane::standin
