/*
 * Builds the rank charts of a report as titled painting callbacks and draws them with QPainter.
 * RankCharts splits the series into grids of small position plots, then adds one chart of
 * visibility and one of share of voice. Nothing is painted while the list is built: the callbacks
 * capture the rankings by reference, so that object must outlive the returned charts. A domain
 * keeps one index throughout, which picks its colour, legend entry and line, and index 0 is drawn
 * thickest and last.
 */
#include "report/ReportCharts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace veltrane {

namespace {

// The tracked domain first; the competitors after it in the order given.
const std::array<QColor, 6> kDomainColors = {QColor(0x1f, 0x6f, 0xb5), QColor(0xe0, 0x7b, 0x1a),
                                             QColor(0x2e, 0x9e, 0x5b), QColor(0x8e, 0x44, 0xad),
                                             QColor(0x7f, 0x7f, 0x7f), QColor(0xa0, 0x52, 0x2d)};
const QColor kGridColor(0xbb, 0xbb, 0xbb);
// DrawPositions loops over the product of columns and rows, 12 cells, and RankCharts steps its
// parts by the same product, so both must go on using these constants.
constexpr std::size_t kColumns = 4;
constexpr std::size_t kRowsOfCells = 3;
constexpr double kCellHeight = 96;
constexpr double kCellLabel = 13;
constexpr double kLegendRow = 20;

// The palette wraps after its six colours, so a seventh domain (index 6) takes the colour of index
// 0 again.
QColor DomainColor(std::size_t d) {
    return kDomainColors[d % kDomainColors.size()];
}

std::vector<std::pair<QString, QColor>> DomainLegend(const ReportRankings& rankings) {
    std::vector<std::pair<QString, QColor>> entries;
    for (std::size_t d = 0; d < rankings.domains.size(); ++d)
        entries.push_back({QString::fromStdString(rankings.domains[d]), DomainColor(d)});
    return entries;
}

// One line a domain through its runs' points; a run without a value breaks the line.
void DrawLine(QPainter& painter, const std::vector<std::optional<QPointF>>& points, const QPen& pen) {
    QPainterPath path;
    // True while the run before had a point. The first point after a gap starts with moveTo, so no
    // line bridges the missing run.
    bool open = false;
    for (const std::optional<QPointF>& point : points) {
        if (!point) {
            open = false;
            continue;
        }
        if (open)
            path.lineTo(*point);
        else
            path.moveTo(*point);
        open = true;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(path);
    // A point alone on both sides still shows.
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // For the points A, none, B, C only A is alone; B and C are joined by the path and get no
        // dot.
        const bool alone = points[i] && (i == 0 || !points[i - 1]) && (i + 1 == points.size() || !points[i + 1]);
        if (alone) painter.drawEllipse(*points[i], pen.widthF() + 0.5, pen.widthF() + 0.5);
    }
}

// The middle of slot i among count equal slots: 4 runs on a plot 200 wide lie at 25, 75, 125 and
// 175 from its left edge, and a single run lies in the middle. The callers loop over count, so it
// is not 0 here.
double SlotX(const QRectF& plot, std::size_t i, std::size_t count) {
    return plot.left() + plot.width() * (static_cast<double>(i) + 0.5) / static_cast<double>(count);
}

// One phrase in one market: position 1 at the top, the deepest position seen (at least 10) at the
// bottom; the tracked domain drawn thick, the competitors thin.
void DrawPositionCell(QPainter& painter, const QRectF& cell, const RankSeries& series) {
    SetChartFont(painter, 6.5);
    painter.setPen(Qt::black);
    const QString label = QString::fromStdString(series.phrase + " (" + series.market.Text() + ")");
    painter.drawText(QRectF(cell.left(), cell.top(), cell.width(), kCellLabel), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(painter.font()).elidedText(label, Qt::ElideRight, cell.width()));
    // The 16 on the left leaves room for the two position marks, which are drawn 14 wide from the
    // cell's edge.
    const QRectF plot(cell.left() + 16, cell.top() + kCellLabel + 2, cell.width() - 22,
                      cell.height() - kCellLabel - 10);
    // All domains of the cell share this one scale, so their lines can be compared. A phrase whose
    // positions stay within ten keeps the same scale as others like it.
    int deepest = 10;
    for (const auto& positions : series.positions)
        for (const std::optional<int>& position : positions)
            if (position) deepest = std::max(deepest, *position);
    const double bottom = NiceTop(deepest);
    // With a bottom of 10, position 1 lies on the top edge, 10 on the lower edge and 4 a third of
    // the way down, (4 - 1) / (10 - 1).
    const auto y = [&](int position) { return plot.top() + plot.height() * (position - 1) / (bottom - 1); };
    painter.setPen(QPen(kGridColor, 0.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    SetChartFont(painter, 5.5);
    for (const int mark : {1, static_cast<int>(bottom)})
        painter.drawText(QRectF(cell.left(), y(mark) - 5, 14, 10), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(mark));
    // Competitors first, so the tracked domain's line lies on top.
    for (std::size_t d = series.positions.size(); d-- > 0;) {
        // A run without a position goes in as an empty point, so the later runs keep their slots
        // and DrawLine breaks the line there.
        std::vector<std::optional<QPointF>> points;
        const auto& positions = series.positions[d];
        for (std::size_t i = 0; i < positions.size(); ++i)
            points.push_back(positions[i]
                                 ? std::optional<QPointF>(QPointF(SlotX(plot, i, positions.size()), y(*positions[i])))
                                 : std::nullopt);
        DrawLine(painter, points, QPen(DomainColor(d), d == 0 ? 1.8 : 0.6));
    }
}

void DrawPositions(QPainter& painter, const QRectF& area, const ReportRankings& rankings, std::size_t firstSeries) {
    ChartLegend(painter, area, DomainLegend(rankings));
    const double width = area.width() / kColumns;
    for (std::size_t i = 0; i < kColumns * kRowsOfCells && firstSeries + i < rankings.series.size(); ++i) {
        // Cells fill row by row: cell 5 lies in column 1 of row 1, both counted from 0. Each is
        // made 6 narrower and 4 lower than its step, which leaves the gaps.
        const QRectF cell(area.left() + width * static_cast<double>(i % kColumns),
                          area.top() + kLegendRow + kCellHeight * static_cast<double>(i / kColumns), width - 6,
                          kCellHeight - 4);
        DrawPositionCell(painter, cell, rankings.series[firstSeries + i]);
    }
}

// Each domain's figure over the runs: visibility, or share of voice.
void DrawOverTime(QPainter& painter, const QRectF& area, const ReportRankings& rankings, bool shareOfVoice) {
    const auto value = [&](const DomainSummary& s) {
        return QString::fromStdString(shareOfVoice ? s.shareOfVoice : s.visibility).toDouble();
    };
    // Starts at 1 so that the axis is scaled from a positive figure even when every run has 0; top
    // is a divisor below.
    double highest = 1;
    std::vector<std::string> dates;
    for (const RankRunPoint& run : rankings.runs) {
        dates.push_back(run.date);
        for (const DomainSummary& summary : run.summaries)
            highest = std::max(highest, value(summary));
    }
    // Share of voice is drawn against the full 100. Visibility is scaled to its highest figure,
    // with the axis held to 100 at most.
    const double top = shareOfVoice ? 100 : std::min(100.0, NiceTop(highest));
    ChartLegend(painter, area, DomainLegend(rankings));
    const QRectF plot = ChartAxes(painter, area, top, dates);
    for (std::size_t d = rankings.domains.size(); d-- > 0;) {
        std::vector<std::optional<QPointF>> points;
        // Every run gets a point, so these lines have no gaps. The summaries are read by domain
        // index and must therefore hold an entry for each domain, in the order of
        // rankings.domains.
        for (std::size_t i = 0; i < rankings.runs.size(); ++i)
            points.push_back(QPointF(SlotX(plot, i, rankings.runs.size()),
                                     plot.bottom() - plot.height() * value(rankings.runs[i].summaries[d]) / top));
        DrawLine(painter, points, QPen(DomainColor(d), d == 0 ? 2 : 1.2));
    }
}

} // namespace

std::vector<ReportChart> RankCharts(const ReportRankings& rankings) {
    std::vector<ReportChart> charts;
    const std::size_t perChart = kColumns * kRowsOfCells;
    // Rounds up: 25 series at 12 a chart give (25 + 11) / 12 = 3 charts, of 12, 12 and 1 cells.
    // Without series there is no position chart, while the two charts over time are still added.
    const std::size_t parts = (rankings.series.size() + perChart - 1) / perChart;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t first = part * perChart;
        const std::size_t cells = std::min(perChart, rankings.series.size() - first);
        QString title = "Position per phrase (1 at the top)";
        if (parts > 1) title += QString(", %1 of %2").arg(part + 1).arg(parts);
        // Only rows in use take height: 5 cells need (5 + 3) / 4 = 2 rows, so that chart is 20 + 2
        // * 96 = 212 high instead of the full 308.
        const double rows = static_cast<double>((cells + kColumns - 1) / kColumns);
        charts.push_back({title,
                          [&rankings, first](QPainter& painter, const QRectF& area) {
                              DrawPositions(painter, area, rankings, first);
                          },
                          kLegendRow + kCellHeight * rows});
    }
    charts.push_back({"Visibility over time", [&rankings](QPainter& painter, const QRectF& area) {
                          DrawOverTime(painter, area, rankings, false);
                      }});
    charts.push_back({"Share of voice over time", [&rankings](QPainter& painter, const QRectF& area) {
                          DrawOverTime(painter, area, rankings, true);
                      }});
    return charts;
}

} // namespace veltrane
