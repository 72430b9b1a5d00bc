// veltrane history on stores it may read but not write, and the day counts prune takes.
//  - A file of 0444 in a folder of 0555: list and show give what they give on a store the
//    user may write, and nothing beside it changes; with a program writing the store at the
//    time (its NAME-shm there), the reader sees that program's runs as they come.
//  - prune --older-than: 0, a normal count and the largest are taken; a negative count, one
//    past the largest and one that would wrap the clock are refused and remove nothing.
// As root, chmod stops no write, so the reader runs as the nobody account (setpriv).

#include "ChildProcess.h"
#include "RawStore.h"

#include "cli/Interrupt.h"
#include "store/HistoryStore.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace veltrane {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

CheckedLink Link(const std::string& url, LinkStatus status) {
    CheckedLink link;
    link.url = url;
    link.checked = true;
    link.status = status;
    link.linkText = "caf\xc3\xa9";
    link.pageRank = 3;
    link.details = {200, url, {"nofollow"}, {}, LinkType::Text, "x"};
    return link;
}

long long RecordRun(HistoryStore& store, const std::string& target, int rows) {
    const long long run = store.BeginRun(RunKind::DeepLink, target, "", "details", true);
    std::vector<CheckedLink> links;
    for (int i = 0; i < rows; ++i)
        links.push_back(Link("http://p" + std::to_string(i) + "." + target + "/",
                             i % 2 ? LinkStatus::OK : LinkStatus::LinkNotFound));
    store.AddLinkRows(run, links);
    store.FinishRun(run, RunState::Complete);
    return run;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = Slurp(entry.path());
    return files;
}

class HistoryReadOnlyTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("veltrane-readonly-" + std::to_string(::getpid()));
        store_ = folder_ / "store";
        fs::remove_all(folder_);
        fs::create_directories(store_);
        fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        location_ = (store_ / "history.sqlite").string();
    }
    void TearDown() override {
        MakeWritable();
        fs::remove_all(folder_);
    }

    void MakeReadOnly() {
        ASSERT_EQ(::chmod(location_.c_str(), 0444), 0);
        ASSERT_EQ(::chmod(store_.c_str(), 0555), 0);
    }
    void MakeWritable() {
        ::chmod(store_.c_str(), 0755);
        ::chmod(location_.c_str(), 0644);
    }

    // After MakeReadOnly: how a reader that cannot write is run, or why there is none.
    std::string ReaderOrWhyNot() {
        if (::access(location_.c_str(), W_OK) != 0 && ::access(store_.c_str(), W_OK) != 0) {
            asNobody_ = false;
            return {};
        }
        if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0)
            return "chmod does not stop this account's writes, and there is no other account to read as";
        asNobody_ = true;
        ChildProcess probe(kSetpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/cat", location_},
                           folder_, "probe");
        if (probe.Wait() != 0) return "the nobody account cannot reach " + store_.string();
        return {};
    }

    // veltrane with args, as the reader.
    int Veltrane(const std::vector<std::string>& args, const std::string& name) {
        std::vector<std::string> command = {VELTRANE_PROGRAM_PATH};
        command.insert(command.end(), args.begin(), args.end());
        const EnvironmentChanges env = {"XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                                        "XDG_DATA_HOME=" + (folder_ / "data").string(), "HOME=" + folder_.string(),
                                        "VELTRANE_DB"};
        if (!asNobody_) {
            ChildProcess program(command[0], args, folder_, name, env);
            return program.Wait();
        }
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        ChildProcess program(kSetpriv, command, folder_, name, env);
        return program.Wait();
    }
    std::string Out(const std::string& name) const { return Slurp(folder_ / (name + ".out")); }
    std::string Err(const std::string& name) const { return Slurp(folder_ / (name + ".err")); }

    fs::path folder_;
    fs::path store_;
    std::string location_;
    bool asNobody_ = false;
};

// Nobody has the store open: no NAME-shm, and the reader may make none.
TEST_F(HistoryReadOnlyTest, ListAndShowReadAStoreTheUserCannotWrite) {
    {
        HistoryStore store(location_);
        RecordRun(store, "a.com", 5);
        RecordRun(store, "b.com", 3);
    }
    // A store of an earlier version has no lock file; the reader cannot make one.
    fs::remove(location_ + ".lock");
    ASSERT_EQ(Veltrane({"history", "list", "--db", location_}, "list0"), 0) << Err("list0");
    ASSERT_EQ(Veltrane({"history", "show", "1", "--db", location_}, "show0"), 0) << Err("show0");
    // A reader that closes last leaves the log and its index; the writer that closes last takes them away.
    { HistoryStore tidy(location_); }
    fs::remove(location_ + ".lock");
    ASSERT_FALSE(fs::exists(location_ + "-wal") || fs::exists(location_ + "-shm"));

    MakeReadOnly();
    if (const std::string why = ReaderOrWhyNot(); !why.empty()) GTEST_SKIP() << why;
    const auto before = FolderBytes(store_);
    EXPECT_EQ(Veltrane({"history", "list", "--db", location_}, "list"), 0) << Err("list");
    EXPECT_EQ(Out("list"), Out("list0"));
    EXPECT_EQ(Veltrane({"history", "show", "1", "--db", location_}, "show"), 0) << Err("show");
    EXPECT_EQ(Out("show"), Out("show0"));
    EXPECT_EQ(Veltrane({"history", "changes", "--db", location_}, "changes"), 1) << Err("changes");
    EXPECT_NE(Err("changes").find("only complete run of b.com"), std::string::npos) << Err("changes");
    // A writer is told it cannot write, and writes nothing.
    EXPECT_EQ(Veltrane({"history", "prune", "--keep", "0", "--db", location_}, "prune"), 1);
    EXPECT_NE(Err("prune").find("cannot be written"), std::string::npos) << Err("prune");
    EXPECT_EQ(FolderBytes(store_), before);
}

// A program that writes the store keeps its NAME-shm open: the reader reads through it, and
// sees the runs the writer commits after the folder was made read-only.
TEST_F(HistoryReadOnlyTest, ReaderSeesTheRunsOfAProgramWritingTheStore) {
    HistoryStore writer(location_);
    RecordRun(writer, "a.com", 2);
    ASSERT_TRUE(fs::exists(location_ + "-shm"));
    MakeReadOnly();
    if (const std::string why = ReaderOrWhyNot(); !why.empty()) GTEST_SKIP() << why;

    const long long running = writer.BeginRun(RunKind::Backlinks, "c.com", "", "", false);
    writer.AddLinkRows(running, {Link("http://x.c.com/", LinkStatus::OK)});
    ASSERT_EQ(Veltrane({"history", "list", "--db", location_}, "list"), 0) << Err("list");
    const auto rows = CsvRows(folder_ / "list.out");
    ASSERT_EQ(rows.size(), 3u) << Out("list");
    EXPECT_EQ(rows[1][0], std::to_string(running));
    EXPECT_EQ(rows[1][4], "c.com");
    EXPECT_EQ(rows[1][5], "1");
    EXPECT_EQ(rows[1][6], "running") << "its writer is alive";
    EXPECT_EQ(rows[2][4], "a.com");
    EXPECT_EQ(rows[2][6], "complete");
}

// prune --older-than DAYS, on runs that started long ago, a week ago and now.
TEST_F(HistoryReadOnlyTest, PruneTakesOnlyDayCountsThatStayOnTheCalendar) {
    struct Case {
        std::string days;
        int exit;
        std::size_t left; // of the three runs
    };
    const std::string largest = std::to_string(kMaxPruneDays);
    const std::vector<Case> cases = {
        {"0", kExitDone, 0},
        {"30", kExitDone, 2},
        {largest, kExitDone, 3},
        {"-1", kExitUsage, 3},
        {std::to_string(kMaxPruneDays + 1), kExitUsage, 3},
        {"213503982330952", kExitUsage, 3}, // times 86400 s wraps a 64-bit count of seconds
        {"106751991167301", kExitUsage, 3}, // the first count whose seconds overflow
        {"99999999999999999999", kExitUsage, 3},
        {"1e3", kExitUsage, 3},
    };
    for (const Case& c : cases) {
        fs::remove_all(store_);
        fs::create_directories(store_);
        {
            HistoryStore store(location_);
            for (const char* target : {"old.com", "week.com", "now.com"})
                RecordRun(store, target, 1);
        }
        RawStore(location_).Exec("UPDATE history_runs SET started = '1990-01-01T00:00:00Z' WHERE target = 'old.com'");
        RawStore(location_).Exec("UPDATE history_runs SET started = '" +
                                 QDateTime::currentDateTimeUtc().addDays(-7).toString(Qt::ISODate).toStdString() +
                                 "' WHERE target = 'week.com'");
        RawStore(location_).Exec("UPDATE history_runs SET started = '" +
                                 QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate).toStdString() +
                                 "' WHERE target = 'now.com'");
        EXPECT_EQ(Veltrane({"history", "prune", "--older-than", c.days, "--db", location_}, "prune"), c.exit)
            << c.days << ": " << Err("prune");
        if (c.exit == kExitUsage) {
            EXPECT_NE(Err("prune").find("--older-than takes"), std::string::npos) << c.days << ": " << Err("prune");
        }
        EXPECT_EQ(HistoryStore(location_, HistoryAccess::Read).Runs().size(), c.left) << c.days;
    }
}

} // namespace

} // namespace veltrane
