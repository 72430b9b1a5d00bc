// Main for the window tests: the program's own application object, headless unless the
// caller chose a display, with the browser switches a root test run needs.

#include "platform/Application.h"

#include <gtest/gtest.h>

// Read only by ThreadSanitizer builds. Qt and Chromium come from the system, not built with
// it, so it cannot see the locks inside them (the functor a hand-off passes to Qt, its
// semaphore, QThread's wait, Qt's and Chromium's own thread pools). Accesses to our own
// data from two threads are not covered by these entries.
extern "C" const char* __tsan_default_suppressions() {
    return "race:RunInUiThread\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6WebEngineCore.so.6\n";
}

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine frees one of its own objects with a mismatched sized delete
// when a page goes away, and leaves its (and fontconfig's and udev's) caches behind at exit.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}
#endif

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    testing::InitGoogleTest(&argc, argv);
    VeltraneApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
