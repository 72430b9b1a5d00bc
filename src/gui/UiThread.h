#pragma once

// Synchronous hand-off from a worker thread: runs fn in the thread of `context` (the UI
// thread) and waits until it has run. Never call it from the UI thread itself.

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace veltrane {

template <typename Fn>
void RunInUiThread(QObject* context, Fn&& fn) {
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}

} // namespace veltrane
