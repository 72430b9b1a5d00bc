#pragma once

// Small POSIX file helpers shared by the writers that replace a file through a temporary
// one beside it.

#include <string>

namespace veltrane {

// An open descriptor that is closed on every way out.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    // Closes now and reports the result: some file systems report a failed write only here.
    int Close();

private:
    int fd_;
};

// 12 unpredictable characters from [a-z0-9], for temporary file names.
std::string RandomFileSuffix();

} // namespace veltrane
