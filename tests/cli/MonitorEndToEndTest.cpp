// The monitor as machines run it: three monitors over twenty due projects in one PostgreSQL
// history run each once; a monitor killed part-way leaves its project to the next pass once
// its lease lapses; a second monitor on an SQLite history says so and exits 0; install
// writes units that systemd-analyze accepts, with no secret in them, and uninstall removes them.

#include "ChildProcess.h"
#include "HistoryBackends.h"
#include "StandinProcess.h"

#include "standin/Content.h"
#include "store/MonitorLock.h"
#include "store/ProjectClaims.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace veltrane {

namespace {

// Starts the monitor command as child processes and judges it by exit code, messages and the runs
// recorded in the history. MonitorTest holds the shared steps: a list of one generated page, a
// project added at location_, the monitor's arguments, and a project's runs read back through
// HistoryStore. The suites split by backend, since the PostgreSQL cases rest on claims with a
// lease and the SQLite case on one lock for the whole history. The last suite runs no monitor
// pass; it checks the files, output and systemctl log that install and uninstall leave.
constexpr unsigned kSeed = 1;
const std::string kSite = "garden-tools-3.com";

struct Program : ChildProcess {
    Program(const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& name,
            EnvironmentChanges more = {})
        : ChildProcess(VELTRANE_PROGRAM_PATH, args, folder, name, WithHomes(folder, std::move(more))) {}

    // Static because it is called while the base class is still being initialised, when calling a
    // non-static member would be undefined.
    static EnvironmentChanges WithHomes(const std::filesystem::path& folder, EnvironmentChanges more) {
        more.insert(more.begin(), {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                   "XDG_DATA_HOME=" + (folder / "data").string(), "VELTRANE_DB"});
        return more;
    }
};

// A linking page of the site with a text link.
std::string LinkingPage(const std::string& hostPort) {
    // Uses the seed and site the servers are started with, so the chosen URL is one they know. The
    // optional page is tested before its kind is read; with no match the result is an empty
    // string.
    for (const standin::ExportLine& line : standin::ExportLines(kSeed, kSite, hostPort)) {
        const auto page = standin::LinkingPageForUrl(kSeed, line.url);
        if (line.url.starts_with("http://") && page && page->kind == standin::LinkKind::TextLink) return line.url;
    }
    return {};
}

class MonitorTest : public HistoryBackendTest {
protected:
    // A list of one page of the stand-in, in the test's folder.
    std::string ListOn(const StandinProcess& standin, const std::string& name) {
        const std::filesystem::path list = folder_ / (name + ".txt");
        std::ofstream(list) << LinkingPage(standin.hostPort()) << "\n";
        return list.string();
    }
    // A new project is due at once; after a run it is not due again for an hour, which the tests
    // that expect "no project is due" rely on.
    void AddProject(const std::string& name, const std::string& list) {
        Program add(folder_,
                    {"project", "add", name, "--site", kSite, "--list", list, "--every", "1h", "--db", location_, "-q"},
                    "add-" + name);
        ASSERT_EQ(add.Wait(), 0) << add.Stderr();
    }
    std::vector<std::string> Monitor(const StandinProcess& standin, std::vector<std::string> more) {
        std::vector<std::string> args = {"monitor", "--db", location_, "--pagerank-host", standin.hostPort()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The project's runs, newest first.
    std::vector<RunRecord> RunsOf(const std::string& project) {
        // Opens the history afresh on each call, so a polling loop sees what child processes have
        // written since the last look.
        HistoryStore history(location_);
        return history.Runs({true, {}, project});
    }
};

// Adds nothing to MonitorTest; a separate fixture type lets these tests be instantiated for
// PostgreSQL alone.
class MonitorPostgresTest : public MonitorTest {};

TEST_P(MonitorPostgresTest, ThreeMonitorsRunEachOfTwentyDueProjectsOnce) {
    const StandinProcess standin(kSeed);
    const std::string list = ListOn(standin, "list");
    for (int i = 0; i < 20; ++i)
        AddProject("p" + std::to_string(i), list);
    std::vector<Program> monitors;
    // All three are started before the first is waited for, so that their passes can overlap.
    // Waiting inside this loop would run them one after another and test no sharing.
    for (int i = 0; i < 3; ++i)
        monitors.emplace_back(folder_, Monitor(standin, {"--parallel", "3"}), "monitor" + std::to_string(i));
    std::string said;
    for (Program& monitor : monitors) {
        EXPECT_EQ(monitor.Wait(), 0) << monitor.Stderr();
        said += monitor.Stderr();
    }
    for (int i = 0; i < 20; ++i) {
        const std::vector<RunRecord> runs = RunsOf("p" + std::to_string(i));
        // Exactly one: 0 would be a project nobody took, 2 a project taken twice. It is an ASSERT
        // because runs[0] is read next.
        ASSERT_EQ(runs.size(), 1u) << "p" << i << "\n" << said;
        EXPECT_EQ(runs[0].state, RunState::Complete);
    }
    Program again(folder_, Monitor(standin, {}), "again");
    EXPECT_EQ(again.Wait(), 0);
    EXPECT_NE(again.Stderr().find("no project is due"), std::string::npos) << again.Stderr();
}

TEST_P(MonitorPostgresTest, KilledMonitorsProjectRunsAgainOnceItsLeaseLapses) {
    const StandinProcess standin(kSeed);
    // A page that takes 20 s to answer keeps the first monitor's run open long enough to be killed
    // in the middle.
    const StandinProcess slow(kSeed, {"--latency-ms", "20000"});
    AddProject("slow", ListOn(slow, "slow"));
    Program first(folder_, Monitor(standin, {"--lease", "3"}), "first");
    // Killed while its run waits on the slow page: the claim stands, nobody renews it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the run to appear in the history, since a kill before that could come before the
    // project was claimed. The deadline keeps a monitor that never starts its run from hanging the
    // test.
    while (RunsOf("slow").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(RunsOf("slow").size(), 1u) << first.Stderr();
    ::kill(first.pid, SIGKILL);
    // Death by a signal is reported as 128 plus its number, so 128 + 9 = 137 for SIGKILL. Waiting
    // also makes sure the process is gone before the next monitor starts.
    EXPECT_EQ(first.Wait(), 128 + SIGKILL);

    // Has to look at the project within the 3 s lease. A project held elsewhere is no error: the
    // pass exits 0 and adds no run.
    Program during(folder_, Monitor(standin, {}), "during");
    EXPECT_EQ(during.Wait(), 0);
    EXPECT_NE(during.Stderr().find("project slow is taken by another monitor"), std::string::npos) << during.Stderr();
    EXPECT_EQ(RunsOf("slow").size(), 1u);

    // The lease lapses; the project, its list now quick, runs in the next pass.
    Program edit(folder_, {"project", "edit", "slow", "--list", ListOn(standin, "quick"), "--db", location_, "-q"},
                 "edit");
    ASSERT_EQ(edit.Wait(), 0) << edit.Stderr();
    {
        HistoryStore history(location_);
        const ProjectClaims claims(history, "test");
        const auto lapse = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Asks who holds the project instead of sleeping a fixed time; an empty name means the
        // lease has lapsed. The limit of 10 s leaves ample room over the 3 s lease.
        while (!claims.Holder("slow", std::time(nullptr)).empty() && std::chrono::steady_clock::now() < lapse)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(claims.Holder("slow", std::time(nullptr)), "") << "the lease of 3 s never lapsed";
    }
    Program next(folder_, Monitor(standin, {}), "next");
    EXPECT_EQ(next.Wait(), 0) << next.Stderr();
    const std::vector<RunRecord> runs = RunsOf("slow");
    // Newest first: runs[0] belongs to the monitor just finished, runs[1] to the killed one. The
    // broken run is not taken up again but stands beside the new one.
    ASSERT_EQ(runs.size(), 2u) << next.Stderr();
    EXPECT_EQ(runs[0].state, RunState::Complete);
    EXPECT_NE(runs[1].state, RunState::Complete) << "the killed monitor's run died with it";
    HistoryStore history(location_);
    // A monitor that ends normally leaves no claim behind, so the holder is empty at once, without
    // waiting for a lease to lapse.
    EXPECT_EQ(ProjectClaims(history, "test").Holder("slow", std::time(nullptr)), "");
}

INSTANTIATE_TEST_SUITE_P(Stores, MonitorPostgresTest, testing::Values(Backend::Postgres), BackendName);

class MonitorSqliteTest : public MonitorTest {};

TEST_P(MonitorSqliteTest, SecondMonitorOnOneFileSaysSoAndExitsZero) {
    const StandinProcess standin(kSeed);
    AddProject("site", ListOn(standin, "list"));
    {
        // The test takes the lock itself, which makes the conflict certain and not a matter of
        // timing. The end of the block releases it, so the monitor started afterwards can run the
        // project.
        const MonitorLock running(location_); // a monitor in the middle of its pass
        ASSERT_TRUE(running.Held());
        Program second(folder_, Monitor(standin, {}), "second");
        EXPECT_EQ(second.Wait(), 0);
        EXPECT_NE(second.Stderr().find("another monitor is running on " + location_), std::string::npos)
            << second.Stderr();
        EXPECT_TRUE(RunsOf("site").empty());
    }
    Program alone(folder_, Monitor(standin, {}), "alone");
    EXPECT_EQ(alone.Wait(), 0) << alone.Stderr();
    EXPECT_EQ(RunsOf("site").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, MonitorSqliteTest, testing::Values(Backend::Sqlite), BackendName);

// install and uninstall with a stand-in systemctl first on PATH that logs its arguments, with or
// without a user manager: the machine's own user manager is never touched.
class MonitorUnitsTest : public testing::Test {
protected:
    // The process id keeps test processes running at the same time apart; whatever an earlier
    // process with the same id left is removed first.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("veltrane-units-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "bin");
        // Each call adds one line with its arguments to the log. The program passes --user first,
        // so the subcommand is $2: show-environment exits with FAKE_NO_MANAGER, 1 meaning no
        // manager, and everything else with 0.
        std::ofstream(folder_ / "bin" / "systemctl")
            << "#!/bin/sh\necho \"$*\" >> '" << (folder_ / "systemctl.log").string() << "'\n"
            << "[ \"$2\" = show-environment ] && exit \"${FAKE_NO_MANAGER:-0}\"\nexit 0\n";
        std::filesystem::permissions(folder_ / "bin" / "systemctl", std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The rest of PATH is kept behind the fake's folder so that other tools are still found. The
    // three secrets are planted so that the test can search the units and the output for them.
    Program Run(const std::vector<std::string>& args, const std::string& name, bool manager) {
        const char* path = std::getenv("PATH");
        return Program(folder_, args, name,
                       {"PATH=" + (folder_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"),
                        std::string("FAKE_NO_MANAGER=") + (manager ? "0" : "1"), "VELTRANE_SMTP_PASSWORD=smtp-Secret-1",
                        "VELTRANE_WEBHOOK_SECRET=hook-Secret-2", "PGPASSWORD=pg-Secret-3"});
    }
    std::filesystem::path Units() const { return folder_ / "config" / "systemd" / "user"; }

    std::filesystem::path folder_;
};

TEST_F(MonitorUnitsTest, InstallWritesVerifiedUnitsAndUninstallRemovesThem) {
    // The space and the percent sign test the quoting: systemd needs % doubled to %%, and a
    // crontab line needs it written as \%, since cron otherwise reads it as a newline.
    const std::string db = (folder_ / "a b%c.sqlite").string();
    // The pass with a manager comes second and installs over the units of the first. The log is
    // removed each time, so it holds the calls of one install only.
    for (const bool manager : {false, true}) {
        std::filesystem::remove(folder_ / "systemctl.log");
        Program install = Run({"monitor", "install", "--parallel", "4", "--db", db}, "install", manager);
        ASSERT_EQ(install.Wait(), 0) << install.Stderr();
        const std::string service = Slurp(Units() / "veltrane-monitor.service");
        const std::string timer = Slurp(Units() / "veltrane-monitor.timer");
        EXPECT_NE(service.find("ExecStart=\"" + std::string(VELTRANE_PROGRAM_PATH) +
                               "\" \"monitor\" \"-q\" \"--parallel\" \"4\" \"--db\" \"" + folder_.string() +
                               "/a b%%c.sqlite\"\n"),
                  std::string::npos)
            << service;
        EXPECT_NE(timer.find("OnCalendar=hourly\nPersistent=true\n"), std::string::npos) << timer;
        for (const char* secret : {"Secret-1", "Secret-2", "Secret-3"})
            EXPECT_EQ((service + timer + install.Stdout()).find(secret), std::string::npos) << secret;
        const std::string log = Slurp(folder_ / "systemctl.log");
        if (manager) {
            EXPECT_EQ(install.Stdout(), "");
            EXPECT_NE(log.find("--user enable --now veltrane-monitor.timer"), std::string::npos) << log;
        } else {
            // Without a manager install still succeeds and prints a crontab line to use instead;
            // minute 0 of every hour matches the timer's OnCalendar=hourly.
            EXPECT_EQ(install.Stdout(), "0 * * * * '" + std::string(VELTRANE_PROGRAM_PATH) +
                                            "' 'monitor' '-q' '--parallel' '4' '--db' '" + folder_.string() +
                                            "/a b\\%c.sqlite'\n");
            EXPECT_EQ(log, "--user show-environment\n") << "only asked whether a manager runs";
        }
    }
    // Runs only where systemd-analyze is installed; elsewhere the text checks above stand alone.
    // It must come before uninstall, which removes the files it reads.
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
        const std::string verify = "systemd-analyze verify '" + (Units() / "veltrane-monitor.service").string() +
                                   "' '" + (Units() / "veltrane-monitor.timer").string() + "' > '" +
                                   (folder_ / "verify.txt").string() + "' 2>&1";
        EXPECT_EQ(std::system(verify.c_str()), 0) << Slurp(folder_ / "verify.txt");
    }
    Program uninstall = Run({"monitor", "uninstall"}, "uninstall", true);
    ASSERT_EQ(uninstall.Wait(), 0) << uninstall.Stderr();
    EXPECT_FALSE(std::filesystem::exists(Units() / "veltrane-monitor.service"));
    EXPECT_FALSE(std::filesystem::exists(Units() / "veltrane-monitor.timer"));
    EXPECT_NE(Slurp(folder_ / "systemctl.log").find("--user disable --now veltrane-monitor.timer"), std::string::npos);
}

} // namespace
} // namespace veltrane
