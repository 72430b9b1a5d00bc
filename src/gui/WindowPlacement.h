#pragma once

#include <QRect>

class QWidget;

namespace veltrane {

// Centres a window on the screen it is on (the primary one before it is first shown).
void CentreOnScreen(QWidget* window);

// Moves window next to anchor: to its right where the screen has room, else to its left,
// else as far right as the screen allows; top edges level, kept on the screen. A window
// larger than the screen is made smaller. Its title bar and borders count: before a window
// is first shown they are taken to be the anchor's.
void PlaceBeside(QWidget* window, const QWidget* anchor);

// Centres window on anchor's screen, made smaller where the screen is smaller than it with
// its borders (taken to be the anchor's before it is first shown).
void CentreOnScreenOf(QWidget* window, const QWidget* anchor);

// The frame (borders included) of a window of frameSize placed so beside anchorFrame
// within room.
QRect FrameBeside(const QRect& room, const QRect& anchorFrame, QSize frameSize);

} // namespace veltrane
