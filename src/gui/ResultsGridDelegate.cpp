/*
 * Draws body cells and decides when a cell needs a tooltip. Both jobs read the cell's text and
 * kind from the model by role and pass them to the same borrowed painter, so the width measured
 * for the tooltip matches the text drawn. The painter must stay alive while the delegate is
 * painting.
 */
#include "gui/ResultsGridDelegate.h"

#include "gui/GridLook.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>

namespace veltrane {

ResultsGridDelegate::ResultsGridDelegate(GridCellPainter& painter, QObject* parent)
    : QStyledItemDelegate(parent), cells_(painter) {}

void ResultsGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(option.rect, selected ? GridLook::kSelection : option.palette.base().color());
    const auto kind = static_cast<ResultsGridModel::CellKind>(index.data(ResultsGridModel::CellKindRole).toInt());
    cells_.Paint(painter, option.rect, index.data(Qt::DisplayRole).toString(), kind,
                 selected ? GridLook::kSelectionText : option.palette.text().color());
}

bool ResultsGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const auto kind = static_cast<ResultsGridModel::CellKind>(index.data(ResultsGridModel::CellKindRole).toInt());
    // The cell's rectangle ends before the grid line; the text starts after the margin.
    const int room = option.rect.width() - GridCellPainter::kTextMargin;
    // In a cell 100 px wide with a 3 px margin, a 97 px text fits and a 98 px text gets a tooltip.
    if (text.isEmpty() || cells_.TextWidth(text, kind) <= room) {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer it to the parent widgets; returning true ends the
        // handling in this view.
        event->ignore();
        return true;
    }
    // HTML cells show the program's own marks rendered; any other text is shown exactly as it
    // stands.
    const QString tip = kind == ResultsGridModel::HtmlCell ? QStringLiteral("<qt>") + SafeCellMarkup(text)
                                                           : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    // The rectangle is in viewport coordinates, hence the viewport as widget; the tip disappears
    // once the mouse leaves this cell.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

} // namespace veltrane
