#pragma once

class QWidget;

namespace veltrane {

// Centres a window on the screen it is on (the primary one before it is first shown).
void CentreOnScreen(QWidget* window);

// Moves window next to anchor: to its right where the screen has room, else to its left,
// else as far right as the screen allows; top edges level, kept on the screen.
void PlaceBeside(QWidget* window, const QWidget* anchor);

} // namespace veltrane
