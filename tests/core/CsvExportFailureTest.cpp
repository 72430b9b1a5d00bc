/*
 * Checks that a CSV export which fails leaves the old file as it was, and that one which succeeds
 * replaces only the contents. The tests that use a scratch folder put known bytes in it, run
 * WriteCsvFile through CsvErrorOf, which gives the outcome as text, and then compare the bytes and
 * the folder's entries; a temporary file left behind would show up there. Failures are caused by
 * bad paths, read-only places, a file size limit and a device that is full. The read-only state
 * and the size limit reach beyond the export itself, so each is undone before the results are
 * checked.
 */
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace veltrane {

namespace {

StringTable SmallTable() {
    return TableOf({{"URL", "Link Text", "PageRank"}, {"http://a.example/", "new", "1"}});
}

const std::string kOldBytes = "URL,Link Text,PageRank\r\nhttp://old.example/,old,5\r\n";

TEST(CsvExport, PathsThatTakeNoFileNameThePath) {
    ScratchFolder folder;
    WriteBytes(folder.File("plain"), "x");
    ::mkdir(folder.File("sub").c_str(), 0755);
    // In order: the parent folder is missing, the parent is a plain file, the target is a folder,
    // the same with a slash at the end, and an empty path, for which the message ends right after
    // "file ".
    for (const std::string& path : {folder.File("missing/out.csv"), folder.File("plain/out.csv"), folder.File("sub"),
                                    folder.File("sub/"), std::string()}) {
        EXPECT_EQ(CsvErrorOf([&] { WriteCsvFile(SmallTable(), path); }), "Cannot Create file " + path);
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "sub"}));
}

// Makes a file or folder read-only while it lives. Tests run as root, and root ignores
// permission bits, so for root it is made immutable (chattr +i), which binds root too. An
// immutable folder takes no new entry, but the file already in it stays writable, as under a
// read-only folder.
class ReadOnly final {
public:
    explicit ReadOnly(const std::string& path) : path_(path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // Only the permission bits are kept, for the destructor to put back.
        mode_ = st.st_mode & 0777;
        if (::geteuid() != 0) {
            // The mask clears the write bits and leaves the others: 0755 becomes 0555 and 0640
            // becomes 0440.
            ok_ = ::chmod(path.c_str(), mode_ & 0555) == 0;
            return;
        }
        // The descriptor stays open for the destructor, which clears the flag through it. Opening
        // for reading is enough for these calls and works for a folder too.
        fd_ = ::open(path.c_str(), O_RDONLY);
        int flags = 0;
        ok_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0;
        // Setting the flags replaces the whole set, so the new one is added to those just read.
        flags |= FS_IMMUTABLE_FL;
        ok_ = ok_ && ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Must run before the scratch folder is cleaned up, since nothing can be removed from an
    // immutable folder. The tests hold the guard in an inner block for that reason.
    ~ReadOnly() {
        if (::geteuid() != 0) {
            ::chmod(path_.c_str(), mode_);
            return;
        }
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would undo the state early and close the same descriptor twice.
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string path_;
    mode_t mode_ = 0;
    int fd_ = -1;
    bool ok_ = false;
};

TEST(CsvExport, ReadOnlyFolderKeepsTheOldFile) {
    ScratchFolder folder;
    const std::string path = folder.File("results.csv");
    WriteBytes(path, kOldBytes);
    {
        ReadOnly readOnly(folder.Path());
        if (!readOnly.Ok()) GTEST_SKIP() << "this file system cannot make a folder read-only: " << std::strerror(errno);
        // Shows that the refusal below comes from the folder and not from the file's own
        // permissions.
        ASSERT_EQ(::access(path.c_str(), W_OK), 0) << "the old file itself must stay writable";
        EXPECT_EQ(CsvErrorOf([&] { WriteCsvFile(SmallTable(), path); }), "Cannot Create file " + path);
    }
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"results.csv"});
}

// Renaming over a file needs only the folder's permission; a read-only file is still refused.
TEST(CsvExport, ReadOnlyFileIsNotReplaced) {
    ScratchFolder folder;
    const std::string path = folder.File("results.csv");
    WriteBytes(path, kOldBytes);
    {
        ReadOnly readOnly(path);
        if (!readOnly.Ok()) GTEST_SKIP() << "this file system cannot make a file read-only: " << std::strerror(errno);
        EXPECT_EQ(CsvErrorOf([&] { WriteCsvFile(SmallTable(), path); }), "Cannot Create file " + path);
    }
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"results.csv"});
}

// A file size limit stops the write part of the way through, as a full disk would.
TEST(CsvExport, FailurePartWayKeepsTheOldFileAndLeavesNoTemporary) {
    // Each row takes at least 52 bytes, so 20,000 rows come to over 1 MB, far past the 64 KiB
    // limit set below.
    Rows rows{{"URL", "Link Text", "PageRank"}};
    for (int i = 0; i < 20'000; ++i)
        rows.push_back({"http://site" + std::to_string(i) + ".example/page", "some link text, here", "3"});
    const StringTable table = TableOf(rows);
    ScratchFolder folder;
    const std::string path = folder.File("results.csv");
    WriteBytes(path, kOldBytes);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit without
    // special rights.
    limited.rlim_cur = 64 * 1024;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, which the export can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Only the export runs under the limit. Its result is stored and checked after the limit and
    // the handler are back, so a failed check cannot leave them changed.
    const std::string error = CsvErrorOf([&] { WriteCsvFile(table, path); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_EQ(ReadBytes(path), kOldBytes);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"results.csv"});
}

// A device has nothing to rename over; it is written in place and its error comes through.
TEST(CsvExport, DeviceTargetReportsTheSystemError) {
    // On Linux every write to /dev/full fails with ENOSPC, while /dev/null takes everything, so
    // the second export must succeed.
    EXPECT_EQ(CsvErrorOf([&] { WriteCsvFile(SmallTable(), "/dev/full"); }), std::strerror(ENOSPC));
    EXPECT_EQ(CsvErrorOf([&] { WriteCsvFile(SmallTable(), "/dev/null"); }), "(no error)");
}

TEST(CsvExport, OverwriteKeepsPermissionsAndWritesThroughLinks) {
    ScratchFolder folder;
    const std::string path = folder.File("results.csv");
    WriteBytes(path, kOldBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_EQ(::symlink("results.csv", folder.File("link.csv").c_str()), 0);

    WriteCsvFile(SmallTable(), folder.File("link.csv"));

    const std::string expected = "URL,Link Text,PageRank\r\nhttp://a.example/,new,1\r\n";
    EXPECT_EQ(ReadBytes(path), expected);
    struct stat st {};
    // lstat looks at the link itself and stat, further down, at the file behind it. A rename onto
    // the link's own path would have left a regular file here.
    ASSERT_EQ(::lstat(folder.File("link.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.csv", "results.csv"}));
}

} // namespace

} // namespace veltrane
