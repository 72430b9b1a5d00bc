/*
 * Loads one page synchronously by running a local event loop in which a timer drives a
 * PageRequestServer. Each timeout checks for a stop or the time limit, then gives the server one
 * tick; the loop ends when a page arrives or the request is over.
 */
#include "cli/BrowserPage.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace veltrane {

namespace {
constexpr int kCheckIntervalMs = 20;
}

std::string LoadPageInBrowser(PageBrowser& browser, const PageRequestTimings& timings, const std::string& url,
                              const std::string& marker, std::uint32_t limitMs, const std::atomic<bool>& stop) {
    PageRequestServer server(timings);
    PageRequest request{url, "", marker};
    std::string page;
    QEventLoop loop;
    QTimer timer;
    QElapsedTimer clock;
    clock.start();
    bool over = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        // A timeout during a navigation wait does nothing, so a stop or a passed limit takes
        // effect only after that wait.
        if (over || server.InNavigationWait()) return;
        // With a limit of 5000, 5000 ms is still in time and 5001 is late.
        const bool late = limitMs > 0 && clock.elapsed() > static_cast<qint64>(limitMs);
        if (stop.load() || late) {
            over = true;
            loop.quit();
            return;
        }
        const PageRequestTick tick = server.Tick(request, browser);
        // The text is moved out at once, and having any text ends the loop whatever the tick
        // reported.
        if (!request.capturedHTML.empty()) page = std::move(request.capturedHTML);
        if (tick == PageRequestTick::Captured || tick == PageRequestTick::Dropped || !page.empty() ||
            !request.Active()) {
            over = true;
            loop.quit();
        }
    });
    timer.start(kCheckIntervalMs);
    loop.exec();
    timer.stop();
    return page;
}

} // namespace veltrane
