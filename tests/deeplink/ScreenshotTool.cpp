// Runs one deep link analysis against a private stand-in and saves pictures of the deep
// link window and of the filtered results window. Run by hand, under a display:
//   xvfb-run -s "-screen 0 1280x800x24" build/default/tests/deeplink/deeplink_screenshots [site] [out-dir]

#include "StandinProcess.h"

#include "app/ServiceHosts.h"
#include "app/Windows.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilterForm.h"
#include "platform/Dialogs.h"
#include "platform/ResultsGrid.h"
#include "web/WebForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    // Qt needs this attribute before the application object is constructed.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const std::string site = argc > 1 ? argv[1] : "garden-tools-3.com";
    const QString outDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("docs/screenshots");

    StandinProcess standin(1);
    // Both services are pointed at the local process before a window exists or a run starts.
    Hosts().linkIndex = standin.hostPort();
    Hosts().pageRank = standin.hostPort();
    TfrmWEB web;
    Tfrm2 window;
    TFilterForm filter;
    frmWEB = &web;
    frm2 = &window;
    FilterForm = &filter;

    // Failure is assumed until the innermost callback has saved the second picture.
    int status = 1;
    // Queued now and run by the event loop inside ShowForURL, which is the only loop this program
    // enters.
    QTimer::singleShot(0, &window, [&] {
        window.findChild<QPushButton*>("bStart")->click();
        auto* poll = new QTimer(&window);
        // poll is captured by value because it is a local of the outer callback, which has
        // returned by the first timeout. The references go to locals of main, which are still
        // alive.
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (window.RunInProgress()) return;
            poll->stop();
            window.findChild<QComboBox*>("cb1")->setCurrentText(QStringLiteral("Containing"));
            window.findChild<QLineEdit*>("ed1")->setText(QStringLiteral("garden"));
            window.OccurrenceTable()->selectRow(0);
            window.grab().save(outDir + "/deep-link-window.png");
            // This must be queued before the click on TBXButton1, because that click returns only
            // after the filtered window has closed. The delay gives the window time to paint.
            QTimer::singleShot(300, &filter, [&] {
                filter.grab().save(outDir + "/filtered-results.png");
                filter.accept();
                status = 0;
                // Closing the main window lets ShowForURL return, so main can print the row count.
                window.findChild<QPushButton*>("TBXButton2")->click();
            });
            window.findChild<QPushButton*>("TBXButton1")->click();
        });
        poll->start(200);
    });
    window.ShowForURL(site);
    std::printf("%s: %d rows\n", site.c_str(), window.ResultsTable()->RowCount() - 1);
    return status;
}
