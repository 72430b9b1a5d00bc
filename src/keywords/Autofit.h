#pragma once

// The URL column gives up the width by which the six columns overflow the grid.

#include <vector>

namespace veltrane {

// Margin the worker leaves for the scroll bar and frame; the window's own autofit leaves 24.
inline constexpr int kWorkerAutofitMargin = 22;
inline constexpr int kWindowAutofitMargin = 24;
inline constexpr int kUrlColumn = 2;
inline constexpr int kMinColumnWidth = 10;

// The URL column's new width: the overflow of the column widths beyond gridWidth - margin,
// rounded down to even, comes off it, but it never gets narrower than 10 px.
int AutofitUrlColumnWidth(const std::vector<int>& columnWidths, int gridWidth, int margin);

} // namespace veltrane
