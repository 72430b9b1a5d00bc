/*
 * Keeps a results table as typed data: a list of phrase blocks, and one entry per table row that
 * holds the row's kind and the index of its block. A run adds and changes rows singly through
 * Append and Update, while ReadCells discards the old rows and rebuilds them from a grid. Cells
 * are composed from the block on request, so a changed block shows in its typed rows without
 * touching their entries. Entry i stands for table row i + 1, since the title row has no entry.
 */
#include "keywords/KeywordRunTable.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "keywords/Harvest.h"

#include <charconv>

namespace veltrane {

namespace {

// The text of a cell the table marks bold, without the marks.
std::string Unbold(const std::string& cell) {
    if (cell.starts_with("<b>") && cell.ends_with("</b>") && cell.size() >= 7) return cell.substr(3, cell.size() - 7);
    return cell;
}

bool IsAveragesRow(const GridRow& cells) {
    return Trim(StripTags(cells[2])) == "Averages:";
}

} // namespace

std::optional<std::int64_t> AverageOfCell(const std::string& cell) {
    if (cell.empty()) return std::nullopt;
    std::string digits;
    for (const char c : Trim(StripTags(cell)))
        if (c != ',') digits.push_back(c);
    if (digits.empty()) return 0;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // "12.5" stops at the point and a number beyond 64 bits reports an error; both give no value.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void KeywordRunTable::Clear() {
    phrases_.clear();
    headed_.clear();
    entries_.clear();
    blockOpen_ = false;
}

std::size_t KeywordRunTable::OpenBlock(bool withHeader) {
    phrases_.emplace_back();
    // Grows in step with phrases_, so one block index serves both.
    headed_.push_back(withHeader);
    blockOpen_ = true;
    return phrases_.size() - 1;
}

void KeywordRunTable::Append(const PhraseResults& phrase, PhraseRow row) {
    // A table that begins without a header row still needs a block to hold its first row.
    if (row.kind == KeywordRowKind::Header || phrases_.empty()) OpenBlock(row.kind == KeywordRowKind::Header);
    const std::size_t block = phrases_.size() - 1;
    // The block takes the newer copy whole, so its earlier typed rows follow it too.
    phrases_[block] = phrase;
    entries_.push_back({block, row, std::nullopt});
}

void KeywordRunTable::Update(int tableRow, const PhraseResults& phrase, PhraseRow row) {
    if (tableRow < 1 || tableRow > RowCount()) return;
    Entry& entry = entries_[static_cast<std::size_t>(tableRow - 1)];
    phrases_[entry.phrase] = phrase;
    entry.row = row;
    // Cells kept from an earlier reading would otherwise hide the new typed row.
    entry.cells.reset();
}

void KeywordRunTable::ReadCells(const StringTable& table) {
    Clear();
    for (int r = 1; r < table.RowCount(); ++r) {
        GridRow cells = table.Row(r);
        // Short rows are padded, so that cells 0 to 5 can be indexed below.
        cells.resize(6);
        PhraseRow row{KeywordRowKind::Separator};
        if (!Trim(cells[0]).empty()) {
            // A separator leaves the block open, so results on both sides of it share one block.
            if (!blockOpen_) OpenBlock(false);
            PhraseResults& phrase = phrases_.back();
            KeywordResult& result =
                phrase.AddResult(CellToInt(cells[0]).value_or(0), cells[1], cells[2], RankCellOf(cells[5]));
            result.backlinks = CountCellOf(cells[3]);
            result.siteLinks = CountCellOf(cells[4]);
            row = {KeywordRowKind::Result, phrase.results.size() - 1};
        } else if (IsAveragesRow(cells)) {
            if (!blockOpen_) OpenBlock(false);
            PhraseResults& phrase = phrases_.back();
            phrase.averageBacklinks = AverageOfCell(cells[3]);
            phrase.averageSiteLinks = AverageOfCell(cells[4]);
            phrase.averagePageRank = AverageOfCell(cells[5]);
            row = {KeywordRowKind::Averages};
        } else if (!Trim(StripTags(cells[1])).empty()) {
            PhraseResults& phrase = phrases_[OpenBlock(true)];
            phrase.phrase = Unbold(cells[1]);
            phrase.statistics = StatisticsCellOf(Unbold(cells[2]));
            row = {KeywordRowKind::Header};
        }
        // A separator after an averages row still belongs to the last block, though that block is
        // closed.
        Entry entry{phrases_.empty() ? kNoBlock : phrases_.size() - 1, row, std::nullopt};
        // The next result row then starts a headerless block instead of joining this one.
        if (row.kind == KeywordRowKind::Averages) blockOpen_ = false;
        // The block must be filled in by now, as Typed composes the row from it.
        if (Typed(entry) != cells) entry.cells = std::move(cells);
        entries_.push_back(std::move(entry));
    }
    // A result row copies its phrase's texts, as the run's rows do.
    for (PhraseResults& phrase : phrases_)
        for (KeywordResult& result : phrase.results) {
            result.phrase = phrase.phrase;
            result.statistics = phrase.statistics;
        }
}

GridRow KeywordRunTable::Cells(int tableRow) const {
    // Six empty cells, so a caller may index a row that does not exist.
    if (tableRow < 1 || tableRow > RowCount()) return GridRow(6);
    const Entry& entry = entries_[static_cast<std::size_t>(tableRow - 1)];
    return entry.cells ? *entry.cells : Typed(entry);
}

GridRow KeywordRunTable::Typed(const Entry& entry) const {
    // Stands in for the block of a leading separator, as kNoBlock is no index into phrases_.
    static const PhraseResults none;
    return KeywordRowCells(entry.phrase == kNoBlock ? none : phrases_[entry.phrase], entry.row);
}

bool KeywordRunTable::RowIsTyped(int tableRow) const {
    return tableRow >= 1 && tableRow <= RowCount() && !entries_[static_cast<std::size_t>(tableRow - 1)].cells;
}

bool KeywordRunTable::HasAveragesRow(std::size_t phrase) const {
    for (const Entry& entry : entries_)
        if (entry.phrase == phrase && entry.row.kind == KeywordRowKind::Averages) return true;
    return false;
}

bool KeywordRunTable::HasHeaderRow(std::size_t phrase) const {
    return phrase < headed_.size() && headed_[phrase];
}

} // namespace veltrane
