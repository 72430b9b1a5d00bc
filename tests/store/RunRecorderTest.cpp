// The recorder writes on a thread of its own: rows handed to it reach the store within a
// second while the caller does something else (a page that stalls), Finish writes what is
// held, a recorder dropped without Finish ends its run as failed, both end the thread and
// close the connection, and a store that fails stops the recording once, never the caller.

#include "HistoryBackends.h"
#include "RawStore.h"

#include "store/HistoryStore.h"
#include "store/RunRecorder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace veltrane {

namespace {

using namespace std::chrono_literals;

CheckedLink Row(int i) {
    CheckedLink link;
    link.url = "http://p" + std::to_string(i) + ".example/";
    link.checked = true;
    link.status = LinkStatus::OK;
    link.linkText = "text " + std::to_string(i);
    return link;
}

// How many recorder writer threads this process has, by the name the writer gives itself.
std::size_t WriterThreads() {
    std::size_t count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == RunRecorder::kWriterThreadName) ++count;
    }
    return count;
}

// Whether done() holds within a second (threads and server processes end a moment after
// they are told).
template <typename Done> bool Eventually(Done done) {
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class RunRecorderTest : public HistoryBackendTest {
protected:
    // The rows of the store's newest run, read on a connection of the test's own.
    long long StoredRows() {
        RawStore raw(location_);
        return raw.Value("SELECT count(*) FROM history_links").toLongLong();
    }
    // The seconds until the store holds rows rows, polled for as long as a page stalls.
    std::optional<double> SecondsUntilStored(long long rows, std::chrono::milliseconds stall) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < stall) {
            if (StoredRows() == rows)
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    const RunDescription run_{RunKind::Backlinks, "a.com", "authority=toolbar", "each-page", false, ""};
};

TEST_P(RunRecorderTest, RowsReachTheStoreWhileTheNextPageStalls) {
    { HistoryStore created(location_); }
    std::vector<std::string> warnings;
    auto recorder =
        std::make_unique<RunRecorder>(location_, run_, [&](const std::string& m) { warnings.push_back(m); });
    EXPECT_TRUE(Eventually([] { return WriterThreads() == 1; })) << WriterThreads();
    for (int i = 0; i < 500; ++i)
        recorder->Add(Row(i));
    // Nothing more is handed over for two seconds: the rows must not wait for the next one.
    const std::optional<double> seconds = SecondsUntilStored(500, 2000ms);
    ASSERT_TRUE(seconds) << "the rows were not in the store during the stall: " << StoredRows();
    EXPECT_LT(*seconds, 1.0);
    std::printf("500 rows in the store %.3f s after they were handed over\n", *seconds);

    // Rows handed over just before the end are written by Finish, and the run ends complete.
    for (int i = 500; i < 503; ++i)
        recorder->Add(Row(i));
    recorder->Finish(RunState::Complete);
    EXPECT_TRUE(recorder->Recording());
    EXPECT_TRUE(Eventually([] { return WriterThreads() == 0; })) << WriterThreads();
    HistoryStore store(location_);
    const std::optional<RunRecord> record = store.Run(recorder->RunId());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, RunState::Complete);
    EXPECT_EQ(record->rows, 503);
    const std::vector<CheckedLink> rows = store.LinkRows(record->id);
    ASSERT_EQ(rows.size(), 503u);
    for (int i = 0; i < 503; ++i)
        ASSERT_EQ(rows[static_cast<std::size_t>(i)], Row(i)) << i;
    EXPECT_TRUE(warnings.empty());
    recorder.reset();
    EXPECT_EQ(WriterThreads(), 0u);
}

// Dropped without Finish (a window torn down, a command left by an exception): what was held
// is written, the run is failed, the thread is gone and so is its connection.
TEST_P(RunRecorderTest, RecorderDroppedWithoutFinishEndsItsRunAsFailed) {
    { HistoryStore created(location_); }
    long long id = 0;
    {
        RunRecorder recorder(location_, run_, {});
        for (int i = 0; i < 1203; ++i)
            recorder.Add(Row(i));
        // RunId is certain only once the writer has begun; wait for it as a caller might.
        for (int i = 0; i < 200 && recorder.RunId() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        id = recorder.RunId();
    }
    EXPECT_TRUE(Eventually([] { return WriterThreads() == 0; })) << WriterThreads();
    if (GetParam() == Backend::Postgres) {
        RawStore raw(location_);
        EXPECT_TRUE(Eventually([&] {
            return raw.Value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()").toLongLong() ==
                   1;
        })) << "the recorder's connection is still open";
    }
    HistoryStore store(location_);
    const std::optional<RunRecord> record = store.Run(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, RunState::Failed);
    EXPECT_EQ(store.LinkRows(id).size(), 1203u);
}

// A store that fails part-way (its table gone behind its back): one message, the caller goes
// on handing rows over and finishes as usual, and nothing more is written.
TEST_P(RunRecorderTest, FailingStoreStopsTheRecordingOnceNeverTheCaller) {
    { HistoryStore created(location_); }
    std::vector<std::string> warnings;
    std::mutex warned;
    RunRecorder recorder(location_, run_, [&](const std::string& m) {
        const std::lock_guard lock(warned);
        warnings.push_back(m);
    });
    recorder.Add(Row(0));
    ASSERT_TRUE(SecondsUntilStored(1, 2000ms));
    RawStore(location_).Exec("DROP TABLE history_links");
    for (int i = 1; i < 2500; ++i)
        recorder.Add(Row(i));
    for (int i = 0; i < 200 && recorder.Recording(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(recorder.Recording());
    recorder.Add(Row(2500));
    recorder.Finish(RunState::Complete);
    const std::lock_guard lock(warned);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(location_), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("the rest of this run is not recorded"), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Stores, RunRecorderTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(RunRecorderStoreTest, StoreThatCannotBeOpenedIsSaidOnceAndRecordsNothing) {
    const auto folder = std::filesystem::temp_directory_path() / ("veltrane-recorder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto notes = folder / "notes.txt";
    std::ofstream(notes) << "my notes\n";
    std::vector<std::string> warnings;
    {
        RunRecorder recorder(notes.string(), {RunKind::Keywords, "garden", "", "", false, ""},
                             [&](const std::string& m) { warnings.push_back(m); });
        recorder.AddPhrases({PhraseResults{}});
        recorder.Finish(RunState::Complete);
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.RunId(), 0);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("this run is not recorded"), std::string::npos) << warnings[0];
    std::filesystem::remove_all(folder);
}

} // namespace

} // namespace veltrane
