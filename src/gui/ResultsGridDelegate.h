#pragma once

// Paints the body cells of a ResultsGrid (selection colour, HTML, links) and shows the
// full text of a clipped cell as a tooltip.

#include "gui/GridCellPainter.h"

#include <QStyledItemDelegate>

namespace veltrane {

class ResultsGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ResultsGridDelegate(GridCellPainter& painter, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    GridCellPainter& cells_;
};

} // namespace veltrane
