#pragma once

// The typed rows behind the main window's table. The worker hands rows of its phrases'
// blocks; an import or a hand edit is read into the same rows by the table's reading rules.
// Every consumer (the grid's cells, the chart, the history's Open) reads these rows, and the
// grid's cells come from KeywordRowCells alone, so what the table shows and what the chart
// counts cannot disagree.

#include "core/KeywordResult.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace veltrane {

class StringTable;

class KeywordRunTable final {
public:
    // The rows after the title row, in table order.
    int RowCount() const { return static_cast<int>(entries_.size()); }
    void Clear();

    // A row of phrase's block as the run knows it (the worker's copy, results so far). A
    // header row starts a new block; the block's later rows update it.
    void Append(const PhraseResults& phrase, PhraseRow row);
    // The run filled in row (a table row, from 1) of phrase's block.
    void Update(int tableRow, const PhraseResults& phrase, PhraseRow row);

    // The table's rows read from its cells (an import or a hand edit): a row with a position
    // in cell 0 is a result, "Averages:" in cell 2 an averages row, a text in cell 1 a phrase
    // row, anything else a separator, with or without bold marks. Numbers are read by the
    // rules the run uses (CountCellOf, RankCellOf); a row whose cells the typed row would not
    // give again keeps its cells as they are.
    void ReadCells(const StringTable& table);

    // The cells of a table row (from 1).
    GridRow Cells(int tableRow) const;
    // Whether the row's cells come from its typed row (rather than being kept as read).
    bool RowIsTyped(int tableRow) const;

    // The phrase blocks in table order, each as far as the table holds it.
    const std::vector<PhraseResults>& Phrases() const { return phrases_; }
    // Whether the block has its averages row in the table.
    bool HasAveragesRow(std::size_t phrase) const;
    // Whether the block has a phrase row (a block read from an averages row alone has none).
    bool HasHeaderRow(std::size_t phrase) const;

private:
    struct Entry {
        std::size_t phrase = 0;
        PhraseRow row;
        std::optional<GridRow> cells; // where the typed row would not give these again
    };
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1); // a separator before any block
    std::size_t OpenBlock(bool withHeader);
    GridRow Typed(const Entry& entry) const;

    std::vector<PhraseResults> phrases_;
    std::vector<bool> headed_;
    std::vector<Entry> entries_;
    bool blockOpen_ = false; // an averages row closes a block
};

// An averages cell as its number: "<b>1,234</b>" and "1,234" give 1234, "<b></b>" 0 (the
// counts' format shows 0 as nothing); nothing for an empty cell or a text that is no number.
std::optional<std::int64_t> AverageOfCell(const std::string& cell);

} // namespace veltrane
