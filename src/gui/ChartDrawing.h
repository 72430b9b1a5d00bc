#pragma once

// Turns a chart's plain data into Qt Charts series and axes.

#include "core/ChartModel.h"

class QChart;

namespace veltrane {

// Replaces what chart shows with data: a donut, or bars against a category axis with a
// value axis on the left, linear or logarithmic (and one on the right for sets that have
// their own).
void DrawChart(QChart& chart, const Chart& data);

} // namespace veltrane
