// A keyword run of N phrases through the main window against veltrane-standin, timed
// against the floor that the fixed waits alone would take: the page requests are served
// on 2000 ms timer ticks, the worker polls once a second and pauses 500 ms after each
// phrase. Everything else (page loads, PageRank lookups, count pages, grid steps) is
// overhead, reported as the ratio of the real run time to that floor.
//
// keywords_bench [phrases=10] [--screenshot PATH] [--charts PATH]

#include "StandinProcess.h"

#include "core/ServiceHosts.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ResultsGrid.h"
#include "keywords/KeywordRun.h"
#include "keywords/MainWindow.h"

#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace veltrane;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t kTickMs = 2000;

const char* const kPhrases[] = {"espresso beans", "mountain bikes", "garden tools",     "running shoes",
                                "solar panels",   "yoga mats",      "electric kettles", "hiking boots",
                                "desk lamps",     "wool blankets",  "kitchen knives",   "rain jackets"};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The run with every page, lookup and grid step taking no time: the worker posts, the
// first tick at or after the post navigates, the next tick captures, the first poll at or
// after that sees the page, then the pause. firstTickMs: the first tick after Start.
double FloorMs(int phrases, double firstTickMs) {
    double t = 0;
    for (int p = 0; p < phrases; ++p) {
        double navigate = firstTickMs;
        while (navigate < t)
            navigate += kTickMs;
        const double captured = navigate + kTickMs;
        double poll = t;
        while (poll < captured)
            poll += kPollIntervalMs;
        t = poll + kPhrasePauseMs;
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    int phrases = 10;
    std::string screenshot;
    std::string chartsPicture;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (arg == "--charts" && i + 1 < argc)
            chartsPicture = argv[++i];
        else
            phrases = std::atoi(argv[i]);
    }
    const int available = static_cast<int>(sizeof kPhrases / sizeof *kPhrases);
    if (phrases < 1 || phrases > available) {
        std::fprintf(stderr, "usage: keywords_bench [phrases 1..%d] [--screenshot PATH] [--charts PATH]\n", available);
        return 2;
    }

    StandinProcess standin;
    const std::string host = standin.hostPort();

    VeltraneApplication app(argc, argv);
    Dialogs::Script script; // a refusal would otherwise wait for a click
    Dialogs::InstallScript(&script);
    auto browser = std::make_unique<HiddenBrowserWindow>();
    auto window = std::make_unique<MainWindow>(*browser, ServiceHosts{host, host, host}, [](const std::string&) {});
    window->show();
    auto* grid = window->findChild<ResultsGrid*>("gRes");
    auto* timer = window->findChild<QTimer*>("Timer1");
    auto* progress = window->findChild<QProgressBar*>("barProgress");
    auto* phrasesEdit = window->findChild<QPlainTextEdit*>("Memo1");
    auto* startButton = window->findChild<QPushButton*>("bStart");
    if (!grid || !timer || !progress || !phrasesEdit || !startButton) {
        std::fprintf(stderr, "the main window lacks a control the benchmark drives\n");
        return 1;
    }

    std::string memo;
    for (int p = 0; p < phrases; ++p)
        memo += std::string(kPhrases[p]) + "\n";
    phrasesEdit->setPlainText(QString::fromStdString(memo));

    std::vector<double> ticks;
    Clock::time_point start;
    Clock::time_point harvested;
    QObject::connect(timer, &QTimer::timeout, [&] { ticks.push_back(Ms(Clock::now() - start)); });
    QObject::connect(progress, &QProgressBar::valueChanged, [&](int v) {
        if (v >= 20 && harvested == Clock::time_point()) harvested = Clock::now();
    });

    start = Clock::now();
    QTest::mouseClick(startButton, Qt::LeftButton);
    {
        // A real event loop, as in the program: it wakes for each of the worker's steps at
        // once, where QTest::qWaitFor would sleep 10 ms between rounds.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&loop, &window] {
            if (!window->AnalysisRunning()) loop.quit();
        });
        check.start(20);
        QTimer::singleShot(600000, &loop, [&loop] { loop.exit(1); });
        if (loop.exec() != 0) {
            std::fprintf(stderr, "the run did not end within 10 minutes\n");
            return 1;
        }
    }
    const double total = Ms(Clock::now() - start);
    const double phaseOne = harvested == Clock::time_point() ? total : Ms(harvested - start);
    if (ticks.empty()) {
        std::fprintf(stderr, "Timer1 never ticked\n");
        return 1;
    }
    const double floor = FloorMs(phrases, ticks.front());

    int results = 0, counted = 0, averages = 0;
    for (int r = 2; r < grid->RowCount(); ++r) {
        if (!grid->Cell(0, r).empty()) ++results;
        if (!grid->Cell(3, r).empty() || !grid->Cell(4, r).empty()) ++counted;
        if (grid->Cell(2, r) == kAveragesLabel && !grid->Cell(5, r).empty()) ++averages;
    }

    std::printf("phrases            %d\n", phrases);
    std::printf("result rows        %d (rows with counts: %d, averages rows: %d)\n", results, counted, averages);
    std::printf("first timer tick   %.0f ms after Start\n", ticks.front());
    std::printf("phase 1 (harvest)  %.0f ms\n", phaseOne);
    std::printf("phase 2 (counts)   %.0f ms\n", total - phaseOne);
    std::printf("total              %.0f ms\n", total);
    std::printf("floor              %.0f ms (2000 ms ticks, 1000 ms polls, 500 ms pauses)\n", floor);
    std::printf("ratio              %.3f (goal <= 1.10)\n", total / floor);

    if (!screenshot.empty()) {
        grid->scrollToTop();
        if (!window->grab().save(QString::fromStdString(screenshot)))
            std::fprintf(stderr, "cannot save %s\n", screenshot.c_str());
    }
    if (!chartsPicture.empty()) {
        QTest::mouseClick(window->findChild<QPushButton*>("bCharts"), Qt::LeftButton);
        auto* charts = window->findChild<QWidget*>("ChartsWindow");
        QTest::qWait(300); // mapped and painted under a window manager-less X server
        if (!charts || !charts->grab().save(QString::fromStdString(chartsPicture)))
            std::fprintf(stderr, "cannot save %s\n", chartsPicture.c_str());
    }

    window.reset();
    browser.reset();
    Dialogs::InstallScript(nullptr);
    return results > 0 && averages == phrases ? 0 : 1;
}
