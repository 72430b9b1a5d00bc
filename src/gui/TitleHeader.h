#pragma once

// The title row of a ResultsGrid: button-like sections that neither sort nor select,
// with the title text drawn like a cell (same margins, no elision), so that a fitted
// column shows its whole title.

#include "gui/GridCellPainter.h"

#include <QHeaderView>

namespace veltrane {

class TitleHeader final : public QHeaderView {
    Q_OBJECT
public:
    TitleHeader(GridCellPainter& painter, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    GridCellPainter& titles_;
};

} // namespace veltrane
