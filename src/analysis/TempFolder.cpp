/*
 * Keeps a per-user folder under the system's temporary directory and replaces files in it whole,
 * so that a reader finds either the old content or the complete new one. TempFolderPath creates or
 * checks the folder and returns it with a trailing slash, which WriteFileReplacing needs because
 * it joins folder and name directly. Failures are thrown as std::runtime_error.
 */
#include "analysis/TempFolder.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// An open descriptor that is closed on every way out.
class Fd final {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Leaves -1 behind, so the destructor closes nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Gives the name a leading dot and twelve random characters. A clash is unlikely but possible; the
// caller's O_EXCL detects it.
std::string FreshName(std::string_view name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out = "." + std::string(name) + ".";
    for (int i = 0; i < 12; ++i)
        out.push_back(kDigits[random() % 36]);
    return out;
}

} // namespace

std::string TempFolderPath() {
    const std::string base = QDir::tempPath().toStdString();
    if (base.empty()) throw std::runtime_error("The system reports no temporary folder");
    // The user id keeps accounts that share one temporary directory apart: user 1000 gets
    // veltrane-1000.
    const std::string folder = base + "/veltrane-" + std::to_string(::getuid());

    // An existing folder is accepted here and has to pass the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("Cannot create folder", folder, errno);
    // Opened without following a symlink, and checked through the descriptor, so what is
    // checked is what is used.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) Fail("Cannot use folder", folder, errno);
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) Fail("Cannot use folder", folder, errno);
    if (st.st_uid != ::getuid())
        throw std::runtime_error("The folder " + folder + " belongs to another user and is not used");
    // 077 masks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and is
    // kept.
    if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), 0700) != 0) Fail("Cannot make private folder", folder, errno);
    return folder + "/";
}

void WriteFileReplacing(const std::string& folder, std::string_view name, std::string_view bytes) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) Fail("Cannot open folder", folder, errno);
    const std::string target = folder + std::string(name);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = FreshName(name);
        fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name clash is worth another attempt.
        if (fd < 0 && errno != EEXIST) Fail("Cannot create file", target, errno);
    }
    if (fd < 0) Fail("Cannot create file", target, EEXIST);
    Fd file(fd);

    const auto discard = [&] { ::unlinkat(dir.get(), temp.c_str(), 0); };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first, as unlinkat may overwrite errno. A write of zero bytes counts as EIO,
            // so the loop cannot spin.
            const int error = n < 0 ? errno : EIO;
            discard();
            Fail("Cannot write file", target, error);
        }
        // A short write advances by what was taken, and the loop sends the rest.
        written += static_cast<std::size_t>(n);
    }
    // Closed by hand before the rename, because some file systems report a failed write only at
    // close.
    if (::close(file.release()) != 0) {
        const int error = errno;
        discard();
        Fail("Cannot write file", target, error);
    }
    // rename replaces the directory entry itself: a symlink there is replaced, not followed.
    if (::renameat(dir.get(), temp.c_str(), dir.get(), std::string(name).c_str()) != 0) {
        const int error = errno;
        discard();
        Fail("Cannot replace file", target, error);
    }
}
