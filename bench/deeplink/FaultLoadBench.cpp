// The link checks of a deep link run over `pages` linking pages with `workers` workers,
// one in `every` of them hostile (endless body, 2 GiB body, byte drip, header drip, redirect
// loop, reset mid-body, no answer) and 30 % of the ordinary ones slow (1 to 3 s). The list is
// put in the deep link window as the inlink export would, and its scheduler timer runs the
// workers. Prints the run time and the time from the last worker start to the end, peak
// memory against the base before the run, the longest stall of the user-interface thread
// (10 ms probe timer), and how the rows ended.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/deeplink/fault_load_bench [pages=1000] [workers=100] [every=10]

#include "FakePageBrowser.h"
#include "HostilePages.h"
#include "LinkingPagesServer.h"

#include "core/ServiceHosts.h"
#include "core/StringTable.h"
#include "deeplink/DeepLinkWindow.h"
#include "gui/ResultsGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

using namespace veltrane;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int pageCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int workers = argc > 2 ? std::atoi(argv[2]) : 100;
    const int every = argc > 3 ? std::atoi(argv[3]) : 10;

    LinkingPagesServer pages(128);
    RawHttpServer hostile(ServeHostilePage);
    std::vector<std::string> urls;
    int hostileCount = 0;
    for (int i = 0; i < pageCount; ++i) {
        if (i % every == every / 2) {
            const std::string& path = HostilePaths()[static_cast<std::size_t>(hostileCount++) % HostilePaths().size()];
            urls.push_back("http://h" + std::to_string(i) + ".localhost:" + std::to_string(hostile.port()) + path);
            continue;
        }
        const std::string host = "o" + std::to_string(i) + ".localhost";
        const auto delay = i % 10 < 3 ? std::chrono::milliseconds(1000 + (i * 37) % 2000) : 0ms;
        pages.SetPage(host, {"<html><body><p>Links</p><a href=\"http://site.test/" + std::to_string(i) +
                                 "\">Text " + std::to_string(i % 7) + "</a></body></html>",
                             delay});
        urls.push_back(pages.PageUrl(host, "/links"));
    }

    FakePageBrowser browser;
    ServiceHosts hosts;
    hosts.pageRank = pages.hostPort();
    DeepLinkWindow window(browser, hosts);
    window.findChild<QLineEdit*>("cbURL")->setText("site.test");
    window.findChild<QSpinBox*>("edNum")->setValue(workers);
    StringTable& table = window.ResultsTable()->Table();
    for (const auto& url : urls) table.AddResultRow({url});

    // The longest gap between probe ticks beyond their 10 ms interval.
    QTimer probe;
    probe.setInterval(10);
    auto lastProbe = Clock::now();
    long long longestStallMs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestStallMs =
            std::max<long long>(longestStallMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProbe).count() - 10);
        lastProbe = now;
    });

    const long baseKiB = RssKiB();
    QTimer* timer3 = window.findChild<QTimer*>("Timer3");
    const auto start = Clock::now();
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!timer3->isActive()) app.quit();
    });
    probe.start();
    watch.start();
    lastProbe = Clock::now();
    timer3->start();
    // The last worker start, as the servers see it: the last new request that reached them
    // (a worker connects at once; each hop of the redirect loop counts too, so this errs late).
    Clock::time_point lastStart = start;
    QTimer requests;
    requests.setInterval(20);
    int lastCount = 0;
    QObject::connect(&requests, &QTimer::timeout, [&] {
        const int count = pages.PageRequests() + hostile.Accepted();
        if (count != lastCount) {
            lastCount = count;
            lastStart = Clock::now();
        }
    });
    requests.start();
    app.exec();
    const auto end = Clock::now();

    std::map<std::string, int> statuses;
    for (int r = 1; r < table.RowCount(); ++r) ++statuses[table.Cell(1, r)];
    const double runS = std::chrono::duration<double>(end - start).count();
    const double tailS = std::chrono::duration<double>(end - lastStart).count();
    std::printf("pages %d (hostile %d), workers %d\n", pageCount, hostileCount, workers);
    std::printf("run %.1f s; from the last request reaching a server to the end %.1f s (goal <= 70 s)\n", runS, tailS);
    std::printf("memory: base %ld MiB, peak %ld MiB, growth %ld MiB (goal < %d MiB)\n", baseKiB / 1024,
                PeakRssKiB() / 1024, (PeakRssKiB() - baseKiB) / 1024, workers * 16);
    std::printf("longest stall of the user-interface thread: %lld ms (goal < 50 ms)\n", longestStallMs);
    for (const auto& [status, count] : statuses) std::printf("  %-16s %d\n", status.empty() ? "(empty)" : status.c_str(), count);
    return 0;
}
