/*
 * Lays the report out on PDF pages from top to bottom with one shared painter. WriteReportPdf sets
 * up the writer and passes the blocks in order to PdfPages, which keeps the current height on the
 * page: a block measures itself, takes that much space, perhaps on a new page, and draws at the
 * top it gets back. All measures are in points. Measuring uses the font set on the painter at that
 * moment, so the font has to be set before a height is asked for.
 */
#include "report/ReportCharts.h"
#include "report/ReportWriter.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>

#include <algorithm>
#include <numeric>

namespace veltrane {

namespace {

// The writer's own margins are set to 0, so this is the whole margin of the page.
constexpr double kMargin = 42;       // points
constexpr double kFooterHeight = 20;
// Applied on both sides of a cell, so it counts twice in widths and heights.
constexpr double kCellPadding = 3;

QFont FontOf(double points, bool bold = false) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Lays the report out from the top of each page down; the footer (title, page number) goes on
// every page as it is begun.
class PdfPages final {
public:
    // The writer must have its resolution, page size and margins by now, since the layout is read
    // here and painting begins. On A4, 595 by 842 points, the body runs from 42 to 780 and is 511
    // wide, and the footer lies from 788 to 808. If the file cannot be opened the painter stays
    // inactive, which Ok() reports.
    PdfPages(QPdfWriter& writer, QString title) : writer_(writer), title_(std::move(title)) {
        painter_.begin(&writer_);
        const QRectF page(QPointF(0, 0), writer_.pageLayout().paintRect(QPageLayout::Point).size());
        body_ = page.adjusted(kMargin, kMargin, -kMargin, -kMargin - kFooterHeight);
        footer_ = QRectF(body_.left(), body_.bottom() + 8, body_.width(), kFooterHeight);
        y_ = body_.top();
        Footer();
    }
    // Ending the painter completes the document, so the writer has to outlive this object.
    ~PdfPages() { painter_.end(); }

    bool Ok() const { return painter_.isActive(); }
    QPainter& Painter() { return painter_; }
    double Width() const { return body_.width(); }

    // Begins a page when height does not fit below; returns the top to draw at.
    double Take(double height) {
        // With a body ending at 780, a block of 100 at 700 moves to a new page, is drawn at 42 and
        // leaves the position at 142. The second condition keeps a block taller than a page from
        // leaving an empty page behind when it already stands at the top.
        if (y_ + height > body_.bottom() && y_ > body_.top()) NewPage();
        const double top = y_;
        y_ += height;
        return top;
    }
    // Asks without moving, for callers that must do something of their own when a page ends, such
    // as repeating a header.
    bool Fits(double height) const { return y_ + height <= body_.bottom(); }
    void BreakPage() { NewPage(); }
    // Stops at the foot of the body, so a gap neither begins a page nor carries over to the next
    // one.
    void Space(double height) { y_ = std::min(y_ + height, body_.bottom()); }
    double Left() const { return body_.left(); }

    void Text(const QString& text, const QFont& font, double spaceAfter = 4) {
        painter_.setFont(font);
        // The box is far taller than a page so that the wrapped height comes out in full; only the
        // width limits the text.
        const QRectF box = painter_.boundingRect(QRectF(0, 0, body_.width(), 10000), Qt::TextWordWrap, text);
        const double top = Take(box.height());
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(body_.left(), top, body_.width(), box.height()), Qt::TextWordWrap, text);
        Space(spaceAfter);
    }

private:
    void NewPage() {
        // The page number is raised before the footer is drawn, because the footer prints it.
        writer_.newPage();
        ++page_;
        y_ = body_.top();
        Footer();
    }
    // Leaves its own font and grey pen set on the shared painter.
    void Footer() {
        painter_.setFont(FontOf(8));
        painter_.setPen(QColor(0x55, 0x55, 0x55));
        painter_.drawLine(footer_.topLeft(), footer_.topRight());
        painter_.drawText(footer_, Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter_.drawText(footer_, Qt::AlignRight | Qt::AlignVCenter, QString("Page %1").arg(page_));
    }

    QPdfWriter& writer_;
    QPainter painter_;
    QString title_;
    QRectF body_, footer_;
    double y_ = 0;
    // The writer begins with a page of its own, so counting starts at 1 without a call to NewPage.
    int page_ = 1;
};

// Column widths in proportion to their longest cells, within bounds.
std::vector<double> ColumnWidths(const ReportTable& table, double width) {
    // A weight is at least 4, so the total cannot be 0 for a table with columns. Cells count up to
    // 60 bytes, so one long URL does not squeeze the rest: longest cells of 120 and 20 under short
    // titles weigh 60 and 20, and a width of 400 splits into 300 and 100. Every row needs a cell
    // for each title.
    std::vector<double> weights(table.titles.size(), 4);
    for (std::size_t c = 0; c < table.titles.size(); ++c) {
        weights[c] = std::max<double>(weights[c], static_cast<double>(table.titles[c].size()));
        for (const auto& row : table.rows)
            weights[c] = std::max<double>(weights[c], std::min<double>(60, static_cast<double>(row[c].size())));
    }
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    for (double& w : weights) w = width * w / total;
    return weights;
}

// The height of the tallest cell, wrapped to the same inner width and by the same rule as DrawRow
// uses, so the text fits its box. Wrapping anywhere breaks long URLs that have no spaces.
double RowHeight(QPainter& painter, const std::vector<std::string>& cells, const std::vector<double>& widths) {
    double height = 0;
    for (std::size_t c = 0; c < cells.size(); ++c)
        height = std::max(height, painter.boundingRect(QRectF(0, 0, widths[c] - 2 * kCellPadding, 10000),
                                                       Qt::TextWrapAnywhere, QString::fromStdString(cells[c]))
                                      .height());
    return height + 2 * kCellPadding;
}

// One row's cells side by side, each wrapped within its column, at top.
void DrawRow(QPainter& painter, double left, double top, double height, const std::vector<std::string>& cells,
             const std::vector<double>& widths, bool header) {
    double x = left;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const QRectF cell(x, top, widths[c], height);
        // Filled first, as the fill would cover the border and the text.
        if (header) painter.fillRect(cell, QColor(0xf2, 0xf2, 0xf2));
        painter.setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 0.5));
        painter.drawRect(cell);
        painter.setPen(Qt::black);
        painter.drawText(cell.adjusted(kCellPadding, kCellPadding, -kCellPadding, -kCellPadding), Qt::TextWrapAnywhere,
                         QString::fromStdString(cells[c]));
        x += widths[c];
    }
}

// A table whose rows run past a page repeat its header on the next.
void DrawTable(PdfPages& pages, const ReportTable& table) {
    pages.Text(QString::fromStdString(table.title), FontOf(13, true));
    if (table.rows.empty()) {
        pages.Text("None in this period.", FontOf(9), 10);
        return;
    }
    // Worked out once from all rows, so the columns line up across pages.
    const std::vector<double> widths = ColumnWidths(table, pages.Width());
    QPainter& painter = pages.Painter();
    painter.setFont(FontOf(8, true));
    const double headerHeight = RowHeight(painter, table.titles, widths);
    bool headerDue = true;
    for (const auto& row : table.rows) {
        painter.setFont(FontOf(8));
        const double height = RowHeight(painter, row, widths);
        // The header is counted together with the row after it, so it does not stand alone at the
        // foot of a page: with 40 points left, a header of 16 and a row of 30 both move on.
        if (!pages.Fits(headerDue ? headerHeight + height : height)) {
            pages.BreakPage();
            headerDue = true;
        }
        if (headerDue) {
            painter.setFont(FontOf(8, true));
            DrawRow(painter, pages.Left(), pages.Take(headerHeight), headerHeight, table.titles, widths, true);
            headerDue = false;
        }
        // Back from the bold header font to the one the row was measured in.
        painter.setFont(FontOf(8));
        DrawRow(painter, pages.Left(), pages.Take(height), height, row, widths, false);
    }
    pages.Space(12);
}

// Draws at a fixed place in the top right corner without taking space, so the title starts beside
// the logo; it has to run while the first page is current. A file that cannot be read as an image
// is passed over and the report goes on.
void DrawLogo(PdfPages& pages, const std::string& path) {
    if (path.empty()) return;
    const QRectF box(pages.Left() + pages.Width() - 150, kMargin, 150, 40);
    if (QString::fromStdString(path).endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgRenderer svg(QString::fromStdString(path));
        if (!svg.isValid()) return;
        const QSizeF size = svg.defaultSize().scaled(box.size().toSize(), Qt::KeepAspectRatio);
        svg.render(&pages.Painter(), QRectF(box.right() - size.width(), box.top(), size.width(), size.height()));
        return;
    }
    const QImage image(QString::fromStdString(path));
    if (image.isNull()) return;
    // Fits the image into the box in its own proportions and sets it against the right edge: 300
    // by 100 becomes 120 by 40. Smaller images are enlarged the same way.
    const QSizeF size = image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
    pages.Painter().drawImage(QRectF(box.right() - size.width(), box.top(), size.width(), size.height()), image);
}

} // namespace

// Returns an empty string when done, or a message when painting on the file could not begin.
std::string WriteReportPdf(const ReportContent& content, const ReportLook& look, const std::string& path) {
    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(72); // one unit a point
    writer.setPageSize(QPageSize(look.page == PageSize::Letter ? QPageSize::Letter : QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(look.title));
    writer.setCreator("Veltrane");
    // Declared after the writer and so destroyed before it, which ends the painter while the
    // writer still exists.
    PdfPages pages(writer, QString::fromStdString(look.title));
    if (!pages.Ok()) return "cannot write " + path;
    DrawLogo(pages, look.logo);
    pages.Text(QString::fromStdString(look.title), FontOf(18, true), 2);
    pages.Text(QString::fromStdString(content.site + (content.project.empty() ? "" : " (project " + content.project + ")")),
               FontOf(10), 12);
    pages.Text("Summary", FontOf(13, true));
    for (const auto& [label, value] : SummaryFigures(content))
        pages.Text(QString::fromStdString(label + ": " + value), FontOf(10), 2);
    pages.Space(6);
    for (const MissingSection& section : content.missing)
        pages.Text(QString::fromStdString(section.section + " left out: " + section.reason + "."), FontOf(9), 8);
    const std::vector<ReportChart> charts = ReportCharts(content);
    // Charts wider than the body shrink to fit, to half size if twice as wide; narrower ones are
    // not enlarged.
    const double scale = std::min(1.0, pages.Width() / kChartWidth);
    // The heading goes with the first chart, not alone at the foot of a page.
    if (!charts.empty() && !pages.Fits(30 + 16 + charts.front().height * scale)) pages.BreakPage();
    pages.Text("Charts", FontOf(13, true));
    for (const ReportChart& chart : charts) {
        // The title's 16 points and the chart are taken as one block, so a page break cannot part
        // them.
        const double top = pages.Take(16 + chart.height * scale);
        // Set after Take, because a page begun there draws its footer with another font and pen.
        pages.Painter().setFont(FontOf(10, true));
        pages.Painter().setPen(Qt::black);
        pages.Painter().drawText(QRectF(pages.Left(), top, pages.Width(), 16), Qt::AlignLeft, chart.title);
        // Restoring undoes the shift and scale, which would otherwise apply to everything drawn
        // later. The shift comes before the scale so that it counts in page points.
        pages.Painter().save();
        pages.Painter().translate(pages.Left(), top + 16);
        pages.Painter().scale(scale, scale);
        chart.draw(pages.Painter(), QRectF(0, 0, kChartWidth, chart.height));
        pages.Painter().restore();
        pages.Space(10);
    }
    for (const ReportTable& table : ReportTables(content))
        DrawTable(pages, table);
    return {};
}

} // namespace veltrane
