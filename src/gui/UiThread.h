#pragma once

// Synchronous hand-off from a worker thread: runs fn in the thread of `context` (the UI
// thread) and waits until it has run. Never call it from the UI thread itself.
//
// The ordering is on atomics and a standard mutex that ThreadSanitizer can see, not on the
// locks inside Qt's event queue: the worker's writes before the hand-off (the step itself
// lives on its stack) come before the step runs, the step's writes come before the worker
// goes on, and nothing reads the worker's stack once it has. The posted call owns the
// completion, so a call that Qt drops unrun (its context went away) still releases the worker.

#include <QMetaObject>
#include <QObject>

#include <atomic>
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

// Counts hand-offs; the posted call's first read pairs with the worker's count before posting.
inline std::atomic<unsigned long>& HandOffs() {
    static std::atomic<unsigned long> count{0};
    return count;
}

} // namespace ui_thread_detail

template <typename Fn>
void RunInUiThread(QObject* context, Fn&& fn) {
    using namespace ui_thread_detail;
    auto completion = std::make_shared<Completion>();
    auto mark = std::make_shared<CompletionMark>(completion);
    HandOffs().fetch_add(1, std::memory_order_acq_rel);
    QMetaObject::invokeMethod(
        context,
        [step = &fn, mark]() mutable {
            HandOffs().load(std::memory_order_acquire);
            (*step)();
            mark.reset(); // the worker goes on now
        },
        Qt::QueuedConnection);
    mark.reset();
    std::unique_lock lock(completion->mutex);
    completion->done.wait(lock, [&] { return completion->finished; });
}

} // namespace veltrane
