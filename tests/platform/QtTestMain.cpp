// Test main for widget and browser tests: the program's own application object, headless
// unless the caller chose a display.

#include "platform/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    VeltraneApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
