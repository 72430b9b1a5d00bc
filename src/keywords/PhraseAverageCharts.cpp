/*
 * Reads the averages rows back out of the result table's text and turns them into a bar chart.
 * PhraseAverages remembers the latest phrase row until an averages row follows, and
 * PhraseAveragesChart spreads each pair over one category and three bar sets. The chart therefore
 * shows the rounded figures of the table.
 */
#include "keywords/PhraseAverageCharts.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "keywords/Harvest.h"

#include <charconv>
#include <optional>

namespace veltrane {

namespace {

// "1,234" or "<b>1,234</b>" as 1234; anything else as 0.
double AverageOf(const std::string& cell) {
    std::string digits;
    for (const char c : Trim(StripTags(cell)))
        if (c != ',') digits.push_back(c);
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be a number: "12x" stops early and gives 0, and empty text is a parse
    // error and gives 0 too.
    if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
    return static_cast<double>(value);
}

} // namespace

std::vector<PhraseAverage> PhraseAverages(const StringTable& results) {
    std::vector<PhraseAverage> averages;
    std::optional<std::string> phrase;
    for (int row = 1; row < results.RowCount(); ++row) {
        if (!Trim(results.Cell(0, row)).empty()) continue; // a result row carries its position
        if (Trim(StripTags(results.Cell(2, row))) == "Averages:") {
            averages.push_back({phrase.value_or(""), AverageOf(results.Cell(3, row)), AverageOf(results.Cell(4, row)),
                                AverageOf(results.Cell(5, row))});
            // Forgotten once used, so a second averages row cannot be reported under the same
            // phrase.
            phrase.reset();
            continue;
        }
        const std::string text = Trim(StripTags(results.Cell(1, row)));
        // A later phrase row replaces one that got no averages row, which drops the unfinished
        // phrase.
        if (!text.empty()) phrase = text;
    }
    return averages;
}

Chart PhraseAveragesChart(const StringTable& results) {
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
    ChartBarSet pageRank{"PageRank", {}, true};
    for (const auto& average : PhraseAverages(results)) {
        // One value goes into each set per category, so the same index means the same phrase
        // everywhere.
        chart.categories.push_back(average.phrase);
        backlinks.values.push_back(average.backlinks);
        siteLinks.values.push_back(average.siteLinks);
        pageRank.values.push_back(average.pageRank);
    }
    chart.sets = {backlinks, siteLinks, pageRank};
    return chart;
}

} // namespace veltrane
