#pragma once

// Synchronous hand-off from a worker thread: runs fn in the thread of `context` (the UI
// thread) and waits until it has run. Never call it from the UI thread itself.
//
// The wait is on a standard mutex and condition variable rather than Qt's blocking
// connection, whose semaphore ThreadSanitizer cannot see: the step's writes are then ordered
// before the worker goes on, and nothing reads the worker's stack once it has. The posted
// call owns the completion, so a call that Qt drops unrun (its context went away) still
// releases the worker.

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace veltrane {

namespace ui_thread_detail {

struct Completion final {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// Marks the call finished when the posted call is gone, run or not.
struct CompletionMark final {
    std::shared_ptr<Completion> completion;
    explicit CompletionMark(std::shared_ptr<Completion> c) : completion(std::move(c)) {}
    CompletionMark(const CompletionMark&) = delete;
    CompletionMark& operator=(const CompletionMark&) = delete;
    ~CompletionMark() {
        {
            const std::lock_guard lock(completion->mutex);
            completion->finished = true;
        }
        completion->done.notify_all();
    }
};

} // namespace ui_thread_detail

template <typename Fn>
void RunInUiThread(QObject* context, Fn&& fn) {
    using namespace ui_thread_detail;
    auto completion = std::make_shared<Completion>();
    auto mark = std::make_shared<CompletionMark>(completion);
    QMetaObject::invokeMethod(
        context,
        [step = &fn, mark]() mutable {
            (*step)();
            mark.reset(); // the worker goes on now
        },
        Qt::QueuedConnection);
    mark.reset();
    std::unique_lock lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
}

} // namespace veltrane
