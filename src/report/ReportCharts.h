#pragma once

// The report's charts, drawn with QPainter so that the same drawing becomes inline SVG in the
// HTML form and vectors in the PDF.

#include "report/ReportContent.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace veltrane {

struct ReportChart {
    QString title;
    std::function<void(QPainter&, const QRectF&)> draw;
};

// OK links and referring domains over time, new and lost links per run, the share of link
// texts and the statuses of the last run; a chart without data is left out.
std::vector<ReportChart> ReportCharts(const ReportContent& content);

// The size the charts are drawn at, in points.
inline constexpr double kChartWidth = 480;
inline constexpr double kChartHeight = 220;

} // namespace veltrane
