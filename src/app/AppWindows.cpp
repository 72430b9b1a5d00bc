/*
 * Builds the program's windows around one hidden browser, joins them together and ends the program
 * once the main window is gone. The identity member is constructed first, so the name, icon and
 * quit rule are set before a window exists. The main window passes URLs to the deep link window
 * through a callback.
 */
#include "app/AppWindows.h"

#include "deeplink/FilteredResultsDialog.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

// The icon lives in the application's resources, built with this library.
static void InitResources() {
    Q_INIT_RESOURCE(veltrane);
}

namespace veltrane {

bool QuitWhenClosed::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        // The filter sees the close event before the window has answered it, so visibility is
        // checked on a later pass of the event loop. A refused close leaves the window visible and
        // the program running.
        QTimer::singleShot(0, qApp, [watched] {
            if (auto* w = qobject_cast<QWidget*>(watched); w && !w->isVisible()) QCoreApplication::quit();
        });
    }
    return false;
}

AppWindows::ApplicationIdentity::ApplicationIdentity(QApplication& app) {
    InitResources();
    app.setApplicationName("Veltrane");
    app.setApplicationDisplayName(QString());
    app.setWindowIcon(QIcon(":/veltrane.svg"));
    app.setQuitOnLastWindowClosed(false);
}

// The callback uses a member built after the main window, so it must not be called until
// construction has finished.
AppWindows::AppWindows(QApplication& app, const ServiceHosts& hosts, DataServices* services)
    : identity_(app),
      mainWindow_(hiddenBrowser_, hosts, [this](const std::string& url) { deepLinkWindow_.ShowForUrl(url); }),
      deepLinkWindow_(hiddenBrowser_, hosts, &mainWindow_) {
    mainWindow_.installEventFilter(&quitWhenClosed_);
    mainWindow_.SetDataServices(services);
    deepLinkWindow_.SetDataServices(services);
}

AppWindows::~AppWindows() = default;

void AppWindows::ShowMainWindow() {
    // The main window centres itself when it is first shown.
    mainWindow_.show();
}

FilteredResultsDialog& AppWindows::FilteredResults() {
    return *deepLinkWindow_.FilteredResults();
}

} // namespace veltrane
