#pragma once

// Lets every sleeping handler end early when the server stops, so a stop never waits for
// a stall to run out.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace veltrane::standin {

class ShutdownSignal final {
public:
    // Waits up to the given time; false when the server began to stop first.
    bool WaitFor(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        return !stopped_.wait_for(lock, duration, [this] { return stopping_; });
    }
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }
    void Request() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
};

} // namespace veltrane::standin
