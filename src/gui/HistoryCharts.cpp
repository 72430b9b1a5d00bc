#include "gui/HistoryCharts.h"

#include "gui/UiText.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <optional>
#include <utility>

namespace veltrane {

namespace {

// Qt Charts lays titles out as rich text; the names come from pages and the user.
QString ChartTitle(const std::string& text) {
    return ToQ(text).toHtmlEscaped();
}

// The time axis over a series' points (none: its plain title only).
void FitTimeAxis(QDateTimeAxis& axis, std::optional<std::pair<long long, long long>> firstAndLast) {
    axis.setFormat("yyyy-MM-dd");
    axis.setTitleText("Run started (UTC)");
    if (!firstAndLast) return;
    const TimeAxisLayout layout = TimeAxisFor(firstAndLast->first, firstAndLast->second);
    axis.setRange(QDateTime::fromMSecsSinceEpoch(layout.fromMs, Qt::UTC),
                  QDateTime::fromMSecsSinceEpoch(layout.toMs, Qt::UTC));
    axis.setFormat(ToQ(layout.format));
    axis.setTickCount(5);
    axis.setTitleText(ToQ(layout.title));
}

template <typename Point>
std::optional<std::pair<long long, long long>> FirstAndLast(const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    return std::make_pair(points.front().startedMs, points.back().startedMs);
}

} // namespace

QChart* LinkCountChart(const LinkCountSeries& series) {
    auto* ok = new QLineSeries;
    ok->setName("OK links");
    auto* lost = new QLineSeries;
    lost->setName("Lost links");
    for (const LinkCountPoint& point : series.points) {
        ok->append(static_cast<qreal>(point.startedMs), static_cast<qreal>(point.ok));
        lost->append(static_cast<qreal>(point.startedMs), static_cast<qreal>(point.lost));
    }
    auto* chart = new QChart;
    chart->setTitle(ChartTitle(series.title));
    auto* time = new QDateTimeAxis;
    auto* count = new QValueAxis;
    count->setTitleText("Linking pages");
    count->setLabelFormat("%d");
    count->setRange(0, series.highest);
    count->applyNiceNumbers();
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(count, Qt::AlignLeft);
    for (QLineSeries* line : {ok, lost}) {
        line->setPointsVisible(true);
        chart->addSeries(line);
        line->attachAxis(time);
        line->attachAxis(count);
    }
    FitTimeAxis(*time, FirstAndLast(series.points));
    return chart;
}

QChart* PositionChart(const PositionSeries& series, const std::string& urlOrDomain) {
    auto* line = new QLineSeries;
    line->setName(ChartTitle(urlOrDomain));
    for (const PositionPoint& point : series.points)
        line->append(static_cast<qreal>(point.startedMs), point.position);
    auto* chart = new QChart;
    chart->setTitle(ChartTitle(series.title));
    auto* time = new QDateTimeAxis;
    auto* position = new QValueAxis;
    position->setTitleText("Position");
    position->setLabelFormat("%d");
    // Position 1 at the top, a half step clear of the edges so that its points and labels show.
    position->setReverse(true);
    position->setRange(0.5, series.lowest + 0.5);
    position->setTickType(QValueAxis::TicksDynamic);
    position->setTickAnchor(1);
    position->setTickInterval(series.tickInterval);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(position, Qt::AlignLeft);
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    line->setPointLabelsFormat("@yPoint");
    line->setPointLabelsClipping(false);
    chart->addSeries(line);
    line->attachAxis(time);
    line->attachAxis(position);
    FitTimeAxis(*time, FirstAndLast(series.points));
    return chart;
}

} // namespace veltrane
