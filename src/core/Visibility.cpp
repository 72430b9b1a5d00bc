/*
 * Scores the tracked domains over a rank run. SummariseRanks first adds up weights and counts per
 * domain as integers, and only then writes them as text through OneDecimal, because a share needs
 * the total over all domains. SummaryTitles and SummaryCells describe the same columns and must
 * keep the same order.
 */
#include "core/Visibility.h"

#include <array>

namespace veltrane {

std::int64_t PositionWeightHalves(std::optional<int> position) {
    static constexpr std::array<std::int64_t, 10> kTopTen = {200, 120, 80, 60, 48, 38, 30, 24, 20, 16};
    if (!position || *position < 1) return 0;
    const int p = *position;
    if (p <= 10) return kTopTen[static_cast<std::size_t>(p - 1)];
    if (p <= 20) return 8;
    if (p <= 30) return 4;
    if (p <= 50) return 2;
    if (p <= 100) return 1;
    return 0;
}

std::string OneDecimal(std::int64_t numerator, std::int64_t denominator) {
    // Negative values end here too, so the remainder and the digits below are never negative.
    if (denominator <= 0 || numerator <= 0) return "0.0";
    const std::int64_t scaled = numerator * 10;
    std::int64_t tenths = scaled / denominator;
    const std::int64_t twiceRest = 2 * (scaled % denominator);
    // For 3/4, scaled is 30, tenths 7 and twiceRest 4: an exact half on an odd digit, so it goes
    // up to "0.8".
    if (twiceRest > denominator || (twiceRest == denominator && tenths % 2 == 1)) ++tenths;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::vector<DomainSummary> SummariseRanks(const std::vector<RankRow>& rows, const std::vector<std::string>& domains,
                                          std::int64_t slots) {
    std::vector<DomainSummary> summaries;
    for (const std::string& domain : domains) {
        DomainSummary summary;
        summary.domain = domain;
        summaries.push_back(std::move(summary));
    }
    std::int64_t allHalves = 0;
    for (const RankRow& row : rows)
        for (DomainSummary& summary : summaries) {
            // Rows of a domain that is not tracked add nothing, not even to the total behind the
            // shares.
            if (summary.domain != row.domain) continue;
            const std::int64_t halves = PositionWeightHalves(row.position);
            summary.weightHalves += halves;
            allHalves += halves;
            // A position past 100 weighs nothing but still counts as found and in the average.
            if (row.position) {
                ++summary.found;
                summary.positionSum += *row.position;
                if (*row.position <= 3) ++summary.top3;
                if (*row.position <= 10) ++summary.top10;
            }
            // A domain listed twice collects its rows in the first summary only.
            break;
        }
    for (DomainSummary& summary : summaries) {
        // sum of weights / (slots x 100) x 100 = halves / (2 slots).
        summary.visibility = OneDecimal(summary.weightHalves, 2 * slots);
        // Domains with 120 and 80 halves share 200, giving "60.0" and "40.0"; when no row has
        // weight, the zero total gives "0.0".
        summary.shareOfVoice = OneDecimal(summary.weightHalves * 100, allHalves);
        if (summary.found > 0) summary.averagePosition = OneDecimal(summary.positionSum, summary.found);
    }
    return summaries;
}

std::vector<std::string> SummaryTitles() {
    return {"domain", "visibility", "share_of_voice", "top3", "top10", "found", "average_position"};
}

std::vector<std::string> SummaryCells(const DomainSummary& summary) {
    return {summary.domain,
            summary.visibility,
            summary.shareOfVoice,
            std::to_string(summary.top3),
            std::to_string(summary.top10),
            std::to_string(summary.found),
            summary.averagePosition};
}

} // namespace veltrane
