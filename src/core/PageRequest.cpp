#include "core/PageRequest.h"

namespace veltrane {

std::int64_t PageRequestServer::SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PageRequestTick PageRequestServer::Tick(PageRequest& slots, PageBrowser& browser) {
    // A tick that fires inside an earlier tick's navigation wait must not start another.
    if (inNavigationWait_) return PageRequestTick::Idle;

    if (!slots.pendingURL.empty()) {
        browser.ShowOffscreen();
        // Taken out before the wait, so that a request posted during it is served next,
        // not answered with this page.
        const std::string url = std::move(slots.pendingURL);
        slots.pendingURL.clear();
        inNavigationWait_ = true;
        try {
            browser.NavigateAndWait(url, timings_.navigationWaitMs);
        } catch (...) {
            inNavigationWait_ = false;
            lastWaitEnd_ = clock_();
            throw;
        }
        inNavigationWait_ = false;
        lastWaitEnd_ = clock_();
        return PageRequestTick::Navigated; // the page is looked at on a later tick
    }

    if (slots.expectedMarker.empty()) return PageRequestTick::Idle;

    if (browser.HasHtmlDocument()) {
        std::string text = browser.PageText();
        if (text.find(slots.expectedMarker) != std::string::npos) {
            slots.capturedHTML = std::move(text);
            slots.expectedMarker.clear();
            return PageRequestTick::Captured;
        }
        if (timings_.dropPageWithoutMarker) {
            slots = {};
            return PageRequestTick::Dropped;
        }
    }
    if (clock_() - lastWaitEnd_ >= timings_.documentWaitLimitMs) {
        slots = {};
        return PageRequestTick::Dropped;
    }
    return PageRequestTick::Idle;
}

} // namespace veltrane
