#pragma once

// Check List: the link-check engine over the rows of the deep link table, on one thread of
// its own, handing typed rows to the window in batches, at most every 100 ms, in list
// order. It never touches a widget.

#include "core/CheckedLink.h"
#include "deeplink/LinkCheckEngine.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrane {

class LinkListCheck final {
public:
    // Rows [firstIndex, firstIndex + rows.size()) of the list, and how far the run has got.
    using BatchHandler =
        std::function<void(std::size_t firstIndex, std::vector<CheckedLink>& rows, std::size_t done, std::size_t total)>;
    using EndHandler = std::function<void()>;

    // Starts checking urls at once. The handlers are called in uiContext's thread, the batches
    // before the end; uiContext must outlive this object.
    LinkListCheck(QObject* uiContext, LinkCheckSettings settings, LinkCheckEngine::Fetcher fetch,
                  PageRankFetcher pageRank, std::vector<std::string> urls, BatchHandler onBatch, EndHandler onEnd);
    // Ends the transfers in flight and waits for the thread; handlers not yet delivered are
    // dropped.
    ~LinkListCheck();
    LinkListCheck(const LinkListCheck&) = delete;
    LinkListCheck& operator=(const LinkListCheck&) = delete;

    // No new download starts; the rows not yet checked come out unchecked.
    void Stop() { stop_.store(true); }

private:
    void Run();
    void Take(CheckedLink&& row);
    // Hands the rows gathered so far to the window, unless the last batch is too recent.
    void Deliver(bool force);

    QObject* const uiContext_;
    LinkCheckEngine engine_;
    const std::vector<std::string> urls_;
    const BatchHandler onBatch_;
    const EndHandler onEnd_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cancel_{false};
    // Touched by the engine's calling thread only.
    std::vector<CheckedLink> pending_;
    std::size_t pendingFirst_ = 0;
    std::size_t written_ = 0;
    std::chrono::steady_clock::time_point lastDelivery_{};
    // Whether the window has taken the end yet: every handler call checks it.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

} // namespace veltrane
