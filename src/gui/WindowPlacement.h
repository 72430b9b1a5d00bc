#pragma once

class QWidget;

namespace veltrane {

// Centres a window on the screen it is on (the primary one before it is first shown).
void CentreOnScreen(QWidget* window);

} // namespace veltrane
