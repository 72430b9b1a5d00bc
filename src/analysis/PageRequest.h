#pragma once

// The page request slots through which the analysis worker has the hidden browser load a
// search page, and the main window's timer step that serves them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The empty text means "none" in every slot.
struct PageRequest {
    std::string pendingURL;     // address the browser is to load
    std::string capturedHTML;   // the loaded page text; empty until served
    std::string expectedMarker; // text a loaded page must hold to count as complete
};

// What the timer step needs of the hidden browser window.
class PageBrowser {
public:
    virtual ~PageBrowser() = default;
    virtual void ShowOffscreen() = 0;
    // Returns when the page is complete or after timeoutMs; handles events meanwhile, so
    // timer ticks and the worker's posts and polls may run inside it.
    virtual void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) = 0;
    virtual bool HasHtmlDocument() const = 0;
    virtual std::string PageText() const = 0;
};

inline constexpr std::uint32_t kNavigationTimeoutMs = 25000;
inline constexpr std::int64_t kDocumentWaitLimitMs = 30000;

// One timer tick's worth of serving: navigate to a pending address, or check the page a
// previous tick loaded. Owns the re-entrancy guard and the time the last wait ended.
class PageRequestServer final {
public:
    using Clock = std::function<std::int64_t()>; // milliseconds, monotonic

    explicit PageRequestServer(Clock clock = SteadyMilliseconds) : clock_(std::move(clock)) {}

    void Tick(PageRequest& slots, PageBrowser& browser);

    bool InNavigationWait() const { return inNavigationWait_; }
    static std::int64_t SteadyMilliseconds();

private:
    Clock clock_;
    bool inNavigationWait_ = false;
    std::int64_t lastWaitEnd_ = 0;
};
