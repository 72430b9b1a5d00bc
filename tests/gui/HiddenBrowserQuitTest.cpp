#include "gui/HiddenBrowserWindow.h"

#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <chrono>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

// The program quits while the browser waits for a page: the wait ends with the event loop,
// not after its time-out, and later waits return at once.
TEST(WebFormQuit, NavigateAndWaitEndsWhenTheApplicationQuits) {
    TestHttpServer server;
    HiddenBrowserWindow form;
    form.ShowOffscreen();
    long long waited = -1, waitedAfterQuit = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(800, qApp, &QCoreApplication::quit);
        const auto start = Clock::now();
        form.NavigateAndWait(server.Url("/stall?ms=30000"), 25000);
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        const auto again = Clock::now();
        form.NavigateAndWait(server.Url("/stall?ms=30000"), 25000);
        waitedAfterQuit = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - again).count();
    });
    QApplication::exec();
    EXPECT_GE(waited, 700);
    EXPECT_LT(waited, 5000);
    EXPECT_GE(waitedAfterQuit, 0);
    EXPECT_LT(waitedAfterQuit, 500);
}

} // namespace

} // namespace veltrane
