#pragma once

// One row of the changes between two rank runs: a domain's move for a phrase and market, or
// a search page feature it won or lost. The history computes them (rank/RankHistory) and the
// rank alert rules read them.

#include <string>

namespace veltrane {

enum class RankChangeKind { Up, Down, Entered, Left, FeatureWon, FeatureLost };

// old and new: positions for a move; for a feature, its name on the side that holds it.
struct RankChange final {
    RankChangeKind kind = RankChangeKind::Up;
    std::string phrase;
    std::string market; // as RankMarket::Text gives it
    std::string domain;
    std::string oldValue;
    std::string newValue;
    bool operator==(const RankChange&) const = default;
};

} // namespace veltrane
