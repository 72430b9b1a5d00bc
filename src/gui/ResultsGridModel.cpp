/*
 * Presents a StringTable to Qt's views without a copy of the text: reads go straight to the table,
 * with model rows shifted by one past the title row. An edit enters through setData, goes into the
 * table, and comes back through CellChanged, which tells the views. Bulk changes arrive as Before
 * and After calls that must stay paired, because they open and close Qt's own reset and insert
 * brackets.
 */
#include "gui/ResultsGridModel.h"

#include "core/GridCellRules.h"
#include "gui/UiText.h"

namespace veltrane {

ResultsGridModel::ResultsGridModel(StringTable& table) : table_(table) {
    // The table keeps a pointer to this model, so it must outlive the model; the destructor takes
    // the pointer back.
    table_.SetListener(this);
}

ResultsGridModel::~ResultsGridModel() {
    table_.SetListener(nullptr);
}

int ResultsGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.RowCount() - 1;
}

int ResultsGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.ColCount();
}

QVariant ResultsGridModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    if (role == CellKindRole) return KindOf(index.column(), index.row() + 1);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return ToQ(table_.Cell(index.column(), index.row() + 1));
}

ResultsGridModel::CellKind ResultsGridModel::KindOf(int col, int row) const {
    const std::string& text = table_.Cell(col, row);
    // The tag test comes first, so the rule is asked only about cells that hold tags. An unset
    // rule counts as "not marked", and such a cell can still be a link.
    if (HoldsTags(text) && marked_ && marked_(table_, col, row)) return HtmlCell;
    return IsLinkCell(text) ? LinkCell : PlainCell;
}

void ResultsGridModel::SetMarkedCells(MarkedCells marked) {
    marked_ = std::move(marked);
    emit headerDataChanged(Qt::Horizontal, 0, table_.ColCount() - 1);
    // The text is unchanged, so only the kind is announced; without body rows there is no valid
    // index range to name.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {CellKindRole});
}

bool ResultsGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !editable_ || !checkIndex(index, CheckIndexOption::IndexIsValid)) return false;
    // The table tells us about the change (CellChanged), which emits dataChanged.
    table_.SetCell(index.column(), index.row() + 1, FromQ(value.toString()));
    emit cellEdited(index.column(), index.row() + 1);
    return true;
}

QVariant ResultsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= table_.ColCount()) return {};
    if (role == CellKindRole) return KindOf(section, 0);
    if (role != Qt::DisplayRole) return {};
    return ToQ(table_.Cell(section, 0));
}

Qt::ItemFlags ResultsGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable_) flags |= Qt::ItemIsEditable;
    return flags;
}

void ResultsGridModel::BeforeReset() {
    beginResetModel();
}

void ResultsGridModel::AfterReset() {
    endResetModel();
}

void ResultsGridModel::BeforeRowsAppended(int first, int last) {
    // Table rows become model rows: appended table rows 5 to 7 are announced as 4 to 6.
    beginInsertRows({}, first - 1, last - 1);
}

void ResultsGridModel::AfterRowsAppended() {
    endInsertRows();
}

void ResultsGridModel::CellChanged(int col, int row) {
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex changed = index(row - 1, col);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

} // namespace veltrane
