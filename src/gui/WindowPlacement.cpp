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

void PlaceBeside(QWidget* window, const QWidget* anchor) {
    if (!anchor) return;
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect beside = anchor->frameGeometry();
    // Before it is first shown a window's frame is its client area; the title bar and
    // borders add a few pixels, which the gap leaves room for.
    constexpr int kGap = 8;
    const QSize size = window->frameGeometry().size();
    int left = beside.right() + kGap;
    if (left + size.width() > room.right()) {
        left = beside.left() - kGap - size.width();
        if (left < room.left()) left = std::max(room.left(), room.right() - size.width());
    }
    const int top = std::clamp(beside.top(), room.top(), std::max(room.top(), room.bottom() - size.height()));
    window->move(left, top);
}

} // namespace veltrane
