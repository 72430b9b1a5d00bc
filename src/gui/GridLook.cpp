#include "gui/GridLook.h"

#include "gui/FormLayout.h"

namespace veltrane {

namespace GridLook {

QFont CellFont() { return WindowsFont(QStringLiteral("Tahoma"), 8); }

} // namespace GridLook

} // namespace veltrane
