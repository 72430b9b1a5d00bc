#include "gui/ChartDrawing.h"

#include "gui/UiText.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLogValueAxis>
#include <QLocale>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace veltrane {

namespace {

constexpr int kSliceLabelChars = 32;
const QColor kColours[] = {QColor(0x44, 0x72, 0xc4), QColor(0xed, 0x7d, 0x31), QColor(0x70, 0xad, 0x47),
                           QColor(0xff, 0xc0, 0x00), QColor(0x5b, 0x9b, 0xd5), QColor(0xa5, 0xa5, 0xa5)};

QColor Colour(std::size_t index) {
    return kColours[index % (sizeof kColours / sizeof *kColours)];
}

// The charts lay their titles and labels out as rich text; the names come from pages and
// service answers, so each is escaped and shows as it stands.
QString ChartText(const QString& text) {
    return text.toHtmlEscaped();
}

QString ChartText(const std::string& text) {
    return ChartText(ToQ(text));
}

QString SliceLabel(const ChartSlice& slice) {
    QString text = ToQ(slice.label).simplified();
    if (text.size() > kSliceLabelChars) text = text.left(kSliceLabelChars - 1) + QChar(0x2026);
    return QStringLiteral("%1  %2%").arg(ChartText(text)).arg(slice.percent, 0, 'f', 1);
}

// A category axis drops a name it holds already, and an empty one; so names that repeat
// (a phrase run twice) get a number and an empty name gets a word.
QStringList UniqueCategories(const std::vector<std::string>& names) {
    QStringList categories;
    for (const auto& name : names) {
        QString base = ToQ(name).simplified();
        if (base.isEmpty()) base = QStringLiteral("(none)");
        QString category = base;
        for (int n = 2; categories.contains(category); ++n)
            category = QStringLiteral("%1 (%2)").arg(base).arg(n);
        categories.push_back(category);
    }
    for (QString& category : categories)
        category = ChartText(category);
    return categories;
}

QValueAxis* ValueAxis(const std::string& title, double highest) {
    auto* axis = new QValueAxis;
    axis->setTitleText(ChartText(title));
    axis->setRange(0, std::max(highest, 1.0));
    axis->applyNiceNumbers();
    // Whole numbers only: a small range gets a tick per unit, never "0 0 0 1 1 1".
    if (axis->max() < axis->tickCount() - 1) axis->setTickCount(static_cast<int>(axis->max()) + 1);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

// The floor of a logarithmic axis: half of 1, so a count of 1 still shows a bar. The axis
// has no place for 0 (Qt warns of each), so a 0 stands at the floor: no bar.
constexpr double kLogFloor = 0.5;

// Powers of ten from 1 up to the first one above highest, each labelled once.
QLogValueAxis* LogAxis(const std::string& title, double highest) {
    auto* axis = new QLogValueAxis;
    axis->setTitleText(ChartText(title));
    axis->setBase(10);
    double top = 10;
    while (top <= highest)
        top *= 10;
    axis->setRange(kLogFloor, top);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    return axis;
}

void DrawDonut(QChart& chart, const Chart& data) {
    auto* series = new QPieSeries;
    series->setHoleSize(0.45);
    series->setPieSize(0.7);
    std::size_t index = 0;
    for (const auto& slice : data.slices) {
        QPieSlice* piece = series->append(SliceLabel(slice), slice.count);
        piece->setLabelVisible(true);
        piece->setColor(Colour(index++));
    }
    chart.addSeries(series);
    chart.legend()->hide();
    if (data.slices.empty()) chart.setTitle(ChartText(data.title) + QStringLiteral(" (none yet)"));
}

void DrawBars(QChart& chart, const Chart& data) {
    // Side-by-side bars of two series would overlap, so both series carry every set in
    // the same order, the sets of the other axis as zeros with their legend entry hidden:
    // each bar keeps its own slot in the group.
    const bool twoAxes =
        !data.stacked && std::any_of(data.sets.begin(), data.sets.end(), [](const auto& s) { return s.ownAxis; });
    // Stacked bars pile up from 0, which a logarithmic axis does not have.
    const bool logAxis = data.logAxis && !data.stacked;
    const auto leftValue = [logAxis](double value) { return logAxis ? std::max(value, kLogFloor) : value; };
    QAbstractBarSeries* left = data.stacked ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    QBarSeries* right = twoAxes ? new QBarSeries : nullptr;
    std::vector<double> leftTotals(data.categories.size(), 0.0);
    double leftHighest = 0, rightHighest = 0;
    for (std::size_t i = 0; i < data.sets.size(); ++i) {
        const ChartBarSet& set = data.sets[i];
        const bool onRight = twoAxes && set.ownAxis;
        auto* leftSet = new QBarSet(ChartText(set.name));
        auto* rightSet = right ? new QBarSet(ChartText(set.name)) : nullptr;
        for (std::size_t c = 0; c < data.categories.size(); ++c) {
            const double value = c < set.values.size() ? set.values[c] : 0.0;
            leftSet->append(leftValue(onRight ? 0.0 : value));
            if (rightSet) rightSet->append(onRight ? value : 0.0);
            if (onRight) {
                rightHighest = std::max(rightHighest, value);
            } else {
                leftTotals[c] += value;
                leftHighest = std::max(leftHighest, value);
            }
        }
        for (QBarSet* bars : {leftSet, rightSet})
            if (bars) {
                bars->setColor(Colour(i));
                bars->setBorderColor(Colour(i).darker(120));
            }
        left->append(leftSet);
        if (right) right->append(rightSet);
    }
    if (data.stacked && !leftTotals.empty()) leftHighest = *std::max_element(leftTotals.begin(), leftTotals.end());
    if (data.sets.size() == 1) {
        left->setLabelsVisible(true);
        left->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
        left->setLabelsPrecision(12);
        for (QBarSet* bars : left->barSets())
            bars->setLabelColor(Qt::white);
    }

    chart.addSeries(left);
    if (right) chart.addSeries(right);
    auto* categories = new QBarCategoryAxis;
    categories->append(UniqueCategories(data.categories));
    // Cut only where names would really run into each other.
    categories->setTruncateLabels(false);
    chart.addAxis(categories, Qt::AlignBottom);
    QAbstractAxis* values = logAxis ? static_cast<QAbstractAxis*>(LogAxis(data.axisTitle, leftHighest))
                                    : static_cast<QAbstractAxis*>(ValueAxis(data.axisTitle, leftHighest * 1.1));
    chart.addAxis(values, Qt::AlignLeft);
    left->attachAxis(categories);
    left->attachAxis(values);
    if (right) {
        QValueAxis* own = ValueAxis(data.ownAxisTitle, rightHighest * 1.1);
        chart.addAxis(own, Qt::AlignRight);
        right->attachAxis(categories);
        right->attachAxis(own);
    }

    chart.legend()->setVisible(data.sets.size() > 1);
    chart.legend()->setAlignment(Qt::AlignBottom);
    // Markers come in the order of their series' sets.
    const QList<QLegendMarker*> leftMarkers = chart.legend()->markers(left);
    const QList<QLegendMarker*> rightMarkers = right ? chart.legend()->markers(right) : QList<QLegendMarker*>();
    for (std::size_t i = 0; i < data.sets.size(); ++i) {
        const bool onRight = twoAxes && data.sets[i].ownAxis;
        const auto at = static_cast<qsizetype>(i);
        if (at < leftMarkers.size()) leftMarkers[at]->setVisible(!onRight);
        if (at < rightMarkers.size()) rightMarkers[at]->setVisible(onRight);
    }
}

// One set of bars lying along a value axis at the bottom; a horizontal series draws its first
// category lowest, so the categories go in from the last, putting the first on top.
void DrawHorizontalBars(QChart& chart, const Chart& data) {
    auto* series = new QHorizontalBarSeries;
    auto* bars = new QBarSet(ChartText(data.sets.empty() ? std::string() : data.sets.front().name));
    std::vector<std::string> names(data.categories.rbegin(), data.categories.rend());
    double highest = 0;
    for (std::size_t c = data.categories.size(); c-- > 0;) {
        const double value = data.sets.empty() || c >= data.sets.front().values.size() ? 0.0 : data.sets.front().values[c];
        bars->append(value);
        highest = std::max(highest, value);
    }
    bars->setColor(Colour(0));
    bars->setBorderColor(Colour(0).darker(120));
    bars->setLabelColor(Qt::white);
    series->append(bars);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    series->setLabelsPrecision(12);
    chart.addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(UniqueCategories(names));
    chart.addAxis(categories, Qt::AlignLeft);
    QValueAxis* values = ValueAxis(data.axisTitle, highest * 1.1);
    chart.addAxis(values, Qt::AlignBottom);
    series->attachAxis(categories);
    series->attachAxis(values);
    chart.legend()->hide();
    if (data.categories.empty()) chart.setTitle(ChartText(data.title) + QStringLiteral(" (none yet)"));
}

} // namespace

void DrawChart(QChart& chart, const Chart& data) {
    chart.removeAllSeries();
    for (QAbstractAxis* axis : chart.axes()) {
        chart.removeAxis(axis);
        delete axis;
    }
    chart.setAnimationOptions(QChart::NoAnimation);
    // Counts of millions read better grouped: 4,738,310.
    chart.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    chart.setLocalizeNumbers(true);
    chart.setTitle(ChartText(data.title));
    QFont titleFont = chart.titleFont();
    titleFont.setBold(true);
    chart.setTitleFont(titleFont);
    if (data.kind == Chart::Kind::Donut)
        DrawDonut(chart, data);
    else if (data.horizontal && !data.stacked && data.sets.size() <= 1)
        DrawHorizontalBars(chart, data);
    else
        DrawBars(chart, data);
}

} // namespace veltrane
