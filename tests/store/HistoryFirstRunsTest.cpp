// Processes that start their runs at the same moment on a store that does not exist yet:
// whichever of them makes it, every one of them records its run.

#include "HistoryBackends.h"

#include "store/HistoryStore.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace veltrane {

namespace {

// In a child: waits at the gate, then records one complete run of two rows. Exit 0 when it did.
[[noreturn]] void RecordOneRun(const std::string& location, int gate, int child) {
    char go = 0;
    if (::read(gate, &go, 1) != 1) ::_exit(3);
    try {
        HistoryStore store(location);
        const long long run = store.BeginRun(RunKind::Backlinks, "a.com", "", "", false);
        CheckedLink link;
        link.url = "http://p" + std::to_string(child) + ".example/";
        link.checked = true;
        link.status = LinkStatus::OK;
        store.AddLinkRows(run, {link, link});
        store.FinishRun(run, RunState::Complete);
    } catch (const HistoryError& e) {
        std::fprintf(stderr, "child %d: %s\n", child, e.what());
        ::_exit(1);
    }
    ::_exit(0);
}

using HistoryFirstRunsTest = HistoryBackendTest;

TEST_P(HistoryFirstRunsTest, RunsStartedAtOnceOnANewStoreAreAllRecorded) {
    constexpr int kRounds = 6;
    constexpr int kChildren = 8;
    for (int round = 0; round < kRounds; ++round) {
        const std::string location = GetParam() == Backend::Sqlite
                                         ? (folder_ / ("round" + std::to_string(round)) / "history.sqlite").string()
                                         : PostgresServer::Shared().NewDatabase();
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int c = 0; c < kChildren; ++c) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                RecordOneRun(location, gate[0], c);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        ::close(gate[0]);
        // All of them released at once, so they meet while the store is being made.
        const std::string go(kChildren, 'g');
        ASSERT_EQ(::write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
        ::close(gate[1]);
        int recorded = 0;
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            recorded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_EQ(recorded, kChildren) << "round " << round;

        HistoryStore store(location, HistoryAccess::Read);
        const std::vector<RunRecord> runs = store.Runs();
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kChildren)) << "round " << round;
        for (const RunRecord& run : runs) {
            EXPECT_EQ(run.state, RunState::Complete) << "round " << round << ", run " << run.id;
            EXPECT_EQ(run.rows, 2) << "round " << round << ", run " << run.id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryFirstRunsTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

} // namespace

} // namespace veltrane
