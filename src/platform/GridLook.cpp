/*
 * Gives the grid cells their font: regular Tahoma at 8 points.
 */
#include "platform/GridLook.h"

#include "platform/FormLayout.h"

namespace GridLook {

QFont CellFont() { return WindowsFont(QStringLiteral("Tahoma"), 8); }

} // namespace GridLook
