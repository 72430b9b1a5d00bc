/*
 * Supplies a per-user temporary folder and writes files so that a reader of the final name sees
 * the old content or the complete new one. TempFolderPath creates or reuses the folder and checks
 * it before returning its path. WriteFileReplacing fills a new file in the given folder and
 * renames it into place last. System errors leave both as exceptions built by Fail.
 */
#include "keywords/TempFolder.h"

#include "core/FileDescriptor.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltrane {

namespace {

// The error number is a parameter because cleanup before the call may overwrite errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

} // namespace

std::string TempFolderPath() {
    const std::string base = QDir::tempPath().toStdString();
    if (base.empty()) throw std::runtime_error("The system reports no temporary folder");
    const std::string folder = base + "/veltrane-" + std::to_string(::getuid());

    // An existing entry is no failure yet; whether it is a folder of this user is checked below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot create folder", folder, errno);
    // Opened without following a symlink, and checked through the descriptor, so what is
    // checked is what is used.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.Get() < 0) Fail("Cannot use folder", folder, errno);
    struct stat st {};
    if (::fstat(dir.Get(), &st) != 0) Fail("Cannot use folder", folder, errno);
    if (st.st_uid != ::getuid())
        throw std::runtime_error("The folder " + folder + " belongs to another user and is not used");
    // 077 covers the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0 and is
    // not touched.
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.Get(), 0700) != 0) Fail("Cannot make private folder", folder, errno);
    return folder + "/";
}

void WriteFileReplacing(const std::string& folder, std::string_view name, std::string_view bytes) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) Fail("Cannot open folder", folder, errno);
    // Used in messages only, and relies on folder ending in "/". The file calls work relative to
    // the open descriptor.
    const std::string target = folder + std::string(name);

    std::string temp;
    int fd = -1;
    // O_EXCL refuses a name that exists, in which case another suffix is tried, up to 100 times.
    // Any other error ends the search at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + std::string(name) + "." + RandomFileSuffix();
        fd = ::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) Fail("Cannot create file", target, errno);
    }
    if (fd < 0) Fail("Cannot create file", target, EEXIST);
    FileDescriptor file(fd);

    const auto discard = [&] { ::unlinkat(dir.Get(), temp.c_str(), 0); };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // write may take only part of the bytes, hence the loop. A result of 0 sets no errno, so
        // EIO stands in for it.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            discard();
            Fail("Cannot write file", target, error);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some write errors show up only on close, so it is checked before the old file is replaced.
    if (file.Close() != 0) {
        const int error = errno;
        discard();
        Fail("Cannot write file", target, error);
    }
    // rename replaces the directory entry itself: a symlink there is replaced, not followed.
    if (::renameat(dir.Get(), temp.c_str(), dir.Get(), std::string(name).c_str()) != 0) {
        const int error = errno;
        discard();
        Fail("Cannot replace file", target, error);
    }
}

} // namespace veltrane
