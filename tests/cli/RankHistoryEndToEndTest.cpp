// Two rank runs through the veltrane program, against stand-ins whose results differ (another
// seed): the second run's previous, change and best come from the first as it was recorded, and
// history changes of the two gives a row for each domain that moved, entered or left.

#include "StandinProcess.h"
#include "VeltraneProgram.h"

#include "core/CsvFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

namespace veltrane {
namespace {

namespace fs = std::filesystem;

// An empty cell becomes nullopt, so a missing value stays distinct from a change of 0. std::stoi
// throws on text that does not start with a number, which fails the test.
std::optional<int> Number(const std::string& cell) {
    if (cell.empty()) return std::nullopt;
    return std::stoi(cell);
}

// The rank rows by phrase, market and domain: position, best, previous, change.
using RankKey = std::tuple<std::string, std::string, std::string>;
struct RankCells {
    // The order matters: RankRowsOf fills these by position from columns 3, 5, 6 and 7.
    std::optional<int> position, best, previous, change;
};

std::map<RankKey, RankCells> RankRowsOf(const fs::path& csv) {
    std::map<RankKey, RankCells> rows;
    const auto table = CsvRows(csv);
    EXPECT_FALSE(table.empty());
    // Row 0 is the header. A repeated key overwrites the earlier row, so the size checks in the
    // test count distinct keys.
    for (std::size_t i = 1; i < table.size(); ++i) {
        const auto& r = table[i];
        rows[{r[0], r[1], r[2]}] = {Number(r[3]), Number(r[5]), Number(r[6]), Number(r[7])};
    }
    return rows;
}

TEST(RankHistoryEndToEndTest, TheSecondRunComparesWithTheFirstAsRecorded) {
    const fs::path folder = fs::temp_directory_path() / ("veltrane-rank-history-" + std::to_string(::getpid()));
    // The store must start empty, because the history commands below name the runs by the ids 1
    // and 2.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "phrases.txt") << "garden tools\nbest pizza\n";
    const std::string db = (folder / "history.sqlite").string();
    const EnvironmentChanges keys = {"VELTRANE_SERPAPI_KEY=veltrane-demo-key"};
    const auto rank = [&](unsigned seed, const std::string& name) {
        StandinProcess standin(seed);
        const ProgramRun run = RunVeltrane(
            folder,
            {"rank", (folder / "phrases.txt").string(), "--domain", "garden-tools.localhost", "--competitor",
             "easy-garden-tools.localhost", "--depth", "30", "--market", "us:en", "--market", "gb:en", "--search",
             "serpapi", "--serpapi-url", "http://" + standin.hostPort(), "--db", db, "-q", "-o",
             (folder / (name + ".csv")).string()},
            name, keys);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a lambda that
        // returns a value.
        EXPECT_EQ(run.status, 0) << run.err;
        return RankRowsOf(folder / (name + ".csv"));
    };
    const auto first = rank(1, "first");
    const auto second = rank(2, "second");
    ASSERT_EQ(first.size(), 8u); // 2 phrases x 2 markets x 2 domains
    ASSERT_EQ(second.size(), 8u);

    std::size_t moved = 0;
    for (const auto& [key, now] : second) {
        // at() throws if the first run lacks the key, so both runs must cover the same keys.
        const RankCells& before = first.at(key);
        EXPECT_FALSE(before.previous) << "the first run has none before it";
        EXPECT_EQ(now.previous, before.position) << std::get<0>(key) << " " << std::get<2>(key);
        if (now.position && now.previous) {
            // Positive means a climb: from 8 to 5 gives 3.
            EXPECT_EQ(now.change, *now.previous - *now.position);
        } else {
            EXPECT_FALSE(now.change);
        }
        // The lower position wins: 7 then 4 gives 4, 4 then 7 stays 4, and none then 9 gives 9.
        std::optional<int> best = before.position;
        if (now.position && (!best || *now.position < *best)) best = now.position;
        EXPECT_EQ(now.best, best);
        // Two empty optionals compare equal and an empty one differs from any number, so entering
        // and leaving count as moves.
        if (now.position != before.position) ++moved;
    }
    ASSERT_GT(moved, 0u) << "the seeds give other results, or this test shows nothing";

    // One position row per domain that moved, entered or left; the features follow.
    const ProgramRun changes = RunVeltrane(folder, {"history", "changes", "1", "2", "--db", db}, "changes");
    ASSERT_EQ(changes.status, 0) << changes.err;
    std::ofstream(folder / "changes.csv") << changes.out;
    std::size_t positionRows = 0;
    for (const auto& row : CsvRows(folder / "changes.csv")) {
        if (row[0] == "up" || row[0] == "down" || row[0] == "entered" || row[0] == "left") {
            ++positionRows;
            const RankCells& now = second.at({row[1], row[2], row[3]});
            const RankCells& before = first.at({row[1], row[2], row[3]});
            // The absent cases come first, so both positions hold a value when they are
            // dereferenced.
            const char* kind = !before.position ? "entered"
                               : !now.position  ? "left"
                               : *now.position < *before.position ? "up"
                                                                   : "down";
            EXPECT_EQ(row[0], kind) << row[1] << " " << row[3];
        }
    }
    // The loop checks only rows that were printed; this count shows up a move without a row.
    EXPECT_EQ(positionRows, moved);

    const ProgramRun shown = RunVeltrane(folder, {"history", "show", "2", "--db", db}, "show");
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Saved to a file because CsvRows takes a path; the comparison is then between parsed cells,
    // header included.
    std::ofstream(folder / "shown.csv") << shown.out;
    EXPECT_EQ(CsvRows(folder / "shown.csv"), CsvRows(folder / "second.csv")) << "the run reads back as it printed";
    fs::remove_all(folder);
}

} // namespace
} // namespace veltrane
