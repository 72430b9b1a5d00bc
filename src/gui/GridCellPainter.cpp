/*
 * Paints a cell's text and measures it by the same means, so that a column fitted to TextWidth
 * suits what Paint draws. Plain and link cells are flattened to one line and drawn directly; HTML
 * cells go through SafeCellMarkup into a laid-out text that both methods fetch from the cache in
 * Html.
 */
#include "gui/GridCellPainter.h"

#include "core/GridCellRules.h"
#include "gui/UiText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QTextOption>
#include <QtMath>

namespace veltrane {

namespace {

// The cells are one line high: line breaks inside a text show as blanks.
QString OneLine(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString line = text;
    // The pair goes first: otherwise "a\r\nb" would get two blanks instead of one.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// Enough for every visible cell of several grids; cleared, not evicted one by one.
constexpr qsizetype kHtmlCacheLimit = 4096;

} // namespace

QString SafeCellMarkup(const QString& text) {
    return ToQ(GridMarkup(FromQ(text)));
}

namespace {
QFont Underlined(QFont font) {
    font.setUnderline(true);
    return font;
}
} // namespace

// Members are initialised in the order the class declares them, so both fonts must stay declared
// ahead of the metrics built from them.
GridCellPainter::GridCellPainter(const QFont& font)
    : font_(font), linkFont_(Underlined(font)), metrics_(font_), linkMetrics_(linkFont_) {}

// The reference points into the cache and may dangle after the next call that adds a text, so use
// it at once.
const QStaticText& GridCellPainter::Html(const QString& text) {
    auto it = html_.constFind(text);
    if (it != html_.constEnd()) return *it;
    // Clearing comes before the insert, so the new entry survives and the cache never exceeds the
    // limit.
    if (html_.size() >= kHtmlCacheLimit) html_.clear();
    QStaticText html(SafeCellMarkup(text));
    html.setTextFormat(Qt::RichText);
    html.setTextWidth(-1);
    // A cell is one line: without this, rich text breaks long texts at about 100 pixels.
    QTextOption oneLine = html.textOption();
    oneLine.setWrapMode(QTextOption::NoWrap);
    html.setTextOption(oneLine);
    html.setPerformanceHint(QStaticText::AggressiveCaching);
    // Lays the text out in the cell font now; TextWidth asks for its size without a painter, and
    // Paint draws with the same font.
    html.prepare(QTransform(), font_);
    return *html_.insert(text, html);
}

void GridCellPainter::Paint(QPainter* painter, const QRect& cell, const QString& text, ResultsGridModel::CellKind kind,
                            const QColor& textColor) {
    if (text.isEmpty()) return;
    const QRect area = cell.adjusted(kTextMargin, 0, 0, 0);
    painter->save();
    // Intersecting keeps the clip the caller has already set; restore() brings it back.
    painter->setClipRect(cell, Qt::IntersectClip);
    switch (kind) {
    case ResultsGridModel::HtmlCell: {
        painter->setFont(font_);
        painter->setPen(textColor);
        const QStaticText& html = Html(text);
        // Centres the text: 13 pixels high in an 18 pixel cell, it starts 2 below the top. A text
        // 24 high starts 3 above, and the clip trims it.
        const int top = area.top() + (area.height() - qRound(html.size().height())) / 2;
        painter->drawStaticText(QPoint(area.left(), top), html);
        break;
    }
    case ResultsGridModel::LinkCell:
        painter->setFont(linkFont_);
        // Links stay blue whatever textColor the caller passes.
        painter->setPen(QColor(Qt::blue));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, OneLine(text));
        break;
    case ResultsGridModel::PlainCell:
        painter->setFont(font_);
        painter->setPen(textColor);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, OneLine(text));
        break;
    }
    painter->restore();
}

int GridCellPainter::TextWidth(const QString& text, ResultsGridModel::CellKind kind) {
    if (text.isEmpty()) return 0;
    // Rounded up, so a width of 14.2 gives 15 and the last letter is not cut.
    if (kind == ResultsGridModel::HtmlCell) return qCeil(Html(text).size().width());
    return (kind == ResultsGridModel::LinkCell ? linkMetrics_ : metrics_).horizontalAdvance(OneLine(text));
}

} // namespace veltrane
