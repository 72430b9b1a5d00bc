#pragma once

// The table of text cells behind every results grid. Row 0 holds the column titles.
// A grid widget listens to it; SuspendRepaint/ResumeRepaint fold bulk changes into one
// reset.

#include <deque>
#include <string>
#include <vector>

namespace veltrane {

class StringTable final {
public:
    // Told about changes so that a view can follow. "Before" calls come before the table
    // changes, "after" calls once it has.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void BeforeReset() = 0;
        virtual void AfterReset() = 0;
        virtual void BeforeRowsAppended(int first, int last) = 0;
        virtual void AfterRowsAppended() = 0;
        virtual void CellChanged(int col, int row) = 0;
    };

    StringTable(int colCount, int rowCount);

    void SetListener(Listener* listener) { listener_ = listener; }

    int ColCount() const { return colCount_; }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetColCount(int count);
    // Never below 1; new rows are empty, dropped rows are gone.
    void SetRowCount(int count);
    void AppendRow();

    // Cells outside the table read as empty text; writes outside it are ignored.
    const std::string& Cell(int col, int row) const;
    void SetCell(int col, int row, std::string text);
    std::vector<std::string> Row(int row) const;

    // Exactly 2 rows and an empty cell 0 in row 1: the table holds no results.
    bool IsEmpty() const;
    // Row count 2, every cell of row 1 emptied.
    void Reset();
    // Writes into row 1 while the table is empty, appends a row otherwise.
    void AddResultRow(const std::vector<std::string>& cells);

    // Counted: nested pairs are allowed; listeners hear one reset when the last ends.
    void SuspendRepaint();
    void ResumeRepaint();

private:
    void BeginShapeChange();
    void EndShapeChange();

    int colCount_;
    // A deque grows without moving the rows it has, so a large import touches each row once.
    std::deque<std::vector<std::string>> rows_;
    Listener* listener_ = nullptr;
    int suspended_ = 0;
    bool resetPending_ = false;
};

// Keeps a SuspendRepaint/ResumeRepaint pair balanced on every way out of a bulk change.
class RepaintGuard final {
public:
    explicit RepaintGuard(StringTable& table) : table_(table) { table_.SuspendRepaint(); }
    ~RepaintGuard() { table_.ResumeRepaint(); }
    RepaintGuard(const RepaintGuard&) = delete;
    RepaintGuard& operator=(const RepaintGuard&) = delete;

private:
    StringTable& table_;
};

} // namespace veltrane
