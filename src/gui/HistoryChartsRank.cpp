// The rank runs' charts over time: positions for a phrase in a market, and visibility and
// share of voice, one line per domain.

#include "gui/HistoryCharts.h"

#include "gui/UiText.h"

#include <QChart>
#include <QColor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <optional>

namespace veltrane {

namespace {

// The tracked domain first in a strong blue, the competitors in colours apart from it.
QColor DomainColour(std::size_t index) {
    static const std::array<QColor, 8> kColours = {
        QColor(0x20, 0x5f, 0xb5), QColor(0xd0, 0x3a, 0x2f), QColor(0x2e, 0x9d, 0x4a), QColor(0xe0, 0x8a, 0x00),
        QColor(0x8e, 0x44, 0xad), QColor(0x16, 0xa0, 0x85), QColor(0x7f, 0x8c, 0x8d), QColor(0xc2, 0x18, 0x5b)};
    return kColours[index % kColours.size()];
}

QLineSeries* DomainLine(const std::string& domain, std::size_t index) {
    auto* line = new QLineSeries;
    line->setName(ToQ(domain).toHtmlEscaped());
    QPen pen(DomainColour(index));
    pen.setWidth(index == 0 ? 3 : 2);
    line->setPen(pen);
    line->setPointsVisible(true);
    return line;
}

const RankRow* RowOf(const RankRunFigures& run, const std::string& phrase, const RankMarket& market,
                     const std::string& domain) {
    for (const RankRow& row : run.rows)
        if (row.domain == domain && row.phrase == phrase && row.market == market) return &row;
    return nullptr;
}

QDateTimeAxis* TimeAxisOver(const std::vector<RankRunFigures>& runs) {
    auto* axis = new QDateTimeAxis;
    axis->setFormat("yyyy-MM-dd");
    axis->setTitleText("Run started (UTC)");
    if (runs.empty()) return axis;
    const TimeAxisLayout layout = TimeAxisFor(runs.front().startedMs, runs.back().startedMs);
    axis->setRange(QDateTime::fromMSecsSinceEpoch(layout.fromMs, Qt::UTC),
                   QDateTime::fromMSecsSinceEpoch(layout.toMs, Qt::UTC));
    axis->setFormat(ToQ(layout.format));
    axis->setTickCount(5);
    axis->setTitleText(ToQ(layout.title));
    return axis;
}

// Adds the domain's lines to the chart on both axes; only its first is in the legend.
void AddDomainLines(QChart& chart, const std::vector<QLineSeries*>& lines, QAbstractAxis* x, QAbstractAxis* y) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        chart.addSeries(lines[i]);
        lines[i]->attachAxis(x);
        lines[i]->attachAxis(y);
        if (i > 0)
            for (QLegendMarker* marker : chart.legend()->markers(lines[i]))
                marker->setVisible(false);
    }
}

// Deep enough for the deepest position shown, in steps that keep the labels apart.
void PositionAxis(QValueAxis& axis, int deepest) {
    const int lowest = deepest <= 10 ? 10 : ((deepest + 9) / 10) * 10;
    axis.setTitleText("Position");
    axis.setLabelFormat("%d");
    axis.setReverse(true);
    // A half step clear of the edges, so that points at 1 and at the bottom show whole.
    axis.setRange(0.5, lowest + 0.5);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(lowest <= 10 ? 1 : 0);
    axis.setTickInterval(lowest <= 10 ? 1 : lowest <= 30 ? 5 : 10);
}

} // namespace

QChart* RankPositionChart(const RankFigures& figures, const std::string& phrase, const RankMarket& market) {
    auto* chart = new QChart;
    chart->setTitle(ToQ("Position for \u201c" + phrase + "\u201d in " + market.Text()).toHtmlEscaped());
    QDateTimeAxis* time = TimeAxisOver(figures.runs);
    auto* position = new QValueAxis;
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(position, Qt::AlignLeft);
    int deepest = 1;
    for (std::size_t d = 0; d < figures.domains.size(); ++d) {
        const std::string& domain = figures.domains[d];
        std::vector<QLineSeries*> lines;
        bool broken = true;
        for (const RankRunFigures& run : figures.runs) {
            const RankRow* row = RowOf(run, phrase, market, domain);
            if (!row || !row->position) {
                broken = true;
                continue;
            }
            if (broken) lines.push_back(DomainLine(domain, d));
            broken = false;
            lines.back()->append(static_cast<qreal>(run.startedMs), *row->position);
            deepest = std::max(deepest, *row->position);
        }
        // A domain never found still has its name in the legend.
        if (lines.empty()) lines.push_back(DomainLine(domain, d));
        AddDomainLines(*chart, lines, time, position);
    }
    PositionAxis(*position, deepest);
    return chart;
}

QChart* RankShareChart(const RankFigures& figures, RankShare share, const std::string& title) {
    auto* chart = new QChart;
    chart->setTitle(ToQ(title).toHtmlEscaped());
    QDateTimeAxis* time = TimeAxisOver(figures.runs);
    auto* percent = new QValueAxis;
    percent->setTitleText(share == RankShare::Visibility ? "Visibility (%)" : "Share of voice (%)");
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    double highest = 0;
    for (std::size_t d = 0; d < figures.domains.size(); ++d) {
        QLineSeries* line = DomainLine(figures.domains[d], d);
        for (const RankRunFigures& run : figures.runs) {
            if (d >= run.summaries.size()) continue;
            const DomainSummary& summary = run.summaries[d];
            // The figures as the summary gives them, with one decimal.
            const double value =
                QString::fromStdString(share == RankShare::Visibility ? summary.visibility : summary.shareOfVoice)
                    .toDouble();
            line->append(static_cast<qreal>(run.startedMs), value);
            highest = std::max(highest, value);
        }
        AddDomainLines(*chart, {line}, time, percent);
    }
    percent->setLabelFormat("%.0f");
    percent->setRange(0, std::max(10.0, highest));
    percent->applyNiceNumbers();
    return chart;
}

} // namespace veltrane
