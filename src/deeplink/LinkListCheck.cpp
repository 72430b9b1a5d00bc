/*
 * Runs a link check over a fixed list of URLs on a worker thread and passes the results to the
 * thread of a Qt object. The engine pulls URLs from a source and gives back rows, which gather in
 * pending_ until Deliver posts them as one queued call. The end handler is posted last, whether
 * the engine finished, was stopped or threw.
 */
#include "deeplink/LinkListCheck.h"

#include <QMetaObject>

#include <utility>

namespace veltrane {

namespace {

constexpr auto kBatchInterval = std::chrono::milliseconds(100);

} // namespace

// thread_ is the last member, so all that Run uses is built before the thread starts.
LinkListCheck::LinkListCheck(QObject* uiContext, LinkCheckSettings settings, LinkCheckEngine::Fetcher fetch,
                             PageRankFetcher pageRank, std::vector<std::string> urls, BatchHandler onBatch,
                             EndHandler onEnd)
    : uiContext_(uiContext), engine_(std::move(settings), std::move(fetch), std::move(pageRank)),
      urls_(std::move(urls)), onBatch_(std::move(onBatch)), onEnd_(std::move(onEnd)), thread_([this] { Run(); }) {}

LinkListCheck::~LinkListCheck() {
    // Cleared first, so calls still queued do nothing; the join below then keeps the members alive
    // until Run is done.
    alive_->store(false);
    stop_.store(true);
    cancel_.store(true);
    thread_.join();
}

void LinkListCheck::Run() {
    std::size_t next = 0;
    const auto source = [&](std::string& url) {
        if (next >= urls_.size()) return false;
        url = urls_[next++];
        return true;
    };
    try {
        engine_.Run(source, [this](CheckedLink&& row) { Take(std::move(row)); }, stop_, cancel_,
                    [this](std::size_t, std::size_t, bool) { Deliver(false); });
    } catch (...) {
        // The rows written so far stand; the run ends as after a stop.
    }
    Deliver(true);
    QMetaObject::invokeMethod(
        uiContext_,
        [alive = alive_, onEnd = onEnd_] {
            if (alive->load()) onEnd();
        },
        Qt::QueuedConnection);
}

void LinkListCheck::Take(CheckedLink&& row) {
    if (pending_.empty()) pendingFirst_ = written_;
    pending_.push_back(std::move(row));
    ++written_;
    Deliver(false);
}

void LinkListCheck::Deliver(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (pending_.empty() || (!force && now - lastDelivery_ < kBatchInterval)) return;
    lastDelivery_ = now;
    QMetaObject::invokeMethod(
        uiContext_,
        [alive = alive_, onBatch = onBatch_, first = pendingFirst_, rows = std::move(pending_), done = written_,
         total = urls_.size()]() mutable {
            if (alive->load()) onBatch(first, rows, done, total);
        },
        Qt::QueuedConnection);
    // A moved-from vector has no promised contents, and Take relies on empty() to note where a
    // batch begins.
    pending_.clear();
}

} // namespace veltrane
