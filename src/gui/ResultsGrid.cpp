/*
 * Shows a string table as a grid whose cells can be edited and whose links open on a click. The
 * grid owns the table, the model over it and two painters, one for titles and one for cells, which
 * also measure text for column fitting. Table row 0 holds the titles, so view row r is table row r
 * + 1, and methods that go between the two add that one. Edits, imports and resets reach the view
 * as model signals, which also drive the saving of column widths and the callbacks of
 * WhenCellsChange.
 */
#include "gui/ResultsGrid.h"

#include "core/CsvFile.h"

#include "gui/GridCellPainter.h"
#include "gui/GridLook.h"
#include "gui/ResultsGridDelegate.h"
#include "gui/ResultsGridModel.h"
#include "gui/Shell.h"
#include "gui/TitleHeader.h"
#include "gui/UiText.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

namespace veltrane {

ResultsGrid::ResultsGrid(const std::vector<std::string>& titles, const std::vector<int>& widths, QWidget* parent)
    : QTableView(parent), table_(static_cast<int>(titles.size()), 2) {
    for (std::size_t c = 0; c < titles.size(); ++c)
        table_.SetCell(static_cast<int>(c), 0, titles[c]);
    model_ = std::make_unique<ResultsGridModel>(table_);

    const QFont font = GridLook::CellFont();
    setFont(font);
    cells_ = std::make_unique<GridCellPainter>(font);
    titles_ = std::make_unique<GridCellPainter>(font);

    setHorizontalHeader(new TitleHeader(*titles_, this));
    setModel(model_.get());
    connect(model_.get(), &ResultsGridModel::cellEdited, this, &ResultsGrid::cellEdited);
    setItemDelegate(new ResultsGridDelegate(*cells_, this));

    verticalHeader()->hide();
    // The style's own minimum may be taller than kRowHeight, so it is lowered before the height is
    // set.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(GridLook::kRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(GridLook::kGridLines.name()));
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change over a link.
    setMouseTracking(true);
    SetEditable(true);

    // Surplus widths are ignored, and columns without one keep the header's default size.
    for (std::size_t c = 0; c < widths.size() && c < titles.size(); ++c)
        SetColWidth(static_cast<int>(c), widths[c]);
    // Must follow setModel: slots run in the order they were connected, so the header has rebuilt
    // its sections by the time the widths are put back.
    KeepWidthsOverReset();
}

ResultsGrid::~ResultsGrid() {
    // Members are destroyed before the QTableView base, so the view lets go of the model while it
    // still exists.
    setModel(nullptr);
}

void ResultsGrid::KeepWidthsOverReset() {
    // A model reset puts the header's sections back to their default size; the user's
    // (and the window's) column widths outlive every reset of the table.
    connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        widthsBeforeReset_.clear();
        for (int c = 0; c < horizontalHeader()->count(); ++c)
            widthsBeforeReset_.push_back(ColWidth(c));
    });
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
        // A reset may change the number of columns. With 3 widths saved and 5 columns afterwards,
        // the first 3 are restored and the other 2 keep the default.
        const int count = std::min<int>(horizontalHeader()->count(), static_cast<int>(widthsBeforeReset_.size()));
        for (int c = 0; c < count; ++c)
            SetColWidth(c, widthsBeforeReset_[static_cast<std::size_t>(c)]);
    });
}

int ResultsGrid::ColWidth(int col) const {
    return columnWidth(col);
}

void ResultsGrid::SetColWidth(int col, int width) {
    if (col < 0 || col >= table_.ColCount()) return;
    setColumnWidth(col, std::max(width, 0));
}

void ResultsGrid::FitColumnWidth(int col) {
    if (col < 0 || col >= table_.ColCount()) return;
    int widest = titles_->TextWidth(ToQ(table_.Cell(col, 0)), model_->KindOf(col, 0));
    for (int row = 1; row < table_.RowCount(); ++row) {
        const std::string& text = table_.Cell(col, row);
        if (text.empty()) continue;
        widest = std::max(widest, cells_->TextWidth(ToQ(text), model_->KindOf(col, row)));
    }
    // With margins of 3 px a side, a widest text of 50 px gives 56, and one of 2 px gives 10 by
    // the lower limit. A column already at 80 px stays as it is.
    const int fitted = std::max(widest + 2 * GridCellPainter::kTextMargin, 10);
    if (fitted > ColWidth(col)) SetColWidth(col, fitted);
}

int ResultsGrid::SelectionTopRow() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return -1;
    // The ranges of a selection are not sorted by row, so all are compared. Ranges starting at
    // view rows 7 and 3 give 3, returned as table row 4.
    int top = selection.constFirst().top();
    for (const QItemSelectionRange& range : selection)
        top = std::min(top, range.top());
    return top + 1;
}

void ResultsGrid::WhenCellsChange(QObject* context, std::function<void()> changed) {
    connect(model_.get(), &QAbstractItemModel::dataChanged, context, changed);
    connect(model_.get(), &QAbstractItemModel::rowsInserted, context, changed);
    connect(model_.get(), &QAbstractItemModel::modelReset, context, changed);
}

// Both settings are needed: the triggers govern the view's own ways into editing, while the right
// click in mousePressEvent calls edit directly and asks the model.
void ResultsGrid::SetEditable(bool editable) {
    model_->SetEditable(editable);
    setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed)
                             : QAbstractItemView::NoEditTriggers);
}

void ResultsGrid::SetMarkedCells(std::function<bool(const StringTable& table, int col, int row)> marked) {
    model_->SetMarkedCells(std::move(marked));
}

bool ResultsGrid::IsLinkAt(const QModelIndex& index) const {
    return index.isValid() && index.data(ResultsGridModel::CellKindRole).toInt() == ResultsGridModel::LinkCell;
}

void ResultsGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // A right press stops here and does not reach the base view, whose press handling would
    // otherwise act on it too.
    if (event->button() == Qt::RightButton) {
        if (index.isValid() && model_->Editable()) {
            setCurrentIndex(index);
            edit(index);
        }
        event->accept();
        return;
    }
    // A persistent index follows its cell if rows are inserted before the release, and turns
    // invalid if the cell is removed.
    leftPressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void ResultsGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click is a press and a release on the same cell, so dragging a selection that ends on a
    // link does not open it.
    const bool clicked = index.isValid() && index == leftPressed_;
    leftPressed_ = QPersistentModelIndex();
    if (!clicked || !IsLinkAt(index)) return;
    // A copy, so the text stays the same for the signal even if the cell changes meanwhile.
    const std::string target = table_.Cell(index.column(), index.row() + 1);
    Shell::OpenUrl(target);
    emit linkActivated(ToQ(target));
}

void ResultsGrid::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the arrow stays, as a drag is not about to open a link.
    const bool overLink = event->buttons() == Qt::NoButton && IsLinkAt(indexAt(event->position().toPoint()));
    viewport()->setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void ResultsGrid::WriteCsvFile(const std::string& path, const CsvWriteOptions& options) {
    // The namespace is spelled out because the plain name would find this member function instead.
    veltrane::WriteCsvFile(table_, path, options);
}

void ResultsGrid::ReadCsvFile(const std::string& path) {
    // However the file grows the table (rows in blocks, columns one by one), the view hears one reset.
    SuspendRepaint();
    // Resuming in a destructor also covers a CsvFileError thrown by the read, which would
    // otherwise leave repainting suspended.
    struct Resume {
        ResultsGrid& grid;
        ~Resume() { grid.ResumeRepaint(); }
    } resume{*this};
    veltrane::ReadCsvFile(table_, path);
}

} // namespace veltrane
