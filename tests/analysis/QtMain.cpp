// Main for the window tests: the program's own application object, headless unless the
// caller chose a display, with the browser switches a root test run needs.

#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    testing::InitGoogleTest(&argc, argv);
    VeltraneApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
