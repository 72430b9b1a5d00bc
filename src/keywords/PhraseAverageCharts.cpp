/*
 * Turns the typed rows of a keyword run into a grouped bar chart. PhraseAverages picks the phrases
 * that have an averages row and reduces each to a name and three numbers; PhraseAveragesChart
 * spreads those over one category list and three bar sets.
 */
#include "keywords/PhraseAverageCharts.h"

#include "core/Text.h"
#include "keywords/Harvest.h"
#include "keywords/KeywordRunTable.h"

#include <optional>

namespace veltrane {

std::vector<PhraseAverage> PhraseAverages(const KeywordRunTable& results) {
    std::vector<PhraseAverage> averages;
    for (std::size_t p = 0; p < results.Phrases().size(); ++p) {
        if (!results.HasAveragesRow(p)) continue;
        const PhraseResults& phrase = results.Phrases()[p];
        // A missing average becomes 0, so each listed phrase has a number for every bar set.
        const auto value = [](const std::optional<std::int64_t>& average) {
            return static_cast<double>(average.value_or(0));
        };
        averages.push_back({results.HasHeaderRow(p) ? Trim(StripTags(phrase.phrase)) : std::string(),
                            value(phrase.averageBacklinks), value(phrase.averageSiteLinks),
                            value(phrase.averagePageRank)});
    }
    return averages;
}

Chart PhraseAveragesChart(const KeywordRunTable& results) {
    Chart chart;
    chart.id = "phraseAverages";
    chart.title = "Phrase Averages";
    // Backlinks run in the hundreds where site links run in the millions: on a linear axis
    // the backlinks bars would vanish.
    chart.axisTitle = "Links (log scale)";
    chart.logAxis = true;
    chart.ownAxisTitle = "PageRank";
    ChartBarSet backlinks{"Backlinks", {}, false};
    ChartBarSet siteLinks{"Site Links", {}, false};
    // The last field is true for PageRank alone, which puts it on its own axis.
    ChartBarSet pageRank{"PageRank", {}, true};
    // Categories and values grow together, so index i means the same phrase in the category list
    // and in all three sets.
    for (const auto& average : PhraseAverages(results)) {
        chart.categories.push_back(average.phrase);
        backlinks.values.push_back(average.backlinks);
        siteLinks.values.push_back(average.siteLinks);
        pageRank.values.push_back(average.pageRank);
    }
    chart.sets = {backlinks, siteLinks, pageRank};
    return chart;
}

} // namespace veltrane
