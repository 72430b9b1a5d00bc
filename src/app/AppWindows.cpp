#include "app/AppWindows.h"

#include "app/ProjectForms.h"
#include "deeplink/FilteredResultsDialog.h"
#include "gui/DesktopNotice.h"
#include "rank/RankFigures.h"
#include "store/KeyStore.h"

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

AppWindows::AppWindows(QApplication& app, const ServiceHosts& hosts, DataServices* services)
    : identity_(app),
      mainWindow_(hiddenBrowser_, hosts, [this](const std::string& url) { deepLinkWindow_.ShowForUrl(url); }),
      deepLinkWindow_(hiddenBrowser_, hosts, &mainWindow_) {
    mainWindow_.installEventFilter(&quitWhenClosed_);
    mainWindow_.SetDataServices(services);
    deepLinkWindow_.SetDataServices(services);
    projectsSetup_.location = services ? services->history : std::string();
    projectsSetup_.applyForm = ApplyProjectFormByCommandRules;
    projectsSetup_.program = ProjectRunProgram();
    projectsSetup_.storeSecret = [](const std::string& name, const std::string& secret) {
        return StoreKeyringSecret(name, secret);
    };
    projectsSetup_.openRun = [this](HistoryStore& store, const RunRecord& run) { ShowProjectRun(store, run); };
    projectsSetup_.notify = [](const std::string& title, const std::string& text) { ShowDesktopNotice(title, text); };
    projectsSetup_.rankFigures = RankFiguresOverRuns;
    mainWindow_.SetRankFigures(RankFiguresOverRuns);
    const auto open = [this](QWidget* owner) { OpenProjects(owner); };
    mainWindow_.SetProjectsOpener(open);
    deepLinkWindow_.SetProjectsOpener(open);
}

AppWindows::~AppWindows() = default;

void AppWindows::ShowMainWindow() {
    // The main window centres itself when it is first shown.
    mainWindow_.show();
}

ProjectsWindow* AppWindows::OpenProjects(QWidget* owner) {
    // Over the window it is opened from, so that a modal deep link window does not block it;
    // a run going on keeps the window where it is.
    if (projects_ && projects_->parentWidget() != owner && !projects_->Running()) {
        projects_->close();
        delete projects_.data();
    }
    return ShowProjectsWindow(projects_, projectsSetup_, projects_ ? projects_->parentWidget() : owner);
}

void AppWindows::ShowProjectRun(HistoryStore& store, const RunRecord& run) {
    QWidget* window = &mainWindow_;
    if (IsLinkRun(run.kind)) {
        deepLinkWindow_.ShowRecordedRun(store, run);
        window = &deepLinkWindow_;
    } else {
        mainWindow_.ShowRecordedRun(store, run);
    }
    // The deep link window opens modally from the main window; from a project's alert it opens
    // beside the projects window instead, which stays usable.
    window->show();
    window->raise();
    window->activateWindow();
}

FilteredResultsDialog& AppWindows::FilteredResults() {
    return *deepLinkWindow_.FilteredResults();
}

} // namespace veltrane
