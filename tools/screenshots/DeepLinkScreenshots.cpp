// Runs one deep link analysis against a private stand-in and saves pictures of the deep
// link window, of each of its charts and of the filtered results window. Run by hand,
// under a display:
//   xvfb-run -s "-screen 0 1280x800x24" build/default/tools/screenshots/deeplink_screenshots [site] [out-dir]

#include "StandinProcess.h"

#include "core/ServiceHosts.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilteredResultsDialog.h"
#include "gui/ChartsWindow.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ResultsGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace veltrane;

namespace {

// Each chart the window shows, as charts-<name>.png.
void SaveCharts(DeepLinkWindow& window, const QString& outDir) {
    window.findChild<QPushButton*>("bCharts")->click();
    // Fetched only after the click on bCharts, since the pointer is used below without a null
    // check.
    ChartsWindow* charts = window.Charts();
    const std::pair<const char*, const char*> pages[] = {
        {"linkTexts", "link-texts"},
        {"statuses", "statuses"},
        {"linkDetails", "link-details"},
        {"referringDomains", "referring-domains"}};
    for (const auto& [page, name] : pages) {
        // A page that ShowPage turns down gets no picture; the others are still saved.
        if (!charts->ShowPage(page)) continue;
        // Lets pending layout and paint events run, so that the grab shows the page just chosen.
        QCoreApplication::processEvents();
        const QString path = outDir + "/charts-" + QString::fromLatin1(name) + ".png";
        if (!charts->grab().save(path)) std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    }
    charts->close();
}

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a value the caller has already exported; both variables are set before Qt
    // WebEngine can start and read them.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    // Qt takes this attribute only before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const std::string site = argc > 1 ? argv[1] : "garden-tools-3.com";
    const QString outDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("docs/screenshots");

    StandinProcess standin(1);
    ServiceHosts hosts;
    hosts.linkIndex = standin.hostPort();
    hosts.pageRank = standin.hostPort();
    HiddenBrowserWindow web;
    DeepLinkWindow window(web, hosts);
    FilteredResultsDialog& filter = *window.FilteredResults();

    int status = 1;
    // Nothing here calls app.exec(): this timer fires once ShowForUrl below runs an event loop,
    // and the rest of the sequence hangs off it.
    QTimer::singleShot(0, &window, [&] {
        window.findChild<QPushButton*>("bStart")->click();
        auto* poll = new QTimer(&window);
        // poll is captured by value because it is a local of the outer lambda, which has returned
        // by the first tick; a reference would dangle.
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (window.RunInProgress()) return;
            // Stopped first, as the steps below process events and a further tick would start the
            // whole sequence again.
            poll->stop();
            window.findChild<QComboBox*>("cb1")->setCurrentText(QStringLiteral("Containing"));
            window.findChild<QLineEdit*>("ed1")->setText(QStringLiteral("garden"));
            window.OccurrenceTable()->selectRow(0);
            window.grab().save(outDir + "/deep-link-window.png");
            // The referring domains' tab, then back to the link texts.
            auto* tabs = window.findChild<QTabWidget*>("tabCounts");
            tabs->setCurrentWidget(window.DomainTable());
            window.grab().save(outDir + "/deep-link-window-domains.png");
            tabs->setCurrentIndex(0);
            SaveCharts(window, outDir);
            // Armed before the click on TBXButton1, so it can still fire if that click does not
            // return until the dialog closes.
            QTimer::singleShot(300, &filter, [&] {
                filter.grab().save(outDir + "/filtered-results.png");
                filter.accept();
                // The exit code stays 1 unless the sequence gets this far.
                status = 0;
                window.findChild<QPushButton*>("TBXButton2")->click();
            });
            window.findChild<QPushButton*>("TBXButton1")->click();
        });
        poll->start(200);
    });
    window.ShowForUrl(site);
    // One grid row is left out of the count: a RowCount of 41 prints as 40 rows.
    std::printf("%s: %d rows\n", site.c_str(), window.ResultsTable()->RowCount() - 1);
    return status;
}
