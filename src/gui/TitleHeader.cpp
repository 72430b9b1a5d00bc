/*
 * Paints column titles through a GridCellPainter held by reference, so the painter must outlive
 * the header. The constructor switches off clicking, highlighting and sorting; paintSection asks
 * the model for a title's text and cell kind, and sizeHint takes its height from the painter's
 * font.
 */
#include "gui/TitleHeader.h"

#include "gui/GridLook.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace veltrane {

TitleHeader::TitleHeader(GridCellPainter& painter, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), titles_(painter) {
    setFont(titles_.Font());
    setSectionsClickable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // Without this the style's own minimum would keep narrow columns wider than they are set.
    setMinimumSectionSize(0);
    setStretchLastSection(false);
}

QSize TitleHeader::sizeHint() const {
    QSize hint = QHeaderView::sizeHint();
    hint.setHeight(qMax(GridLook::kRowHeight, QFontMetrics(titles_.Font()).height() + 4));
    return hint;
}

void TitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.orientation = Qt::Horizontal;
    option.position = QStyleOptionHeader::Middle;
    // Draws the section's background and frame without its label; the title must be painted after
    // it to stay visible.
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const QAbstractItemModel* titles = model();
    if (!titles) return;
    const QString text = titles->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const auto kind = static_cast<ResultsGridModel::CellKind>(
        titles->headerData(logicalIndex, Qt::Horizontal, ResultsGridModel::CellKindRole).toInt());
    titles_.Paint(painter, rect, text, kind, option.palette.buttonText().color());
}

} // namespace veltrane
