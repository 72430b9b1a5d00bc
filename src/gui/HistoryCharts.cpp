/*
 * Builds Qt charts from series worked out beforehand: link counts over time, links gained and lost
 * per run, and positions over time. Each builder fills its series, adds them and the axes to a new
 * QChart and only then attaches one to the other, because Qt Charts attaches only what already
 * belongs to the chart. The chart owns what was added to it, and the caller receives a chart
 * without a parent and has to take ownership. A series without points still gives a chart with
 * titles and axes.
 */
#include "gui/HistoryCharts.h"

#include "gui/UiText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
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
    // This format and title stand for an empty series; with points, the layout from TimeAxisFor
    // replaces both.
    axis.setFormat("yyyy-MM-dd");
    axis.setTitleText("Run started (UTC)");
    if (!firstAndLast) return;
    const TimeAxisLayout layout = TimeAxisFor(firstAndLast->first, firstAndLast->second);
    axis.setRange(QDateTime::fromMSecsSinceEpoch(layout.fromMs, Qt::UTC),
                  QDateTime::fromMSecsSinceEpoch(layout.toMs, Qt::UTC));
    axis.setFormat(ToQ(layout.format));
    // Five ticks divide the range into four equal steps, so a range of four days gets a tick per
    // day.
    axis.setTickCount(5);
    axis.setTitleText(ToQ(layout.title));
}

template <typename Point>
std::optional<std::pair<long long, long long>> FirstAndLast(const std::vector<Point>& points) {
    // Looks at the two ends only, so the points must be in order of startedMs. A single point is
    // returned as both first and last.
    if (points.empty()) return std::nullopt;
    return std::make_pair(points.front().startedMs, points.back().startedMs);
}

// Whole numbers from 0: a small count gets one tick per number, so no two labels read the same.
void CountAxis(QValueAxis& axis, double highest) {
    axis.setLabelFormat("%d");
    // A highest of 3 gives the range 0 to 3 with four ticks: 0, 1, 2, 3. A highest of 0 is raised
    // to 1, because a range from 0 to 0 has no extent to draw.
    if (highest <= 8) {
        axis.setRange(0, std::max(1.0, highest));
        axis.setTickCount(static_cast<int>(std::max(1.0, highest)) + 1);
        return;
    }
    axis.setRange(0, highest);
    // Widens the range set just above to round numbers, so the order of the two calls matters.
    axis.applyNiceNumbers();
}

} // namespace

QChart* LinkCountChart(const LinkCountSeries& series) {
    auto* ok = new QLineSeries;
    ok->setName("OK links");
    auto* lost = new QLineSeries;
    lost->setName("Lost links");
    for (const LinkCountPoint& point : series.points) {
        // A QDateTimeAxis reads x as milliseconds since the epoch, so the start time goes in
        // unconverted.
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
    // Done after attaching, so that the range from TimeAxisFor is the one that stands, whatever
    // range the axis took from the points.
    FitTimeAxis(*time, FirstAndLast(series.points));
    return chart;
}

QChart* LinkVelocityChart(const VelocitySeries& series) {
    auto* gained = new QBarSet("New links");
    gained->setColor(QColor(0x2e, 0x9d, 0x4a));
    auto* lost = new QBarSet("Lost links");
    lost->setColor(QColor(0xd0, 0x3a, 0x2f));
    auto* ok = new QLineSeries;
    ok->setName("OK links");
    auto* domains = new QLineSeries;
    domains->setName("Referring domains");
    QStringList runs;
    // Starts at 1 so that the domain axis keeps some height when no run has a domain.
    double highestDomains = 1;
    for (std::size_t i = 0; i < series.points.size(); ++i) {
        // A run without a new or lost count gets a bar of height zero, which keeps one value per
        // run in both sets and the later bars under their own labels.
        const VelocityPoint& point = series.points[i];
        // The run's id: dates would not fit under a bar, and the run list has them.
        runs << QString::number(point.run);
        *gained << static_cast<qreal>(point.newLinks.value_or(0));
        *lost << static_cast<qreal>(point.lostLinks.value_or(0));
        // x is the run's place in the list, not its id: a category axis centres its categories on
        // 0, 1, 2 and so on. Runs 12 and 15 thus have their line points at 0 and 1, over their
        // bars.
        ok->append(static_cast<qreal>(i), static_cast<qreal>(point.ok));
        domains->append(static_cast<qreal>(i), static_cast<qreal>(point.domains));
        highestDomains = std::max(highestDomains, static_cast<double>(point.domains));
    }
    auto* bars = new QBarSeries;
    bars->append(gained);
    bars->append(lost);
    auto* chart = new QChart;
    chart->setTitle(ChartTitle(series.title));
    auto* axisRuns = new QBarCategoryAxis;
    // The ids must differ, since the axis drops a repeated category and the labels after it would
    // move one place.
    axisRuns->append(runs);
    axisRuns->setTitleText("Complete run (id)");
    auto* links = new QValueAxis;
    links->setTitleText("Links");
    // Both bar sets and the OK line share this axis, so series.highest has to cover all three
    // counts.
    CountAxis(*links, series.highest);
    auto* domainAxis = new QValueAxis;
    domainAxis->setTitleText("Domains");
    CountAxis(*domainAxis, highestDomains);
    chart->addAxis(axisRuns, Qt::AlignBottom);
    chart->addAxis(links, Qt::AlignLeft);
    chart->addAxis(domainAxis, Qt::AlignRight);
    chart->addSeries(bars);
    bars->attachAxis(axisRuns);
    bars->attachAxis(links);
    for (QLineSeries* line : {ok, domains}) {
        line->setPointsVisible(true);
        chart->addSeries(line);
        line->attachAxis(axisRuns);
        // Domains get the right-hand axis, so their scale does not flatten or stretch the link
        // counts.
        line->attachAxis(line == ok ? links : domainAxis);
    }
    ok->setColor(QColor(0x20, 0x5f, 0xb5));
    domains->setColor(QColor(0xe0, 0x8a, 0x00));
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
    // With a lowest of 10 the axis runs from 0.5 to 10.5; with a lowest of 1 it still spans a full
    // step.
    position->setRange(0.5, series.lowest + 0.5);
    // Ticks are counted from the anchor instead of the range's edge: an interval of 3 and a lowest
    // of 10 give 1, 4, 7, 10. Counted from the edge they would start at 0.5, which is no position.
    // The interval must be above zero.
    position->setTickType(QValueAxis::TicksDynamic);
    position->setTickAnchor(1);
    position->setTickInterval(series.tickInterval);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(position, Qt::AlignLeft);
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    line->setPointLabelsFormat("@yPoint");
    // A label beside a point near the edge may reach outside the plot area and would be cut off
    // there.
    line->setPointLabelsClipping(false);
    chart->addSeries(line);
    line->attachAxis(time);
    line->attachAxis(position);
    FitTimeAxis(*time, FirstAndLast(series.points));
    return chart;
}

} // namespace veltrane
