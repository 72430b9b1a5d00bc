// A history for timing veltrane report: a year of weekly runs of one site, each week a link
// check of 10,000 rows (200 linking sites, three rows in four OK, a few sites losing their
// links each week) and a rank run of 200 phrases in one market to depth 30 for the site and
// two competitors, written through the store's own functions; the runs' dates are then set a
// week apart.
//   report_bench [weeks=52] [links=10000] [phrases=200] [folder=/tmp]
// then bench/report/report.sh times the report to HTML and to PDF on the file it names.

#include "rank/RankHistory.h"
#include "store/HistoryConnection.h"
#include "store/HistoryStore.h"

#include <QCoreApplication>
#include <QDate>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace veltrane;

const std::vector<std::string> kDomains = {"garden-tools.com", "green-thumb-tools.com", "yard-master.com"};

std::vector<CheckedLink> LinkRows(std::size_t count, int week) {
    std::vector<CheckedLink> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        CheckedLink& row = rows[i];
        const std::size_t site = i % 200;
        row.url =
            "http://www.site-" + std::to_string(site) + "-garden.example/articles/page-" + std::to_string(i) + ".html";
        row.checked = true;
        const bool siteLost = (site + static_cast<std::size_t>(week) * 3) % 200 < 3;
        row.status = i % 4 == 3 || siteLost ? LinkStatus::LinkNotFound : LinkStatus::OK;
        if (row.status == LinkStatus::OK) row.linkText = i % 7 == 0 ? "click here" : "garden tools <b>& more</b>";
        row.pageRank = static_cast<int>((i + static_cast<std::size_t>(week)) % 10);
    }
    return rows;
}

// Thirty results a phrase; each domain drifts through the pages from week to week, and is
// sometimes beyond the depth.
std::vector<RankSerp> RankSerps(std::size_t phrases, int week) {
    std::vector<RankSerp> serps;
    for (std::size_t p = 0; p < phrases; ++p) {
        RankSerp serp;
        serp.phrase = "garden tool " + std::to_string(p);
        std::vector<std::string> hosts(30);
        for (std::size_t i = 0; i < hosts.size(); ++i)
            hosts[i] = "other-" + std::to_string((p * 7 + i) % 97) + ".example";
        for (std::size_t d = 0; d < kDomains.size(); ++d) {
            const std::size_t place = (p * (d + 3) + static_cast<std::size_t>(week) * (d + 1)) % 40;
            if (place < hosts.size()) hosts[place] = kDomains[d];
        }
        for (std::size_t i = 0; i < hosts.size(); ++i)
            serp.organic.push_back({static_cast<int>(i + 1), "https://" + hosts[i] + "/" + std::to_string(p) + "/",
                                    "Garden tool " + std::to_string(p), hosts[i]});
        if ((p + static_cast<std::size_t>(week)) % 3 == 0)
            serp.features.push_back({SerpFeature::AnswerBox, {"https://" + kDomains[p % 3] + "/answer"}});
        if (p % 4 == 0) serp.features.push_back({SerpFeature::PeopleAlsoAsk, {}});
        serps.push_back(std::move(serp));
    }
    return serps;
}

void Date(const HistoryStore& store, long long run, const QDate& day, const char* time) {
    const QString at = day.toString(Qt::ISODate) + "T" + time + "Z";
    store.Connection().Run("UPDATE history_runs SET started = :at, finished = :at WHERE id = :id",
                           {{":at", at}, {":id", run}}, "the run's date");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int weeks = argc > 1 ? std::stoi(argv[1]) : 52;
    const std::size_t links = argc > 2 ? std::stoul(argv[2]) : 10000;
    const std::size_t phrases = argc > 3 ? std::stoul(argv[3]) : 200;
    const std::filesystem::path folder = argc > 4 ? argv[4] : "/tmp";
    const std::filesystem::path file = folder / ("veltrane-report-bench-" + std::to_string(::getpid()) + ".sqlite");
    const auto start = std::chrono::steady_clock::now();
    HistoryStore store(file.string());
    const QDate first(2026, 1, 5);
    for (int week = 0; week < weeks; ++week) {
        const QDate day = first.addDays(7LL * week);
        const std::vector<CheckedLink> rows = LinkRows(links, week);
        const long long linkRun = store.BeginRun(RunKind::Backlinks, kDomains[0], "authority=toolbar", "", false);
        store.AddLinkRows(linkRun, rows);
        store.FinishRun(linkRun, RunState::Complete);
        Date(store, linkRun, day, "06:00:00");
        const std::vector<RankSerp> serps = RankSerps(phrases, week);
        const long long rankRun =
            store.BeginRun(RunKind::Rank, RankRunTarget(kDomains), "search=serpapi", "depth=30", false);
        store.AddRankSerps(rankRun, serps, static_cast<long long>(serps.size() * kDomains.size()));
        store.FinishRun(rankRun, RunState::Complete);
        Date(store, rankRun, day, "07:00:00");
    }
    std::printf("stored %d weeks of %zu links and %zu phrases x %zu domains in %.1f s: %s\nperiod: --from %s --to %s\n",
                weeks, links, phrases, kDomains.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), file.c_str(),
                first.toString(Qt::ISODate).toStdString().c_str(),
                first.addDays(7LL * (weeks - 1)).toString(Qt::ISODate).toStdString().c_str());
    return 0;
}
