#pragma once

// The figures of rank runs over time, worked out by the same functions as the rank command's
// rows and summary.

#include "core/RankFigures.h"

namespace veltrane {

// runs: complete rank runs, oldest first.
RankFigures RankFiguresOverRuns(const std::vector<RankRunSerps>& runs);

} // namespace veltrane
