// Check List in the deep link window over a list of linking pages, from the click to the
// end of the run: the run time, the longest stall of the user-interface thread (a 10 ms
// probe timer) and the statuses. bench/cli/compare.sh runs it beside the backlinks command
// on the same pages.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/deeplink/checklist_bench LIST SITE PAGERANK_HOST [workers]

#include "core/ServiceHosts.h"
#include "deeplink/DeepLinkWindow.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ResultsGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace veltrane;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: checklist_bench LIST SITE PAGERANK_HOST [workers]\n");
        return 2;
    }
    QApplication app(argc, argv);
    const int workers = argc > 4 ? std::atoi(argv[4]) : 50;
    ServiceHosts hosts;
    hosts.pageRank = argv[3];
    HiddenBrowserWindow web;
    DeepLinkWindow window(web, hosts);
    window.findChild<QSpinBox*>("edNum")->setValue(workers);
    window.findChild<QLineEdit*>("cbURL")->setText(QString::fromUtf8(argv[2]));
    {
        StringTable& table = window.ResultsTable()->Table();
        RepaintGuard guard(table);
        std::ifstream list(argv[1]);
        int row = 0;
        for (std::string url; std::getline(list, url);) {
            if (url.empty()) continue;
            table.SetRowCount(++row + 1);
            table.SetCell(0, row, url);
        }
    }
    // On screen, as in the program, so that its repaints count too.
    window.show();

    Clock::time_point started, ended, lastProbe;
    Clock::duration worstStall{};
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (lastProbe != Clock::time_point{}) worstStall = std::max(worstStall, now - lastProbe - 10ms);
        lastProbe = now;
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (window.RunInProgress()) return;
        ended = Clock::now();
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        window.findChild<QPushButton*>("bCheckList")->click();
        probe.start(10);
        watch.start(5);
    });
    app.exec();

    const StringTable& results = window.ResultsTable()->Table();
    std::map<std::string, int> statuses;
    for (int row = 1; row < results.RowCount(); ++row)
        ++statuses[results.Cell(1, row)];
    std::printf("Check List: %d pages, %d workers, %.3f s; longest UI stall %.1f ms\n", results.RowCount() - 1, workers,
                std::chrono::duration<double>(ended - started).count(),
                std::chrono::duration<double, std::milli>(worstStall).count());
    for (const auto& [status, count] : statuses)
        std::printf("  %6d %s\n", count, status.empty() ? "(not checked)" : status.c_str());
    return 0;
}
