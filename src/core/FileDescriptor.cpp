/*
 * Saves a file so that readers see either the old contents or the complete new ones. The SafeSave
 * constructor resolves the target and opens a randomly named temporary file beside it, the caller
 * writes through Fd(), and Commit() syncs, closes and renames it over the target. Destruction
 * without a successful Commit() deletes the temporary file. An existing target that is not a
 * regular file, such as a pipe or device, is written directly, and an empty tempPath_ marks that
 * mode.
 */
#include "core/FileDescriptor.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

namespace veltrane {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// fd_ is cleared before closing, so the destructor cannot close the same number again even when
// close reports an error.
int FileDescriptor::Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
}

std::string RandomFileSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 12> bytes{};
    // A failed or short read falls back to random_device for all twelve bytes.
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string out;
    for (const unsigned char b : bytes) out += kChars[b % (sizeof(kChars) - 1)];
    return out;
}

namespace {

// "/a/b.csv" gives "/a", "/b.csv" gives "/", and a bare "b.csv" gives ".".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link is followed, so saving onto it replaces the file it points to, as writing through
// it would.
std::string ResolveLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

void SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) ::fsync(fd.Get());
}

} // namespace

SafeSaveError::SafeSaveError(Step s, int e)
    : std::runtime_error(std::system_category().message(e)), step(s), error(e) {}

SafeSave::SafeSave(const std::string& path) {
    const auto fail = [](int error) { throw SafeSaveError(SafeSaveError::Step::Open, error); };
    if (path.empty() || path.back() == '/') fail(EISDIR);
    target_ = ResolveLink(path);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) fail(EISDIR);
    // A file the user may not write is not replaced behind its back.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
    // Renaming over a device or pipe would replace the node itself, so it is opened in place.
    if (exists && !S_ISREG(old.st_mode)) {
        fd_ = std::make_unique<FileDescriptor>(::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (fd_->Get() < 0) fail(errno);
        return;
    }
    const std::size_t slash = target_.rfind('/');
    // Cutting the base to 200 bytes keeps the decorated name at 218, within the usual 255-byte
    // limit.
    const std::string base = target_.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 200);
    const std::string folder = DirectoryOf(target_);
    int error = EEXIST;
    // O_EXCL refuses a name already taken; only that error draws a new suffix, any other ends the
    // loop.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        std::string candidate = folder + "/." + base + "." + RandomFileSuffix() + ".tmp";
        // Mode 0666 lets the umask decide, as for any new file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        if (fd < 0) continue;
        fd_ = std::make_unique<FileDescriptor>(fd);
        tempPath_ = std::move(candidate);
        break;
    }
    if (!fd_) fail(error);
    if (exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        ::fchmod(fd_->Get(), old.st_mode & 0777);
        if (::fchown(fd_->Get(), old.st_uid, old.st_gid) != 0) {
            // Only the owner's own groups or root may hand a file on; the save goes on.
        }
    }
}

SafeSave::~SafeSave() {
    if (committed_ || tempPath_.empty()) return;
    // Closes the descriptor before the name is removed.
    fd_.reset();
    ::unlink(tempPath_.c_str());
}

int SafeSave::Fd() const {
    return fd_->Get();
}

void SafeSave::Commit() {
    const auto fail = [](int error) { throw SafeSaveError(SafeSaveError::Step::Write, error); };
    if (tempPath_.empty()) {
        if (fd_->Close() != 0) fail(errno);
        committed_ = true;
        return;
    }
    // Data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents. EINVAL means the descriptor does not support syncing.
    if (::fsync(fd_->Get()) != 0 && errno != EINVAL) fail(errno);
    if (fd_->Close() != 0) fail(errno);
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) fail(errno);
    committed_ = true;
    // Makes the rename itself durable; failure here goes unreported because the new file is
    // already in place.
    SyncFolder(DirectoryOf(target_));
}

} // namespace veltrane
