#pragma once

// Small POSIX file helpers shared by the writers that replace a file through a temporary
// one beside it.

#include <memory>
#include <stdexcept>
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

// Why a safe save failed: the place takes no file (opening), or writing it out failed.
class SafeSaveError final : public std::runtime_error {
public:
    enum class Step { Open, Write };
    SafeSaveError(Step step, int error);
    Step step;
    int error; // the errno value
};

// The one way a file is saved so that a failure never damages the file already there: the
// bytes go to a new file beside the target (a link is followed, so the file it points to is
// replaced), which is flushed to disk and renamed over the target. A file the user may not
// write, or a folder, is refused; a replaced file keeps its permissions and, where allowed,
// its owner. Devices and pipes have nothing to rename over and are written in place.
class SafeSave final {
public:
    // Throws SafeSaveError (Open).
    explicit SafeSave(const std::string& path);
    // Without Commit the target stays as it was and the new file goes.
    ~SafeSave();
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    int Fd() const;
    // Flushes, closes and puts the file in place. Throws SafeSaveError (Write).
    void Commit();

private:
    std::unique_ptr<FileDescriptor> fd_;
    std::string target_;
    std::string tempPath_; // empty when written in place
    bool committed_ = false;
};

} // namespace veltrane
