// A whole deep link run over 1000 linking pages with 100 workers, from Start to the end of
// the run, against a loopback server that answers every request at once. Prints the run
// time against the timer-tick floor, the longest stall of the user-interface thread (a
// 10 ms probe timer) and the peak memory.
//
//   xvfb-run -a build/default/bench/deeplink/deeplink_bench [pages] [workers] [--charts] [--standin SITE]
//   (or QT_QPA_PLATFORM=offscreen build/default/bench/deeplink/deeplink_bench)
// --charts: with the charts window open beside the window through the whole run.
// --standin SITE: SITE's linking pages from a veltrane-standin process instead (its 404s,
// stalls and time-outs included), pages being the site's list.

#include "StandinProcess.h"

#include "core/ServiceHosts.h"
#include "deeplink/DeepLinkWindow.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ResultsGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace veltrane;

using Clock = std::chrono::steady_clock;

namespace {

// cpp-httplib listens with a backlog of 5 (fixed when the packaged library was built).
// 100 workers connecting at once overflow it, and every dropped SYN costs the client a
// 1 s retransmission, which would measure the kernel rather than the scheduler. Calling
// listen() again on the bound socket widens its backlog.
void WidenListenBacklog(int port) {
    for (int fd = 3; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int listening = 0;
        socklen_t flagLength = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET ||
            ntohs(address.sin_port) != port)
            continue;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) == 0 && listening) listen(fd, 1024);
    }
}

// Inlink search page, export, linking pages and PageRank, all answered at once.
class InstantServer final {
public:
    explicit InstantServer(int pages) {
        server_.new_task_queue = [] { return new httplib::ThreadPool(128); };
        server_.Get("/search", [this](const httplib::Request& request, httplib::Response& response) {
            if (request.has_param("client")) {
                response.set_content("Rank_1:1:5\n", "text/plain");
                return;
            }
            response.set_content("<html><body><p>Inlinks</p><div>Export first 1000 results to <a href=\"http://" +
                                     hostPort_ + "/export?p=bench\">TSV</a></div></body></html>",
                                 "text/html");
        });
        server_.Get("/export", [this, pages](const httplib::Request&, httplib::Response& response) {
            std::string tsv;
            for (int i = 0; i < pages; ++i)
                tsv += "Page " + std::to_string(i) + "\thttp://site" + std::to_string(i) +
                       ".localhost:" + std::to_string(port_) + "/links.html\t12K\ttext/html\r\n";
            response.set_content(tsv, "text/plain");
        });
        server_.Get("/links.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><p>Friends</p><a href=\"http://bench-target.com/\">Bench "
                                 "<b>Target</b> &amp; more</a></body></html>",
                                 "text/html");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        WidenListenBacklog(port_);
        hostPort_ = "127.0.0.1:" + std::to_string(port_);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~InstantServer() {
        server_.stop();
        thread_.join();
    }
    const std::string& hostPort() const { return hostPort_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::string hostPort_;
};

// CPU time of the calling thread: tells a busy user-interface thread from a starved one.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    std::vector<int> numbers;
    bool withCharts = false;
    std::string standinSite;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--charts")
            withCharts = true;
        else if (arg == "--standin" && i + 1 < argc)
            standinSite = argv[++i];
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int pages = numbers.size() > 0 ? numbers[0] : 1000;
    const int workers = numbers.size() > 1 ? numbers[1] : 100;

    std::unique_ptr<InstantServer> server;
    std::unique_ptr<StandinProcess> standin;
    ServiceHosts hosts;
    if (standinSite.empty()) {
        server = std::make_unique<InstantServer>(pages);
        hosts.linkIndex = server->hostPort();
    } else {
        standin = std::make_unique<StandinProcess>(1);
        hosts.linkIndex = standin->hostPort();
    }
    hosts.pageRank = hosts.linkIndex;
    HiddenBrowserWindow web;
    DeepLinkWindow window(web, hosts);
    window.findChild<QSpinBox*>("edNum")->setValue(workers);
    window.findChild<QLineEdit*>("cbURL")->setText(
        QString::fromStdString(standinSite.empty() ? "bench-target.com" : standinSite));
    // On screen, as in the program, so that its repaints count too.
    window.show();
    if (withCharts) window.findChild<QPushButton*>("bCharts")->click();
    const long rssBefore = PeakRssKiB();

    Clock::time_point started;
    // The probe fires every 10 ms unless the user-interface thread is busy.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    Clock::time_point lastProbe;
    Clock::duration worstStall{};
    Clock::duration worstCheckStall{}; // once the link checks have begun
    Clock::time_point worstStallAt;
    Clock::time_point listed, ended;
    struct Stall {
        double at, ms, cpuMs;
    };
    std::vector<Stall> stalls; // over 20 ms, for the tick log
    double lastCpuMs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double cpuMs = ThreadCpuMs();
        const double cpuSpent = cpuMs - lastCpuMs;
        lastCpuMs = cpuMs;
        if (lastProbe != Clock::time_point{}) {
            const auto stall = now - lastProbe - std::chrono::milliseconds(10);
            if (listed != Clock::time_point{}) worstCheckStall = std::max(worstCheckStall, stall);
            if (stall > worstStall) {
                worstStall = stall;
                worstStallAt = now;
            }
            if (stall > std::chrono::milliseconds(20))
                stalls.push_back({std::chrono::duration<double>(now - started).count(),
                                  std::chrono::duration<double, std::milli>(stall).count(), cpuSpent});
        }
        lastProbe = now;
    });

    auto* timer3 = window.findChild<QTimer*>("Timer3");
    int scheduledTicks = 0;
    const bool verbose = std::getenv("DEEPLINK_BENCH_TICKS") != nullptr;
    QObject::connect(timer3, &QTimer::timeout, [&] {
        ++scheduledTicks;
        if (!verbose) return;
        const StringTable& table = window.ResultsTable()->Table();
        int reported = 0;
        for (int row = 1; row < table.RowCount(); ++row)
            reported += !table.Cell(1, row).empty();
        std::printf("tick %2d at %6.3f s: %d rows reported\n", scheduledTicks,
                    std::chrono::duration<double>(Clock::now() - started).count(), reported);
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (listed == Clock::time_point{} && timer3->isActive()) listed = Clock::now();
        if (!window.RunInProgress()) {
            ended = Clock::now();
            app.quit();
        }
    });
    QTimer::singleShot(0, [&] {
        started = Clock::now();
        window.findChild<QPushButton*>("bStart")->click();
        probe.start(10);
        watch.start(5);
    });
    app.exec();

    const double seconds = std::chrono::duration<double>(ended - started).count();
    const double acquisition = std::chrono::duration<double>(listed - started).count();
    const int acquisitionTicks = static_cast<int>(std::ceil(acquisition - 0.05));
    const StringTable& results = window.ResultsTable()->Table();
    const int checkedPages = std::min(standin ? results.RowCount() - 1 : pages, 1000);
    const int floorTicks = acquisitionTicks + (checkedPages + workers - 1) / workers + 1;
    int ok = 0;
    for (int row = 1; row < results.RowCount(); ++row)
        ok += results.Cell(1, row) == "OK";
    std::printf("pages %d, workers %d%s: %d rows OK\n", checkedPages, workers, withCharts ? ", charts open" : "", ok);
    std::printf("run %.2f s (list in place after %.2f s = %d acquisition ticks, %d scheduler ticks)\n", seconds,
                acquisition, acquisitionTicks, scheduledTicks);
    std::printf("tick floor %d s, run/floor %.3f (goal <= 1.10)\n", floorTicks, seconds / floorTicks);
    std::printf("longest UI stall %.1f ms at %.2f s; %.1f ms once the link checks began (goal <= 50)\n",
                std::chrono::duration<double, std::milli>(worstStall).count(),
                std::chrono::duration<double>(worstStallAt - started).count(),
                std::chrono::duration<double, std::milli>(worstCheckStall).count());
    if (verbose)
        for (const auto& stall : stalls)
            std::printf("  stall %.1f ms ending at %.3f s, %.1f ms of it on the CPU\n", stall.ms, stall.at,
                        stall.cpuMs);
    std::printf("peak RSS %.1f MiB (%.1f MiB before Start)\n", PeakRssKiB() / 1024.0, rssBefore / 1024.0);
    if (standin) return ok > 0 ? 0 : 1; // the stand-in's sites have broken pages by design
    return ok == std::min(pages, 1000) ? 0 : 1;
}
