#pragma once

// The chart of a keyword run: per phrase, the averages of backlinks, site links and
// PageRank that its averages row holds.

#include "core/ChartModel.h"

#include <string>
#include <vector>

namespace veltrane {

class KeywordRunTable;

struct PhraseAverage {
    std::string phrase;
    // The averages row's cells as numbers; an empty cell (no average formed, or an
    // average of 0, which the row shows as empty) reads 0.
    double backlinks = 0;
    double siteLinks = 0;
    double pageRank = 0;
    bool operator==(const PhraseAverage&) const = default;
};

// The phrases of the main window's table in table order, each with its averages. A phrase
// whose averages row has not come yet, or never came (a stopped run), is left out; an
// averages row with no phrase row before it is reported with an empty phrase.
std::vector<PhraseAverage> PhraseAverages(const KeywordRunTable& results);

// Grouped bars per phrase: Backlinks and Site Links on the left axis, logarithmic, PageRank
// on its own axis on the right.
Chart PhraseAveragesChart(const KeywordRunTable& results);

} // namespace veltrane
