// Widget tests run headless unless a display is asked for explicitly.

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Used only when built with ThreadSanitizer. Qt and cpp-httplib come from the system, not
// built with it, so it cannot see the locks inside them: the hand-off's semaphore (the
// functor that RunInUiThread passes to Qt is made in the worker, run in this thread and
// freed in the worker once the semaphore lets it go), QThread's wait condition, the browser's
// own threads, the test server's thread pool. Our own shared data is not covered by these entries.
extern "C" const char* __tsan_default_suppressions() {
    return "race:RunInUiThread\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6WebEngineCore.so.6\n"
           "race:libQt6WebEngineCore.so.6\n"
           "race:libevent-2.1.so.7\n"
           "called_from_lib:libcpp-httplib.so.0.11\n";
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
