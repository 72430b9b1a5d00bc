/*
 * Draws the report's link charts with QPainter and lists them in report order. ReportCharts puts
 * the ranking charts first, then adds closures that call the drawing functions here; those
 * closures hold references into the ReportContent, so it must outlive the charts. The two charts
 * over time scale their values with NiceTop, draw a legend, take the plot rectangle from ChartAxes
 * and give each run an equal slot in it.
 */
#include "report/ReportCharts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace veltrane {

namespace {

const QColor kOkColor(0x1f, 0x6f, 0xb5);
const QColor kDomainColor(0x2e, 0x9e, 0x5b);
const QColor kNewColor(0x2e, 0x9e, 0x5b);
const QColor kLostColor(0xc8, 0x3a, 0x2f);
const QColor kAxisColor(0x88, 0x88, 0x88);
// These sizes tie the legend and the axes together: ChartAxes subtracts them from the area, so a
// change here moves the plot of every chart that uses it.
constexpr double kLegendHeight = 18;
constexpr double kAxisWidth = 36;
constexpr double kDateHeight = 16;
constexpr std::size_t kMostShares = 8;

std::vector<std::string> DatesOf(const std::vector<VelocityPoint>& runs) {
    std::vector<std::string> dates;
    for (const VelocityPoint& point : runs)
        dates.push_back(point.started.substr(0, 10));
    return dates;
}

} // namespace

QRectF ChartAxes(QPainter& painter, const QRectF& area, double top, const std::vector<std::string>& runs) {
    // An area of 480 by 220 at the origin gives a plot that starts at (36, 24) and is 436 wide and
    // 176 high, which leaves 20 points below it for the dates.
    const QRectF plot(area.left() + kAxisWidth, area.top() + kLegendHeight + 6, area.width() - kAxisWidth - 8,
                      area.height() - kLegendHeight - kDateHeight - 10);
    SetChartFont(painter, 7);
    painter.setPen(QPen(kAxisColor, 0.5));
    for (int i = 0; i <= 4; ++i) {
        // Five lines at quarters of top: for a top of 50 the labels read 0, 12.5, 25, 37.5 and 50.
        const double y = plot.bottom() - plot.height() * i / 4;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.drawText(QRectF(area.left(), y - 6, kAxisWidth - 4, 12), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(top * i / 4, 'g', 6));
    }
    // Integer division thins the dates so they do not crowd: 20 runs give 20 / 6 = 3, so every
    // third run is labelled, while up to 11 runs are all labelled.
    const std::size_t every = std::max<std::size_t>(1, runs.size() / 6);
    for (std::size_t i = 0; i < runs.size(); i += every) {
        // The centre of the run's slot. The points and bars are placed by the same rule, so change
        // them together or the dates no longer line up.
        const double x = plot.left() + plot.width() * (static_cast<double>(i) + 0.5) / static_cast<double>(runs.size());
        painter.drawText(QRectF(x - 40, plot.bottom() + 2, 80, kDateHeight), Qt::AlignCenter,
                         QString::fromStdString(runs[i]));
    }
    return plot;
}

namespace {

void DrawCountsOverTime(QPainter& painter, const QRectF& area, const std::vector<VelocityPoint>& runs) {
    // Starting at 1 keeps top above 0 when all counts are 0; the heights below are divided by it.
    double highest = 1;
    for (const VelocityPoint& point : runs)
        highest = std::max({highest, static_cast<double>(point.ok), static_cast<double>(point.domains)});
    const double top = NiceTop(highest);
    ChartLegend(painter, area, {{"OK links", kOkColor}, {"Referring domains", kDomainColor}});
    const QRectF plot = ChartAxes(painter, area, top, DatesOf(runs));
    // One pass per series, with the domains second, so they lie on top where the two lines meet.
    for (const bool domains : {false, true}) {
        QPainterPath line;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double value = static_cast<double>(domains ? runs[i].domains : runs[i].ok);
            const QPointF at(plot.left() + plot.width() * (static_cast<double>(i) + 0.5) / static_cast<double>(runs.size()),
                             plot.bottom() - plot.height() * value / top);
            // The first run opens the path, so a single run shows as a dot without a line.
            if (i == 0) line.moveTo(at);
            else line.lineTo(at);
            painter.setBrush(domains ? kDomainColor : kOkColor);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(at, 2.5, 2.5);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(domains ? kDomainColor : kOkColor, 2));
        painter.drawPath(line);
    }
}

void DrawFlows(QPainter& painter, const QRectF& area, const std::vector<VelocityPoint>& runs) {
    double highest = 1;
    // A run without a flow value counts as 0 here and gets a bar of no height below.
    for (const VelocityPoint& point : runs)
        highest = std::max({highest, static_cast<double>(point.newLinks.value_or(0)),
                            static_cast<double>(point.lostLinks.value_or(0))});
    const double top = NiceTop(highest);
    ChartLegend(painter, area, {{"New links", kNewColor}, {"Lost links", kLostColor}});
    const QRectF plot = ChartAxes(painter, area, top, DatesOf(runs));
    const double slot = plot.width() / static_cast<double>(runs.size());
    // A bar takes 35% of its slot and at most 18 points, so a pair leaves a gap to the next run.
    // Ten runs on a 436-point plot have slots of 43.6 and bars of 15.26.
    const double bar = std::min(18.0, slot * 0.35);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double middle = plot.left() + slot * (static_cast<double>(i) + 0.5);
        const double gained = static_cast<double>(runs[i].newLinks.value_or(0));
        const double lost = static_cast<double>(runs[i].lostLinks.value_or(0));
        // y grows downwards, so a bar starts at the bottom less its height. New links end at the
        // slot's middle and lost links begin there.
        painter.fillRect(QRectF(middle - bar, plot.bottom() - plot.height() * gained / top, bar, plot.height() * gained / top),
                         kNewColor);
        painter.fillRect(QRectF(middle, plot.bottom() - plot.height() * lost / top, bar, plot.height() * lost / top),
                         kLostColor);
    }
}

// Horizontal bars, the largest shares first; the rest as one bar.
void DrawShares(QPainter& painter, const QRectF& area, const std::vector<RowShare>& shares, const QColor& color) {
    // The slice keeps the order it is given, so the shares must arrive sorted with the largest
    // first.
    std::vector<RowShare> shown(shares.begin(), shares.begin() + static_cast<long>(std::min(shares.size(), kMostShares)));
    std::size_t total = 0, rest = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        // total covers the merged shares as well, so each percentage is of all rows and not just
        // of those shown by name.
        total += shares[i].rows;
        if (i >= kMostShares) rest += shares[i].rows;
    }
    if (rest > 0) shown.push_back({"(others)", rest});
    // Rows shrink when they would not fit: nine bars get 22 points each in a height of 220, but 20
    // in a height of 180.
    const double rowHeight = std::min(22.0, area.height() / static_cast<double>(shown.size()));
    const double labelWidth = area.width() * 0.4;
    // The 70 points are set aside for the figure to the right of the longest bar.
    const double barSpace = area.width() - labelWidth - 70;
    SetChartFont(painter, 8);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const double y = area.top() + rowHeight * static_cast<double>(i);
        const double share = static_cast<double>(shown[i].rows) / static_cast<double>(std::max<std::size_t>(total, 1));
        painter.setPen(Qt::black);
        const QString label = QFontMetricsF(painter.font())
                                  .elidedText(QString::fromStdString(shown[i].label), Qt::ElideRight, labelWidth - 6);
        painter.drawText(QRectF(area.left(), y, labelWidth - 6, rowHeight), Qt::AlignRight | Qt::AlignVCenter, label);
        painter.fillRect(QRectF(area.left() + labelWidth, y + rowHeight * 0.2, barSpace * share, rowHeight * 0.6), color);
        // Percentages are rounded one by one, so 1 row of 3 reads "1 (33%)" and the shown figures
        // need not add up to 100.
        painter.drawText(QRectF(area.left() + labelWidth + barSpace * share + 4, y, 70, rowHeight), Qt::AlignVCenter,
                         QString("%1 (%2%)").arg(shown[i].rows).arg(std::lround(share * 100)));
    }
}

} // namespace

// Takes the power of ten at or below highest and returns its first multiple that reaches it: for
// 37 the power is 10, 10 and 20 fall short, and the result is 50. Values up to 1, including 0,
// return 1 before the logarithm is taken.
double NiceTop(double highest) {
    if (highest <= 1) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(highest)));
    for (const double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= highest) return step * power;
    return 10 * power;
}

void SetChartFont(QPainter& painter, double points) {
    QFont font("DejaVu Sans");
    font.setPointSizeF(points);
    painter.setFont(font);
}

void ChartLegend(QPainter& painter, const QRectF& area, const std::vector<std::pair<QString, QColor>>& entries) {
    SetChartFont(painter, 8);
    double x = area.left() + kAxisWidth;
    for (const auto& [name, color] : entries) {
        painter.fillRect(QRectF(x, area.top() + 4, 10, 10), color);
        painter.setPen(Qt::black);
        // Measured in the font set above. The next entry starts 32 points beyond the name's width:
        // 14 for the square and its gap, 18 between entries.
        const double width = QFontMetricsF(painter.font()).horizontalAdvance(name);
        painter.drawText(QRectF(x + 14, area.top(), width + 4, kLegendHeight), Qt::AlignVCenter, name);
        x += width + 32;
    }
}

std::vector<ReportChart> ReportCharts(const ReportContent& content) {
    std::vector<ReportChart> charts;
    // Rankings do not depend on link checks, so their charts are added before the early return for
    // a period without any.
    if (content.rankings) charts = RankCharts(*content.rankings);
    const std::vector<VelocityPoint>& runs = content.runs;
    if (runs.empty()) return charts; // no link check in the period
    charts.push_back({"OK links and referring domains over time",
                      [&runs](QPainter& painter, const QRectF& area) { DrawCountsOverTime(painter, area, runs); }});
    charts.push_back({"New and lost links per run",
                      [&runs](QPainter& painter, const QRectF& area) { DrawFlows(painter, area, runs); }});
    if (!content.linkTexts.empty())
        charts.push_back({"Share of link texts (last run, OK links)", [&content](QPainter& painter, const QRectF& area) {
                              DrawShares(painter, area, content.linkTexts, kOkColor);
                          }});
    if (!content.statuses.empty())
        charts.push_back({"Statuses of the last run", [&content](QPainter& painter, const QRectF& area) {
                              DrawShares(painter, area, content.statuses, kAxisColor);
                          }});
    return charts;
}

} // namespace veltrane
