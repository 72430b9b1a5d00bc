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

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    EXPECT_EQ(Veltrane({"history", "prune", "--keep", "0", "--all", "--db", location_}, "prune"), 1);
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

// veltrane at a terminal, typing answer once it asks: its exit status and what the terminal showed.
std::pair<int, std::string> AtTerminal(const std::vector<std::string>& args, const fs::path& folder,
                                       const std::string& answer) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::unsetenv("VELTRANE_DB");
        std::vector<char*> argv = {const_cast<char*>(VELTRANE_PROGRAM_PATH)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    bool answered = false;
    for (int waits = 0; waits < 200; ++waits) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        char bytes[512];
        const ssize_t n = ::read(terminal, bytes, sizeof bytes);
        if (n <= 0) break; // the program has ended and closed the terminal
        shown.append(bytes, static_cast<std::size_t>(n));
        if (!answered && shown.find("[y/N]") != std::string::npos) {
            answered = ::write(terminal, answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), shown};
}

// The reading commands on a store that is not there say so and make no folder and no file;
// prune as well, since it has nothing to remove.
TEST_F(HistoryReadOnlyTest, AMissingStoreIsSaidAndNothingIsMade) {
    const fs::path absent = store_ / "none" / "history.sqlite";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"history", "list"}, {"history", "show", "1"}, {"history", "changes"},
          {"history", "prune", "--keep", "1"}}) {
        std::vector<std::string> line = args;
        line.insert(line.end(), {"--db", absent.string()});
        EXPECT_EQ(Veltrane(line, "absent"), kExitCannotRun) << args[1];
        EXPECT_EQ(Err("absent"), "veltrane: no history at " + absent.string() + "\n") << args[1];
        EXPECT_FALSE(fs::exists(absent.parent_path())) << args[1] << " made the folder";
    }
}

// prune asks a person at a terminal and removes only on yes; --dry-run names the runs it
// would remove; --keep 0 needs --all; a script (no terminal) is not asked.
TEST_F(HistoryReadOnlyTest, PruneAsksAtATerminalAndSaysWhatItWouldRemove) {
    const auto reset = [this] {
        fs::remove_all(store_);
        fs::create_directories(store_);
        HistoryStore store(location_);
        for (const char* target : {"a.com", "b.com", "c.com"})
            RecordRun(store, target, 1);
    };
    const auto left = [this] { return HistoryStore(location_, HistoryAccess::Read).Runs().size(); };
    reset();
    EXPECT_EQ(Veltrane({"history", "prune", "--keep", "0", "--db", location_}, "zero"), kExitUsage);
    EXPECT_NE(Err("zero").find("add --all"), std::string::npos) << Err("zero");
    EXPECT_EQ(Veltrane({"history", "prune", "--keep", "1", "--dry-run", "--db", location_}, "dry"), kExitDone);
    EXPECT_EQ(Out("dry"), "would remove 2 runs: 2 and 1\n");
    EXPECT_EQ(left(), 3u);

    const auto [declined, askedOnce] = AtTerminal({"history", "prune", "--keep", "1", "--db", location_}, folder_, "n\n");
    EXPECT_EQ(declined, kExitCannotRun) << askedOnce;
    EXPECT_NE(askedOnce.find("Remove 2 runs (2 and 1) from " + location_ + "? [y/N]"), std::string::npos) << askedOnce;
    EXPECT_EQ(left(), 3u) << "no means no";
    const auto [agreed, asked] = AtTerminal({"history", "prune", "--keep", "1", "--db", location_}, folder_, "y\n");
    EXPECT_EQ(agreed, kExitDone) << asked;
    EXPECT_EQ(left(), 1u);

    reset();
    EXPECT_EQ(Veltrane({"history", "prune", "--keep", "0", "--all", "--db", location_}, "all"), kExitDone)
        << Err("all");
    EXPECT_EQ(left(), 0u) << "no terminal, no question";
}

// --kind takes the kind names the list prints, and links for both link checks.
TEST_F(HistoryReadOnlyTest, ListTakesTheKindsItPrints) {
    {
        HistoryStore store(location_);
        RecordRun(store, "a.com", 1); // a deep link run
        const long long backlinks = store.BeginRun(RunKind::Backlinks, "b.com", "", "", true);
        store.FinishRun(backlinks, RunState::Complete);
        const long long keywords = store.BeginRun(RunKind::Keywords, "garden tools", "", "", false);
        store.FinishRun(keywords, RunState::Complete);
    }
    const struct {
        const char* kind;
        std::size_t runs;
    } cases[] = {{"deeplink", 1}, {"backlinks", 1}, {"keywords", 1}, {"links", 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(Veltrane({"history", "list", "--kind", c.kind, "--db", location_}, c.kind), kExitDone) << Err(c.kind);
        const std::string out = Out(c.kind);
        EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), c.runs + 1) << c.kind << out;
        if (std::string(c.kind) != "links") {
            EXPECT_NE(out.find("," + std::string(c.kind) + ","), std::string::npos) << out;
        }
    }
    EXPECT_EQ(Veltrane({"history", "list", "--kind", "deep", "--db", location_}, "bad"), kExitUsage);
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
