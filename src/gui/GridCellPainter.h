#pragma once

// Draws and measures the text of one grid cell: plain text, simple HTML (bold and the
// like) or a blue underlined link, clipped to the cell. HTML cells are laid out once and
// kept, so that scrolling through thousands of rows stays fast.

#include "gui/ResultsGridModel.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;
class QRect;

namespace veltrane {

// The rich text an HTML cell is drawn from: only the program's own marks act.
QString SafeCellMarkup(const QString& text);

class GridCellPainter final {
public:
    // Space between the cell's left edge and its text; a fitted column adds twice this.
    static constexpr int kTextMargin = 3;

    explicit GridCellPainter(const QFont& font);

    const QFont& Font() const { return font_; }
    void Paint(QPainter* painter, const QRect& cell, const QString& text, ResultsGridModel::CellKind kind,
               const QColor& textColor);
    // Width of the text as drawn (HTML cells as rendered), without margins.
    int TextWidth(const QString& text, ResultsGridModel::CellKind kind);

private:
    const QStaticText& Html(const QString& text);

    QFont font_;
    QFont linkFont_;
    QFontMetrics metrics_;
    QFontMetrics linkMetrics_;
    QHash<QString, QStaticText> html_;
};

} // namespace veltrane
