/*
 * Places windows in the usable area of a screen, centred there or next to another window's frame.
 * Sizes and positions are worked out for the frame, borders included, because move() sets the
 * frame's corner while size() and resize() mean the area inside it. The functions taking an anchor
 * add the borders before they compare with the screen and take them off again before they resize.
 */
#include "gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace veltrane {

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QRect FrameBeside(const QRect& room, const QRect& anchorFrame, QSize frameSize) {
    const QSize size = frameSize.boundedTo(room.size());
    constexpr int kGap = 8;
    // right() is the last pixel inside, hence the + 1. An anchor from 1000 to 1799 in a room 1920
    // wide puts a 600 wide frame at 1808; 2408 is past 1920, so it goes left, to 1000 - 8 - 600 =
    // 392.
    int left = anchorFrame.right() + 1 + kGap;
    if (left + size.width() > room.right() + 1) {
        left = anchorFrame.left() - kGap - size.width();
        if (left < room.left()) left = std::max(room.left(), room.right() + 1 - size.width());
    }
    // The inner max keeps clamp's upper bound from falling below its lower one, which clamp
    // requires.
    const int top =
        std::clamp(anchorFrame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height()));
    return {QPoint(left, top), size};
}

namespace {

// The title bar and borders: the window's own once shown, else the anchor's.
QMargins BordersOf(const QWidget* window, const QWidget* anchor) {
    // A window not yet shown has no frame to measure, and its margins would come out as 0.
    const QWidget* framed = window->isVisible() ? window : anchor;
    return {framed->geometry().left() - framed->frameGeometry().left(),
            framed->geometry().top() - framed->frameGeometry().top(),
            framed->frameGeometry().right() - framed->geometry().right(),
            framed->frameGeometry().bottom() - framed->geometry().bottom()};
}

QScreen* ScreenOf(const QWidget* anchor) {
    return anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
}

} // namespace

void CentreOnScreenOf(QWidget* window, const QWidget* anchor) {
    QScreen* screen = anchor ? ScreenOf(anchor) : nullptr;
    if (!screen) return;
    const QMargins borders = BordersOf(window, anchor);
    const QRect room = screen->availableGeometry();
    const QSize frameSize = window->size().grownBy(borders).boundedTo(room.size());
    if (frameSize != window->size().grownBy(borders)) window->resize(frameSize.shrunkBy(borders));
    QRect frame(QPoint(0, 0), frameSize);
    frame.moveCenter(room.center());
    window->move(frame.topLeft());
}

void PlaceBeside(QWidget* window, const QWidget* anchor) {
    if (!anchor) return;
    QScreen* screen = ScreenOf(anchor);
    if (!screen) return;
    const QMargins borders = BordersOf(window, anchor);
    const QSize client = window->size();
    const QSize frameSize = client.grownBy(borders);
    const QRect frame = FrameBeside(screen->availableGeometry(), anchor->frameGeometry(), frameSize);
    if (frame.size() != frameSize) window->resize(frame.size().shrunkBy(borders));
    window->move(frame.topLeft());
}

} // namespace veltrane
