#pragma once

// The report's charts, drawn with QPainter so that the same drawing becomes inline SVG in the
// HTML form and vectors in the PDF.

#include "report/ReportContent.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QPainter;

namespace veltrane {

// The size the charts are drawn at, in points (a chart may be taller).
inline constexpr double kChartWidth = 480;
inline constexpr double kChartHeight = 220;

struct ReportChart {
    QString title;
    std::function<void(QPainter&, const QRectF&)> draw;
    double height = kChartHeight;
};

// With rankings, the tracked domain's position per phrase as small multiples and visibility
// and share of voice over time; then OK links and referring domains over time, new and lost
// links per run, the share of link texts and the statuses of the last run. A chart without
// data is left out.
std::vector<ReportChart> ReportCharts(const ReportContent& content);
std::vector<ReportChart> RankCharts(const ReportRankings& rankings);

// Drawing pieces the charts share.
double NiceTop(double highest); // 1, 2, 5 or 10 times a power of ten, at least highest
void SetChartFont(QPainter& painter, double points);
// The plot area below a legend, with its count axis (0 at the bottom, top at the top) and the
// runs' dates along the bottom, a run a slot.
QRectF ChartAxes(QPainter& painter, const QRectF& area, double top, const std::vector<std::string>& dates);
// Colour squares and names in a row along the top of area.
void ChartLegend(QPainter& painter, const QRectF& area, const std::vector<std::pair<QString, QColor>>& entries);

} // namespace veltrane
