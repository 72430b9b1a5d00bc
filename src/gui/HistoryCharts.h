#pragma once

// The History window's charts over time, drawn from the series the store gives.

#include "core/RankFigures.h"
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

// Each charted domain's position for the phrase in the market per run, position 1 at the top.
// A run where the domain is not within the depth breaks its line, so a domain's line is one
// series per stretch of runs where it was found, all of its name and colour, the legend
// naming it once.
QChart* RankPositionChart(const RankFigures& figures, const std::string& phrase, const RankMarket& market);
// Each charted domain's visibility, or share of voice, per run, in per cent.
enum class RankShare { Visibility, ShareOfVoice };
QChart* RankShareChart(const RankFigures& figures, RankShare share, const std::string& title);

} // namespace veltrane
