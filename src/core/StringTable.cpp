/*
 * Stores a grid's text as rows that hold only the cells written so far, and tells a listener about
 * changes. Outside a suspension a change is reported at once, as a reset, an appended row or a
 * changed cell. Inside one, the first reported change opens a reset, and ResumeRepaint closes it
 * when the outermost suspension ends.
 */
#include "core/StringTable.h"

#include <algorithm>

namespace veltrane {

namespace {
// Cell returns a reference, so the empty text it gives for absent cells must outlive the call.
const std::string kEmpty;
}

StringTable::StringTable(int colCount, int rowCount)
    : colCount_(std::max(colCount, 1)), rows_(static_cast<std::size_t>(std::max(rowCount, 1))) {}

void StringTable::BeginShapeChange() {
    if (!listener_) return;
    if (suspended_ > 0) {
        // BeforeReset and AfterReset have to pair up, so the flag lets only the first change of a
        // suspension through.
        if (!resetPending_) {
            resetPending_ = true;
            listener_->BeforeReset();
        }
        return;
    }
    listener_->BeforeReset();
}

void StringTable::EndShapeChange() {
    // During a suspension the closing call is left to ResumeRepaint.
    if (listener_ && suspended_ == 0) listener_->AfterReset();
}

void StringTable::SetColCount(int count) {
    count = std::max(count, 1);
    if (count == colCount_) return;
    BeginShapeChange();
    // Rows hold only the cells written so far, so growing touches no row; a reader that
    // widens the table one column at a time stays linear.
    if (count < colCount_)
        for (auto& row : rows_)
            if (static_cast<int>(row.size()) > count) row.resize(static_cast<std::size_t>(count));
    colCount_ = count;
    EndShapeChange();
}

void StringTable::SetRowCount(int count) {
    count = std::max(count, 1);
    if (count == RowCount()) return;
    BeginShapeChange();
    rows_.resize(static_cast<std::size_t>(count));
    EndShapeChange();
}

void StringTable::AppendRow() {
    const int row = RowCount();
    // The new row's index is the old row count, and it is both the first and the last of the
    // range.
    if (listener_ && suspended_ == 0) listener_->BeforeRowsAppended(row, row);
    else if (suspended_ > 0) BeginShapeChange();
    rows_.emplace_back();
    if (listener_ && suspended_ == 0) listener_->AfterRowsAppended();
}

const std::string& StringTable::Cell(int col, int row) const {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return kEmpty;
    const auto& cells = rows_[static_cast<std::size_t>(row)];
    return static_cast<std::size_t>(col) < cells.size() ? cells[static_cast<std::size_t>(col)] : kEmpty;
}

void StringTable::SetCell(int col, int row, std::string text) {
    if (row < 0 || row >= RowCount() || col < 0 || col >= colCount_) return;
    auto& cells = rows_[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(col) >= cells.size()) {
        // An absent cell already reads as empty, so nothing is stored and the listener is not
        // told.
        if (text.empty()) return;
        // One allocation for a whole row of a known width, doubling while a wide row grows.
        if (static_cast<std::size_t>(col) >= cells.capacity())
            cells.reserve(std::max(static_cast<std::size_t>(colCount_), cells.capacity() * 2));
        cells.resize(static_cast<std::size_t>(col) + 1);
    }
    cells[static_cast<std::size_t>(col)] = std::move(text);
    if (listener_) {
        if (suspended_ > 0) BeginShapeChange();
        else listener_->CellChanged(col, row);
    }
}

std::vector<std::string> StringTable::Row(int row) const {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(colCount_));
    for (int c = 0; c < colCount_; ++c) out.push_back(Cell(c, row));
    return out;
}

bool StringTable::IsEmpty() const { return RowCount() == 2 && Cell(0, 1).empty(); }

void StringTable::Reset() {
    // Folds the new row count and the emptied cells into one reset; row 0 keeps its titles.
    SuspendRepaint();
    SetRowCount(2);
    for (int c = 0; c < colCount_; ++c) SetCell(c, 1, {});
    ResumeRepaint();
}

void StringTable::AddResultRow(const std::vector<std::string>& cells) {
    if (!IsEmpty()) AppendRow();
    const int row = RowCount() - 1;
    // SetCell ignores cells past the column count, so a long row does not widen the table.
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) SetCell(c, row, cells[static_cast<std::size_t>(c)]);
}

void StringTable::SuspendRepaint() { ++suspended_; }

void StringTable::ResumeRepaint() {
    // A resume without a suspend is ignored, which keeps the count from going below 0.
    if (suspended_ == 0) return;
    if (--suspended_ == 0 && resetPending_) {
        // Cleared before the call, so that a suspension the listener starts inside AfterReset can
        // announce a reset of its own.
        resetPending_ = false;
        if (listener_) listener_->AfterReset();
    }
}

} // namespace veltrane
