#pragma once

// The item model behind a ResultsGrid. It listens to the grid's StringTable: table row 0
// is the horizontal header, table row i + 1 is model row i. Bulk changes that the table
// folds into one reset arrive here as one reset.

#include "core/StringTable.h"

#include <QAbstractTableModel>

#include <functional>

namespace veltrane {

class ResultsGridModel final : public QAbstractTableModel, public StringTable::Listener {
    Q_OBJECT
public:
    // How a cell is drawn, from the grid's cell rules; asked for with CellKindRole.
    enum CellKind { PlainCell, HtmlCell, LinkCell };
    static constexpr int CellKindRole = Qt::UserRole + 1;
    // The cells (by table row, 0 = title row) where the program writes its own marks. Only
    // there do tags render; anywhere else a "<b>" is text, as a page or a service gave it.
    using MarkedCells = std::function<bool(const StringTable& table, int col, int row)>;

    explicit ResultsGridModel(StringTable& table);
    ~ResultsGridModel() override;
    Q_DISABLE_COPY_MOVE(ResultsGridModel)

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The kind of a title or body cell, by table row (0 = title row).
    CellKind KindOf(int col, int row) const;

    // No cell is marked until this is called.
    void SetMarkedCells(MarkedCells marked);

    void SetEditable(bool editable) { editable_ = editable; }
    bool Editable() const { return editable_; }

    // StringTable::Listener
    void BeforeReset() override;
    void AfterReset() override;
    void BeforeRowsAppended(int first, int last) override;
    void AfterRowsAppended() override;
    void CellChanged(int col, int row) override;

signals:
    // The user edited a cell (table row, from 1), after the table took the text.
    void cellEdited(int col, int row);

private:
    StringTable& table_;
    MarkedCells marked_;
    bool editable_ = true;
};

} // namespace veltrane
