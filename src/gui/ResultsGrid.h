#pragma once

// The results table widget: a QTableView over a StringTable. Row 0 of the table is shown
// as the (button-like, unsorted) header; in the cells the window names as carrying the
// program's own marks, tags render as simple HTML (bold), elsewhere they show as text; cells
// holding "://" or "mailto:" and no tags render as links (left click opens through Shell,
// right click edits); 18 px rows; tooltips for clipped text.

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <QPersistentModelIndex>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

class GridCellPainter;
class ResultsGridModel;

class ResultsGrid final : public QTableView {
    Q_OBJECT
public:
    // titles: row 0; widths: initial column widths in pixels.
    ResultsGrid(const std::vector<std::string>& titles, const std::vector<int>& widths, QWidget* parent = nullptr);
    ~ResultsGrid() override;

    StringTable& Table() { return table_; }
    const StringTable& Table() const { return table_; }

    // Forwarders to the table, for window code.
    const std::string& Cell(int col, int row) const { return table_.Cell(col, row); }
    void SetCell(int col, int row, std::string text) { table_.SetCell(col, row, std::move(text)); }
    int RowCount() const { return table_.RowCount(); }
    void SetRowCount(int count) { table_.SetRowCount(count); }
    int ColCount() const { return table_.ColCount(); }
    void AppendRow() { table_.AppendRow(); }
    void Reset() { table_.Reset(); }
    void SuspendRepaint() { table_.SuspendRepaint(); }
    void ResumeRepaint() { table_.ResumeRepaint(); }

    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    // Grow-only: widest cell text (title in the title font) + 6 px, at least 10 px.
    void FitColumnWidth(int col);
    // Top row of the current selection, in table rows (0 = title row); -1 when nothing is selected.
    int SelectionTopRow() const;
    void SetEditable(bool editable);
    // Where the program's own bold marks render (table rows, 0 = title row): nowhere until set.
    void SetMarkedCells(std::function<bool(const StringTable& table, int col, int row)> marked);
    // Calls changed, in context's thread, after every change of the table's cells or rows,
    // whoever made it (a run, an import, a hand edit, a reset).
    void WhenCellsChange(QObject* context, std::function<void()> changed);

    // Throw CsvFileError (a std::runtime_error) with the messages the export shows.
    void WriteCsvFile(const std::string& path, const CsvWriteOptions& options = {});
    void ReadCsvFile(const std::string& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

signals:
    // A link cell was left-clicked (after the shell was asked to open it).
    void linkActivated(const QString& target);
    // The user edited a cell (table row, from 1); the table holds the new text.
    void cellEdited(int col, int row);

private:
    void KeepWidthsOverReset();
    bool IsLinkAt(const QModelIndex& index) const;

    StringTable table_;
    std::unique_ptr<ResultsGridModel> model_;
    std::unique_ptr<GridCellPainter> cells_;
    std::unique_ptr<GridCellPainter> titles_;
    std::vector<int> widthsBeforeReset_;
    QPersistentModelIndex leftPressed_;
};

} // namespace veltrane
