#pragma once

// One monitor at a time on an SQLite history: an flock on NAME.monitor.lock beside it, held
// for the whole pass. SQLite has no row locks to share the projects out, and one machine's
// monitor runs them all with --parallel anyway. The lock file is apart from NAME.lock, the
// openers' turn, which every run of a pass takes and gives back.

#include <string>

namespace veltrane {

class MonitorLock final {
public:
    // Never waits. Where the lock file can be neither made nor opened the store cannot be
    // written either: the pass goes on and the store says why it fails.
    explicit MonitorLock(const std::string& location);
    ~MonitorLock();
    MonitorLock(const MonitorLock&) = delete;
    MonitorLock& operator=(const MonitorLock&) = delete;

    // False when another monitor holds it.
    bool Held() const { return held_; }
    const std::string& Path() const { return path_; }

    static std::string PathFor(const std::string& location);

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = true;
};

} // namespace veltrane
