/*
 * Creates, shows and destroys the windows held in the global pointers. CreateWindows must run
 * before ShowMainWindow, which uses the main window without a check, and DestroyWindows sets the
 * pointers back to null.
 */
#include "app/Startup.h"

#include "analysis/MainForm.h"
#include "app/Windows.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilterForm.h"
#include "web/WebForm.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>
#include <QTimer>

namespace {

// The browser window is shown off-screen to load pages, so "last window closed" cannot
// end the program: it ends when the main window has really closed (its close query may
// refuse).
class QuitWhenClosed final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Waits for the event loop to come round again, when the window has accepted or
            // refused the close.
            QTimer::singleShot(0, qApp, [watched] {
                if (auto* w = qobject_cast<QWidget*>(watched); w && !w->isVisible()) QCoreApplication::quit();
            });
        }
        return false;
    }
};

} // namespace

void CreateWindows(QApplication& app) {
    Q_INIT_RESOURCE(veltrane);
    app.setApplicationName("Veltrane");
    app.setApplicationDisplayName(QString());
    app.setWindowIcon(QIcon(":/veltrane.svg"));
    app.setQuitOnLastWindowClosed(false);

    frm = new Tfrm;
    frm2 = new Tfrm2(frm);
    frmWEB = new TfrmWEB;
    FilterForm = new TFilterForm(frm2);

    frm->SetDeepLinkOpener([](const std::string& url) { frm2->ShowForURL(url); });
    // The filter is a child of the main window and is deleted with it.
    frm->installEventFilter(new QuitWhenClosed(frm));
}

void ShowMainWindow() {
    frm->show();
    if (const QScreen* screen = frm->screen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frm->frameGeometry();
        // Centres the window with its frame, whose size is read after showing. An 800 by 600 frame
        // on a 1920 by 1080 area at the origin has centre (959, 539) and moves to (559, 239).
        frm->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

void DestroyWindows() {
    // The filter window was built on frm2, so it goes first.
    delete FilterForm;
    FilterForm = nullptr;
    delete frmWEB;
    frmWEB = nullptr;
    delete frm2;
    frm2 = nullptr;
    delete frm;
    frm = nullptr;
}
