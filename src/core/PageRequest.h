#pragma once

// The page request slots through which a window has the hidden browser load a page, and
// the timer step that serves them. The keyword analysis and the deep link window share the
// server, each with its own timings.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace veltrane {

// The empty text means "none" in every slot.
struct PageRequest {
    std::string pendingURL;     // address the browser is to load
    std::string capturedHTML;   // the loaded page text; empty until served
    std::string expectedMarker; // text a loaded page must hold to count as complete

    // Any slot set: a request is on its way or its page waits to be taken.
    bool Active() const { return !pendingURL.empty() || !capturedHTML.empty() || !expectedMarker.empty(); }
};

// What the timer step needs of the hidden browser window.
class PageBrowser {
public:
    virtual ~PageBrowser() = default;
    virtual void ShowOffscreen() = 0;
    // Returns when the page is complete or after timeoutMs (0: at once, loading goes on);
    // handles events meanwhile, so timer ticks and a worker's posts and polls may run
    // inside it.
    virtual void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) = 0;
    virtual bool HasHtmlDocument() const = 0;
    virtual std::string PageText() const = 0;
};

struct PageRequestTimings {
    // How long a tick waits for the navigation it starts (0: not at all).
    std::uint32_t navigationWaitMs = 0;
    // A request whose page has not shown its marker this long after the navigation (or
    // its wait) ended is dropped.
    std::int64_t documentWaitLimitMs = 0;
    // A loaded page without the marker drops the request at once rather than waiting out
    // the limit (pages the scripts may still change keep their chance otherwise).
    bool dropPageWithoutMarker = false;
};

// What a tick did with the slots.
enum class PageRequestTick { Idle, Navigated, Captured, Dropped };

// One timer tick's worth of serving: navigate to a pending address, or check the page a
// previous tick loaded. Owns the re-entrancy guard and the time the last navigation ended.
class PageRequestServer final {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds, monotonic

    explicit PageRequestServer(PageRequestTimings timings, Clock clock = SteadyMilliseconds)
        : timings_(timings), clock_(std::move(clock)) {}

    PageRequestTick Tick(PageRequest& slots, PageBrowser& browser);

    bool InNavigationWait() const { return inNavigationWait_; }
    static std::int64_t SteadyMilliseconds();

private:
    PageRequestTimings timings_;
    Clock clock_;
    bool inNavigationWait_ = false;
    std::int64_t lastWaitEnd_ = 0;
};

} // namespace veltrane
