#pragma once

// The History window's charts over time, drawn from the series the store gives.

#include "store/HistorySeries.h"
#include "store/LinkProfile.h"

#include <string>

class QChart;

namespace veltrane {

// A site's OK and lost links per complete run.
QChart* LinkCountChart(const LinkCountSeries& series);
// Link velocity: bars of the links new and lost against the run before, lines of the OK links
// and (on an axis of their own) the referring domains, one category per complete run.
QChart* LinkVelocityChart(const VelocitySeries& series);
// The position of urlOrDomain per run, position 1 at the top.
QChart* PositionChart(const PositionSeries& series, const std::string& urlOrDomain);

} // namespace veltrane
