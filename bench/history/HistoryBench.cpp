// The history's costs on 100,000-row link-check runs: storing them, their size on disk, and
// the changes between two of them as `veltrane history changes` computes them.
//   history_bench [rows=100000] [folder=/tmp]

#include "core/RunChanges.h"
#include "store/HistoryStore.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace veltrane;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Rows shaped like a stand-in run without details: linking pages of 1000 sites, most OK.
std::vector<CheckedLink> Rows(std::size_t count, int variant) {
    // Everything in a row follows from its index and the variant, so two calls with the same
    // arguments give equal rows, and row i of both variants has the same URL.
    std::vector<CheckedLink> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        CheckedLink& row = rows[i];
        row.url = "http://site-" + std::to_string(i % 1000) + "-garden.localhost:40000/articles/page-" +
                  std::to_string(i) + ".html?to=garden-tools.com";
        row.checked = true;
        // Variant 1 flips the status of each fiftieth row. Multiples of 50 leave 0 or 2 when
        // divided by 4, so these rows are OK in variant 0 and turn to LinkNotFound: 2,000 changes
        // in 100,000 rows.
        const bool changed = variant == 1 && i % 50 == 0;
        row.status = (i % 4 == 3) != changed ? LinkStatus::LinkNotFound : LinkStatus::OK;
        // Only OK rows get a link text, so a flipped row differs in its text as well as its
        // status.
        if (row.status == LinkStatus::OK) row.linkText = i % 7 == 0 ? "click here" : "garden tools";
        row.pageRank = static_cast<int>(i % 10);
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100000;
    const std::filesystem::path folder = argc > 2 ? argv[2] : "/tmp";
    const std::filesystem::path file = folder / ("veltrane-history-bench-" + std::to_string(::getpid()) + ".sqlite");
    // Both runs are built before any clock starts, so the store figure leaves out the cost of
    // making the rows.
    const std::vector<CheckedLink> before = Rows(count, 0);
    const std::vector<CheckedLink> after = Rows(count, 1);
    double storeSeconds = 0;
    {
        HistoryStore store(file.string());
        for (const auto* rows : {&before, &after}) {
            const auto start = Clock::now();
            const long long run = store.BeginRun(RunKind::Backlinks, "garden-tools.com", "authority=toolbar", "", false);
            // Rows go in by batches of 1000, and the min cuts the last one short: 2500 rows give
            // 1000, 1000 and 500.
            for (std::size_t at = 0; at < rows->size(); at += 1000)
                store.AddLinkRows(run, {rows->begin() + static_cast<long>(at),
                                        rows->begin() + static_cast<long>(std::min(rows->size(), at + 1000))});
            store.FinishRun(run, RunState::Complete);
            storeSeconds += Seconds(start);
        }
    }
    const auto bytes = std::filesystem::file_size(file);
    std::printf("stored 2 x %zu rows in %.3f s (%.0f rows/s)\n", count, storeSeconds, 2.0 * count / storeSeconds);
    std::printf("file %.1f MB: %.1f bytes per row\n", bytes / 1e6, static_cast<double>(bytes) / (2.0 * count));
    {
        // A second store object opens the file, after the first has been destroyed at the end of
        // its block.
        HistoryStore store(file.string());
        const auto start = Clock::now();
        // Ids 1 and 2 stand for the before and after runs, which relies on the file being new and
        // on the order they were stored above.
        const std::vector<CheckedLink> oldRows = store.LinkRows(1);
        const std::vector<CheckedLink> newRows = store.LinkRows(2);
        const double readSeconds = Seconds(start);
        const std::vector<LinkChange> changes = LinkChanges({oldRows, false}, {newRows, false});
        // The second time counts from the same start as the first, so it includes the read.
        std::printf("changes: read %.3f s, compared %.3f s in all, %zu rows (%s)\n", readSeconds, Seconds(start),
                    changes.size(), LinkChangeSummary(changes).c_str());
    }
    std::printf("file kept for `veltrane history changes 1 2 --db %s`\n", file.c_str());
    return 0;
}
