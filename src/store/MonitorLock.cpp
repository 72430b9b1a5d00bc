#include "store/MonitorLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace veltrane {

std::string MonitorLock::PathFor(const std::string& location) {
    return location + ".monitor.lock";
}

MonitorLock::MonitorLock(const std::string& location) : path_(PathFor(location)) {
    // O_CLOEXEC: the pass's runs must not keep the lock alive after a monitor that died.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    int result = 0;
    do {
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) held_ = false;
}

MonitorLock::~MonitorLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace veltrane
