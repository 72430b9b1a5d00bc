#pragma once

// Openers of one SQLite history take turns, through an flock on NAME.lock beside it, while
// they look at the file and, when it is new, make it a history (write-ahead log, application
// id). Without the turn, two first runs meet half-way: one fails to switch the log, or reads
// the id before the other sets it and the tables after it made them, and takes the file for
// another program's database. SQLite's own locks are POSIX locks on the database file, which
// any close() of a descriptor of that file drops, so the turn is kept on a file of its own.

#include <string>

namespace veltrane {

class HistoryOpenLock final {
public:
    // Waits up to waitMs for the turn, then throws HistoryError. Where the lock file can be
    // neither made nor opened (a folder the user may not write), this opener cannot make the
    // store either, and goes on without a turn.
    HistoryOpenLock(const std::string& location, int waitMs);
    ~HistoryOpenLock();
    HistoryOpenLock(const HistoryOpenLock&) = delete;
    HistoryOpenLock& operator=(const HistoryOpenLock&) = delete;

    static std::string PathFor(const std::string& location);

private:
    int fd_ = -1;
};

} // namespace veltrane
