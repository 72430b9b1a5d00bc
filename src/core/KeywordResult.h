#pragma once

// The keyword analysis's typed results: one result of a phrase, and a phrase's block of
// results with its averages. They flow from the harvest to the grid, the files and the
// typed outputs; KeywordRowCells is the one place they become table cells.

#include "core/CountText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

using GridRow = std::vector<std::string>;

inline constexpr std::string_view kAveragesLabel = "<b>Averages:</b>";

// One search result of a phrase. The texts are what the table shows; each count keeps the
// number it counts beside its text.
struct KeywordResult {
    std::string phrase;   // as typed
    CountCell statistics; // the results total as the search gave it, e.g. "1,230 results"
    int position = 0;     // the result's rank, from 1
    std::string title;
    std::string url;
    // Filled in by the metrics: the counts of the link index as the page or service gave
    // them, empty when no count answered.
    CountCell backlinks;
    CountCell siteLinks;
    CountCell pageRank; // the authority lookup's answer
    bool operator==(const KeywordResult&) const = default;
};

// A phrase's results in rank order and its averages row.
struct PhraseResults {
    std::string phrase;
    CountCell statistics;
    std::vector<KeywordResult> results;
    // The averages, rounded half to even; nothing where no result contributed or the metrics
    // did not reach the phrase. The table shows them bold (KeywordRowCells).
    std::optional<std::int64_t> averageBacklinks;
    std::optional<std::int64_t> averageSiteLinks;
    std::optional<std::int64_t> averagePageRank;
    bool operator==(const PhraseResults&) const = default;

    // A result of this phrase at position, the counts still to come.
    KeywordResult& AddResult(int position, std::string title, std::string url, CountCell pageRank);
};

// The averages row's cells as the table shows them: "<b>1,234</b>" ("<b></b>" for 0) for the
// counts, "<b>3</b>" for PageRank; empty without an average.
std::string AverageCountCell(const std::optional<std::int64_t>& average);
std::string AveragePageRankCell(const std::optional<std::int64_t>& average);

// The rows of a phrase's block, top to bottom: the bold phrase with its statistics, one
// row per result, the averages row, an empty separator.
enum class KeywordRowKind { Header, Result, Averages, Separator };

struct PhraseRow {
    KeywordRowKind kind = KeywordRowKind::Header;
    std::size_t result = 0; // which of the phrase's results, for a Result row
};

// The six cells of one row of the main window's table.
GridRow KeywordRowCells(const PhraseResults& phrase, PhraseRow row);

// The block's rows in table order.
std::vector<PhraseRow> PhraseRowsInOrder(const PhraseResults& phrase);

// Where a row sits in its phrase's block, counted from the header row.
std::size_t PhraseRowOffset(const PhraseResults& phrase, PhraseRow row);

// The main window's column titles.
std::vector<std::string> KeywordTableTitles();

// One row of the table with the typed result behind it (result rows only).
struct KeywordTableRow {
    GridRow cells;
    std::optional<KeywordResult> result;
};

// The table rows of the phrases' blocks, in order.
std::vector<KeywordTableRow> KeywordTableRows(const std::vector<PhraseResults>& phrases);

// One JSON object: phrase, results, position, title, url, backlinks, siteLinks, pageRank.
// Texts lose their markup as a CSV export removes it; a count or PageRank cell becomes a
// number when the averages would count it, else null.
std::string KeywordResultJson(const KeywordResult& result);

} // namespace veltrane
