#pragma once

// Visibility and share of voice of the tracked domains over a rank run: each found position
// weighs by the click share a place on the page draws, summed over the run's phrases and
// markets.

#include "core/RankResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// The weight of a position in halves (1 -> 200 for 100, ..., 51-100 -> 1 for 0.5); 0 when
// none or beyond 100. Halves keep the sums exact, so the rounding below is exact too.
std::int64_t PositionWeightHalves(std::optional<int> position);

// numerator / denominator with one decimal, an exact half rounded to even ("12.5" for
// 125/10, "0.2" for 1/4). Denominator 0 gives "0.0".
std::string OneDecimal(std::int64_t numerator, std::int64_t denominator);

struct DomainSummary final {
    std::string domain;
    std::int64_t weightHalves = 0; // the sum of its weights, in halves
    int top3 = 0;
    int top10 = 0;
    int found = 0;
    std::int64_t positionSum = 0; // over the found rows
    std::string visibility;       // one decimal
    std::string shareOfVoice;     // one decimal
    std::string averagePosition;  // one decimal; empty when never found
};

// One summary per domain, in the given order, over rows holding one row per phrase x market
// x domain; slots: phrases x markets.
std::vector<DomainSummary> SummariseRanks(const std::vector<RankRow>& rows, const std::vector<std::string>& domains,
                                          std::int64_t slots);

std::vector<std::string> SummaryTitles();
std::vector<std::string> SummaryCells(const DomainSummary& summary);

} // namespace veltrane
