// A history for timing the link profile commands: runs of one site with rows shaped like a
// stand-in run (linking pages of 1000 sites, three in four OK); in each run another ten sites
// lose every link, so every run has lost and new domains against the one before.
//   profile_bench [runs=20] [rows=100000] [folder=/tmp]
// then time `veltrane history domains` and `veltrane history velocity --site garden-tools.com`
// with --db on the file it names.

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

std::vector<CheckedLink> Rows(std::size_t count, int run) {
    std::vector<CheckedLink> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        CheckedLink& row = rows[i];
        const std::size_t site = i % 1000;
        row.url = "http://www.site-" + std::to_string(site) + "-garden.localhost:40000/articles/page-" +
                  std::to_string(i) + ".html?to=garden-tools.com";
        row.checked = true;
        const bool siteLost = site / 10 == static_cast<std::size_t>(run) % 100;
        row.status = i % 4 == 3 || siteLost ? LinkStatus::LinkNotFound : LinkStatus::OK;
        if (row.status == LinkStatus::OK) row.linkText = i % 7 == 0 ? "click here" : "garden tools";
        row.pageRank = static_cast<int>((i + static_cast<std::size_t>(run)) % 10);
    }
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::stoi(argv[1]) : 20;
    const std::size_t count = argc > 2 ? std::stoul(argv[2]) : 100000;
    const std::filesystem::path folder = argc > 3 ? argv[3] : "/tmp";
    const std::filesystem::path file = folder / ("veltrane-profile-bench-" + std::to_string(::getpid()) + ".sqlite");
    const auto start = std::chrono::steady_clock::now();
    HistoryStore store(file.string());
    for (int r = 0; r < runs; ++r) {
        const std::vector<CheckedLink> rows = Rows(count, r);
        const long long run = store.BeginRun(RunKind::Backlinks, "garden-tools.com", "authority=toolbar", "", false);
        for (std::size_t at = 0; at < rows.size(); at += 5000)
            store.AddLinkRows(run, {rows.begin() + static_cast<long>(at),
                                    rows.begin() + static_cast<long>(std::min(rows.size(), at + 5000))});
        store.FinishRun(run, RunState::Complete);
    }
    std::printf("stored %d x %zu rows in %.1f s: %s\n", runs, count,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), file.c_str());
    return 0;
}
