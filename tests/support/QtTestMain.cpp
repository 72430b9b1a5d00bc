// The one main of every widget and browser test program: the program's own application
// object, headless unless the caller chose a display, with the browser switches a test run
// as root needs.

#include "gui/Application.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-background-networking", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    testing::InitGoogleTest(&argc, argv);
    veltrane::VeltraneApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
