#pragma once

// The fixed look of every results grid.

#include <QColor>
#include <QFont>

namespace veltrane {

namespace GridLook {

inline constexpr int kRowHeight = 18;
inline const QColor kSelection{182, 202, 234};
inline const QColor kSelectionText{Qt::black};
inline const QColor kGridLines{192, 192, 192}; // silver

// Tahoma 8 pt where it is installed, else the closest sans we ship with.
QFont CellFont();

} // namespace GridLook

} // namespace veltrane
