// A picture of the deep link window after checking a backlink list with the link details:
// the stand-in's Ahrefs-format sample export imported, Check List run to its end. Run by hand,
// under a display:
//   xvfb-run -s "-screen 0 1280x800x24" build/default/tools/screenshots/backlinks_screenshot [out.png]

#include "StandinProcess.h"

#include "core/ServiceHosts.h"
#include "deeplink/DeepLinkWindow.h"
#include "gui/Dialogs.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ResultsGrid.h"
#include "standin/BacklinkContent.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace veltrane;

int main(int argc, char** argv) {
    // The last argument 0 keeps a value already set in the environment. Both variables must be in
    // place before the browser engine starts.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    // Qt requires this attribute to be set before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots/backlinks.png");

    StandinProcess standin(1);
    ServiceHosts hosts;
    hosts.linkIndex = standin.hostPort();
    hosts.pageRank = standin.hostPort();
    // The process id in the name keeps runs at the same time from overwriting each other's export.
    const std::string exportPath =
        (std::filesystem::temp_directory_path() / ("veltrane-ahrefs-" + std::to_string(getpid()) + ".csv")).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the import can read it.
    std::ofstream(exportPath, std::ios::binary)
        << standin::RenderSampleExport("ahrefs.csv",
                                       standin::SampleBacklinks(1, "garden-tools-3.com", standin.hostPort()));

    HiddenBrowserWindow web;
    DeepLinkWindow window(web, hosts);
    // Gives the import its path without a person at the dialog. The script is installed by
    // pointer, so it must outlive its use.
    Dialogs::Script script;
    script.pathAnswers.push_back(exportPath);
    Dialogs::InstallScript(&script);

    int status = 1;
    // Queued now but run only when events are processed, which is after ShowForUrl has begun.
    QTimer::singleShot(0, &window, [&] {
        window.findChild<QCheckBox*>("cbLinkDetails")->setChecked(true);
        window.findChild<QPushButton*>("bImportBacklinks")->click();
        window.findChild<QPushButton*>("bCheckList")->click();
        auto* poll = new QTimer(&window);
        // poll is captured by value because it is a local of the outer lambda, which has returned
        // by the first tick. The references reach main's own locals, which are still alive then.
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (window.RunInProgress()) return;
            poll->stop();
            // The detail columns, right of the specified four.
            window.ResultsTable()->scrollToBottom();
            window.ResultsTable()->horizontalScrollBar()->setValue(window.ResultsTable()->horizontalScrollBar()->maximum());
            window.grab().save(out);
            status = 0;
            window.findChild<QPushButton*>("TBXButton2")->click();
        });
        poll->start(200);
    });
    window.ShowForUrl("");
    // Uninstalled before script goes out of scope, so that no dialog is left with a dangling
    // pointer. The texts gathered in it can still be printed below.
    Dialogs::InstallScript(nullptr);
    std::filesystem::remove(exportPath);
    for (const auto& shown : script.shown)
        std::printf("%s\n", shown.text.c_str());
    return status;
}
