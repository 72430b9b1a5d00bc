// The veltrane program against a PostgreSQL address where a listener takes the connection
// and never answers: `history list` fails at the connect time-out with a message, and a
// recording run told to stop (SIGINT, SIGTERM) while it connects ends in time.

#include "ChildProcess.h"
#include "SilentListener.h"
#include "StandinProcess.h"

#include "cli/Interrupt.h"
#include "store/PostgresSession.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class HistorySilentServerTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() / ("veltrane-silent-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    ChildProcess Program(const std::vector<std::string>& args, const std::string& name, const std::string& timeout) {
        return ChildProcess(VELTRANE_PROGRAM_PATH, args, folder_, name,
                            {"XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                             "XDG_DATA_HOME=" + (folder_ / "data").string(), "VELTRANE_DB",
                             "PGCONNECT_TIMEOUT=" + timeout});
    }

    std::filesystem::path folder_;
    SilentListener silent_;
};

TEST_F(HistorySilentServerTest, HistoryListFailsAtTheConnectTimeOut) {
    const auto start = Clock::now();
    ChildProcess list = Program({"history", "list", "--db", silent_.Address()}, "list", "1");
    EXPECT_EQ(list.Wait(), kExitCannotRun);
    const double seconds = SecondsSince(start);
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 4.0);
    const std::string err = list.Stderr();
    EXPECT_NE(err.find(silent_.Address()), std::string::npos) << err;
    EXPECT_NE(err.find("did not answer in 1 s"), std::string::npos) << err;
}

// The connect would wait a minute; the stop request ends it after its short grace, and the
// run ends as interrupted, unrecorded.
TEST_F(HistorySilentServerTest, RecordingRunToldToStopWhileConnectingEndsInTime) {
    StandinProcess standin{1};
    const auto list = folder_ / "list.txt";
    std::ofstream(list) << "http://a.invalid/\n";
    for (const int signal : {SIGINT, SIGTERM}) {
        ChildProcess run = Program({"backlinks", list.string(), "--site", "example.com", "--db", silent_.Address(),
                                    "-q", "--pagerank-host", standin.hostPort(), "-o", (folder_ / "out.csv").string()},
                                   "run", "60");
        ASSERT_TRUE(silent_.TakeConnection(20'000)) << run.Stderr();
        const auto asked = Clock::now();
        ::kill(run.pid, signal);
        EXPECT_EQ(run.Wait(), kExitInterrupted) << run.Stderr();
        const double seconds = SecondsSince(asked);
        RecordProperty(signal == SIGINT ? "sigint_seconds" : "sigterm_seconds", std::to_string(seconds));
        EXPECT_LT(seconds, std::chrono::duration<double>(kStopGrace).count() + 2.0) << signal;
        const std::string err = run.Stderr();
        EXPECT_NE(err.find("asked to stop"), std::string::npos) << err;
        EXPECT_NE(err.find("this run is not recorded"), std::string::npos) << err;
    }
}

} // namespace

} // namespace veltrane
