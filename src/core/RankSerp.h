#pragma once

// What a rank run keeps of one phrase in one market: every organic result it counted within
// the depth and the page's features with the addresses that hold them. The rows of any domain,
// a competitor added later among them, are read back from this.

#include "core/RankResult.h"

#include <string>
#include <vector>

namespace veltrane {

struct RankOrganicResult final {
    int position = 0; // its place over the pages, a repeated URL counted once
    std::string url;
    std::string title;
    std::string host; // the URL's host in lower case, for selecting a domain's results
    bool operator==(const RankOrganicResult&) const = default;
};

struct RankFeatureHolders final {
    SerpFeature feature = SerpFeature::AnswerBox;
    std::vector<std::string> holders; // the answer box's link, the places' or the panel's websites
    bool operator==(const RankFeatureHolders&) const = default;
};

struct RankSerp final {
    std::string phrase;
    RankMarket market;
    std::vector<RankOrganicResult> organic;  // by position
    std::vector<RankFeatureHolders> features; // the features present, in kSerpFeatures order
    bool operator==(const RankSerp&) const = default;
};

// A phrase and market as an earlier run found it.
struct StoredRankSerp final {
    long long run = 0;
    RankSerp serp;
};

} // namespace veltrane
