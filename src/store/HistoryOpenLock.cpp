#include "store/HistoryOpenLock.h"

#include "store/HistoryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace veltrane {

std::string HistoryOpenLock::PathFor(const std::string& location) {
    return location + ".lock";
}

HistoryOpenLock::HistoryOpenLock(const std::string& location, int waitMs) {
    const std::string path = PathFor(location);
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock needs no write access: another user's lock file is shared through a read-only descriptor.
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const int error = errno;
            ::close(fd_);
            fd_ = -1;
            if (error != EWOULDBLOCK) return; // a file system without flock: no turn to take
            throw HistoryError("history " + location + ": another program has held " + path + " for " +
                               std::to_string(waitMs / 1000) + " s while opening it; nothing was written");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

HistoryOpenLock::~HistoryOpenLock() {
    if (fd_ >= 0) ::close(fd_); // closing the descriptor ends the turn
}

} // namespace veltrane
