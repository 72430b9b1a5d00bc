// Windows placed beside their owner, or centred, stay on the screen, borders and all: a 1280-pixel
// screen takes the charts window beside either main window.

#include "gui/ChartsWindow.h"
#include "gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace veltrane {

namespace {

// The frame goes 8 pixels to the right of its anchor, else to the left, else against the right
// edge, and moves up when its bottom would pass the screen's. In the first case 129 + 1022 + 8 =
// 1159 leaves too little room for 762 pixels, as do the 129 on the left, so x is 1280 - 762 = 518.
TEST(WindowFitTest, AFrameBesideItsAnchorStaysWithinTheScreen) {
    const QRect room(0, 0, 1280, 800);
    const QSize charts(762, 562); // the charts window with its borders
    const struct {
        const char* name;
        QRect anchor;
        QSize frame;
        QRect expected;
    } cases[] = {
        {"the keyword window, centred", {129, 89, 1022, 644}, charts, {518, 89, 762, 562}},
        {"the deep link window", {153, 121, 977, 619}, charts, {518, 121, 762, 562}},
        {"room on the right", {0, 0, 400, 300}, charts, {408, 0, 762, 562}},
        {"room on the left", {800, 100, 480, 300}, charts, {30, 100, 762, 562}},
        {"low on the screen", {100, 500, 300, 200}, charts, {408, 238, 762, 562}},
        {"larger than the screen", {0, 0, 400, 300}, {1400, 900}, {0, 0, 1280, 800}},
    };
    for (const auto& c : cases) {
        const QRect frame = FrameBeside(room, c.anchor, c.frame);
        EXPECT_EQ(frame, c.expected) << c.name;
        EXPECT_TRUE(room.contains(frame)) << c.name;
    }
}

TEST(WindowFitTest, TheChartsWindowIsMadeToFitTheScreen) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    ChartsWindow charts(&owner);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A window whose contents ask for more than this could not be shrunk to fit a 1280-pixel
    // screen.
    EXPECT_LE(charts.minimumSizeHint().width(), 1280);
    // Larger than the screen both ways, so moving the window is not enough and OpenBeside has to
    // shrink it.
    charts.resize(screen.size() + QSize(300, 300));
    charts.OpenBeside(&owner);
    EXPECT_TRUE(screen.contains(charts.frameGeometry())) << charts.frameGeometry().width() << " px wide";
}

TEST(WindowFitTest, AWindowCentredOnTheScreenIsMadeToFitIt) {
    QWidget owner;
    owner.show();
    QWidget window(&owner, Qt::Window);
    // Qt knows the borders once a window has been shown; before that frameGeometry() is the bare
    // geometry.
    window.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QSize size : {QSize(300, 200), screen.size() + QSize(500, 40)}) {
        window.resize(size);
        CentreOnScreenOf(&window, &owner);
        EXPECT_TRUE(screen.contains(window.frameGeometry())) << size.width() << "x" << size.height();
        EXPECT_EQ(window.frameGeometry().center(), screen.center());
    }
    // The last size was too large in both directions, so the frame now fills the screen exactly.
    EXPECT_EQ(window.frameGeometry().size(), screen.size());
}

} // namespace

} // namespace veltrane
