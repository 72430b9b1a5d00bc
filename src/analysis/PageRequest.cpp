#include "analysis/PageRequest.h"

std::int64_t PageRequestServer::SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void PageRequestServer::Tick(PageRequest& slots, PageBrowser& browser) {
    // A tick that fires inside an earlier tick's navigation wait must not start another.
    if (inNavigationWait_) return;

    if (!slots.pendingURL.empty()) {
        browser.ShowOffscreen();
        // Taken out before the wait, so that a request posted during it is served next,
        // not answered with this page.
        const std::string url = std::move(slots.pendingURL);
        slots.pendingURL.clear();
        inNavigationWait_ = true;
        try {
            browser.NavigateAndWait(url, kNavigationTimeoutMs);
        } catch (...) {
            inNavigationWait_ = false;
            lastWaitEnd_ = clock_();
            throw;
        }
        inNavigationWait_ = false;
        lastWaitEnd_ = clock_();
        return; // the page is looked at on a later tick
    }

    if (slots.expectedMarker.empty()) return;

    if (browser.HasHtmlDocument()) {
        std::string text = browser.PageText();
        if (text.find(slots.expectedMarker) != std::string::npos) {
            slots.capturedHTML = std::move(text);
            slots.expectedMarker.clear();
        } else {
            slots = {};
        }
    } else if (clock_() - lastWaitEnd_ >= kDocumentWaitLimitMs) {
        slots = {};
    }
}
