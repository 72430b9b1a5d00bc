#pragma once

// The program's windows: created once at start-up, wired together, and owned here until
// the program ends. Members are destroyed in reverse order of construction, so the windows
// go before the hidden browser they use.

#include "core/ServiceHosts.h"
#include "deeplink/DeepLinkWindow.h"
#include "store/DataServices.h"
#include "gui/HiddenBrowserWindow.h"
#include "gui/ProjectsWindow.h"
#include "keywords/MainWindow.h"

#include <QObject>
#include <QPointer>

class QApplication;

namespace veltrane {

class FilteredResultsDialog;

// Ends the program once the main window has really closed (its close request may refuse).
// The hidden browser is shown off-screen to load pages, so "last window closed" cannot.
class QuitWhenClosed final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class AppWindows final {
public:
    // Sets the application's name and icon, then builds the windows (the main window
    // "frm", the deep link window "frm2" with its filtered results window "FilterForm",
    // and the hidden browser "frmWEB") for the given service hosts. Shows nothing.
    // services: the sources, keys and settings both windows use; it outlives the windows.
    AppWindows(QApplication& app, const ServiceHosts& hosts, DataServices* services = nullptr);
    ~AppWindows();
    Q_DISABLE_COPY_MOVE(AppWindows)

    // Shows the main window, centred on the screen.
    void ShowMainWindow();

    MainWindow& Main() { return mainWindow_; }
    DeepLinkWindow& DeepLink() { return deepLinkWindow_; }
    HiddenBrowserWindow& HiddenBrowser() { return hiddenBrowser_; }
    FilteredResultsDialog& FilteredResults();

    // "Projects..." in either window: the one projects window, over the window it was opened from.
    ProjectsWindow* OpenProjects(QWidget* owner);
    // How the projects window is made; tests change the program that runs a project and how
    // secrets are kept and notices shown.
    ProjectsWindow::Setup& ProjectsSetup() { return projectsSetup_; }
    // A project's run in the window of its kind, shown.
    void ShowProjectRun(HistoryStore& store, const RunRecord& run);

private:
    // Application-wide settings that come before any window.
    struct ApplicationIdentity {
        explicit ApplicationIdentity(QApplication& app);
    };

    ApplicationIdentity identity_;
    // The windows take the browser through their constructors, so it comes first.
    HiddenBrowserWindow hiddenBrowser_;
    MainWindow mainWindow_;
    DeepLinkWindow deepLinkWindow_;
    QuitWhenClosed quitWhenClosed_;
    ProjectsWindow::Setup projectsSetup_;
    QPointer<ProjectsWindow> projects_;
};

} // namespace veltrane
