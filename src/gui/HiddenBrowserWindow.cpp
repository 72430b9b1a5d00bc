#include "gui/HiddenBrowserWindow.h"

#include "gui/Dialogs.h"
#include "gui/PageSerialiser.h"
#include "gui/UiText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <limits>

namespace veltrane {

// How Page text stays synchronous although Chromium only runs scripts asynchronously:
//
// Every navigation gets a number. When a load finishes (with the page or with the
// browser's error page), the serialiser script is started for the current number; its
// answer is kept only if no newer navigation has started meanwhile. Has HTML document is
// true once the current navigation's serialisation has arrived, and Page text hands out
// that kept text at once, never waiting on the browser. "Complete" for Navigate and wait
// means exactly that: loaded and serialised. A read also asks for a fresh serialisation
// in the background (one at a time), so that a later read sees changes the page's own
// scripts made after loading.
//
// Navigate and wait runs a nested event loop rather than sleeping: it ends when the page
// is complete, when the time-out passes, or when the application's exit() ends every
// event loop of the thread, which is how we learn that the program is shutting down.

namespace {

using Clock = std::chrono::steady_clock;

// A page that may not block the program on an invisible box: script alerts and
// confirmations go through the program's dialogs, prompts are answered with Cancel.
class HiddenPage final : public QWebEnginePage {
public:
    HiddenPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

protected:
    void javaScriptAlert(const QUrl&, const QString& msg) override { Dialogs::Information(nullptr, FromQ(msg)); }
    bool javaScriptConfirm(const QUrl&, const QString& msg) override {
        return Dialogs::ConfirmYesCancel(nullptr, FromQ(msg));
    }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

} // namespace

struct HiddenBrowserWindow::State {
    QWebEngineProfile* profile = nullptr;
    QWebEnginePage* page = nullptr;

    std::uint64_t navigation = 0; // bumped whenever another document is on its way
    bool loaded = false;          // the current navigation has finished loading
    bool serialised = false;      // ... and its text has arrived
    std::string text;             // Page text of the current navigation, CR LF included

    bool refreshing = false; // a background serialisation is out
    Clock::time_point refreshSince;

    bool quitting = false; // the application has begun to shut down
    QEventLoop* wait = nullptr;

    bool Complete() const { return loaded && serialised; }
};

HiddenBrowserWindow::HiddenBrowserWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), state_(new State) {
    setObjectName(QStringLiteral("frmWEB"));
    setWindowTitle(QStringLiteral("frmWEB"));
    resize(506, 416);
    // The window only has to exist for the browser to load and render: it never takes the
    // focus and never reaches the screen, wherever the window system would place it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DontShowOnScreen);

    // Off the record: no cookies, cache or history written to disk.
    state_->profile = new QWebEngineProfile(this);
    state_->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    wb_ = new QWebEngineView(this);
    wb_->setObjectName(QStringLiteral("wb"));
    wb_->setGeometry(10, 10, 477, 370);
    state_->page = new HiddenPage(state_->profile, wb_);
    wb_->setPage(state_->page);

    connect(state_->page, &QWebEnginePage::loadStarted, this, [this] { Forget(); });
    connect(state_->page, &QWebEnginePage::loadFinished, this, [this](bool) {
        state_->loaded = true;
        Serialise();
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { state_->quitting = true; });
}

HiddenBrowserWindow::~HiddenBrowserWindow() {
    // The page must go before its profile.
    delete wb_;
    wb_ = nullptr;
}

void HiddenBrowserWindow::Forget() {
    ++state_->navigation;
    state_->loaded = false;
    state_->serialised = false;
    state_->text.clear();
}

void HiddenBrowserWindow::Serialise() const {
    const std::uint64_t navigation = state_->navigation;
    QPointer<const HiddenBrowserWindow> self(this);
    state_->page->runJavaScript(PageSerialiserScript(), QWebEngineScript::ApplicationWorld,
                                [self, navigation](const QVariant& result) {
                                    if (!self) return;
                                    self->Serialised(navigation, result);
                                });
}

void HiddenBrowserWindow::Serialised(std::uint64_t navigation, const QVariant& result) const {
    State& s = *state_;
    s.refreshing = false;
    if (navigation != s.navigation || !s.loaded) return;
    if (result.typeId() == QMetaType::QString) {
        s.text = FromQ(result.toString());
        s.text += "\r\n";
        s.serialised = true;
    } else if (!s.serialised) {
        // No element at all (or the script could not run): there is no document to read.
        s.text.clear();
    }
    if (s.wait && s.Complete()) s.wait->quit();
}

void HiddenBrowserWindow::ShowOffscreen() {
    move(x(), -1000);
    show();
}

void HiddenBrowserWindow::Navigate(const std::string& url) {
    Forget();
    state_->page->load(QUrl(ToQ(url), QUrl::TolerantMode));
}

void HiddenBrowserWindow::NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) {
    Navigate(url);
    if (timeoutMs == 0) return;
    State& s = *state_;
    if (s.quitting || QCoreApplication::closingDown()) return;
    const auto start = Clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QEventLoop* outer = s.wait;
    s.wait = &loop;
    while (!s.Complete()) {
        const auto elapsed = Clock::now() - start;
        if (elapsed > limit) break;
        // Wake at most 1 ms after the limit; loading and serialising end the loop earlier.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - elapsed).count() + 1;
        timer.start(static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
        loop.exec();
        if (s.Complete() || Clock::now() - start > limit) break;
        if (!timer.isActive()) continue;
        // Neither complete nor timed out: the application's exit() ended every event loop.
        s.quitting = true;
        break;
    }
    s.wait = outer;
    // A wait nested in ours may have seen our page complete on its behalf.
    if (outer && s.Complete()) outer->quit();
}

bool HiddenBrowserWindow::HasHtmlDocument() const {
    return state_->Complete();
}

std::string HiddenBrowserWindow::PageText() const {
    State& s = *state_;
    if (!s.Complete()) return {};
    // A serialisation that never answered (the renderer went away) must not block refreshes forever.
    if (!s.refreshing || Clock::now() - s.refreshSince > std::chrono::seconds(2)) {
        s.refreshing = true;
        s.refreshSince = Clock::now();
        Serialise();
    }
    return s.text;
}

} // namespace veltrane
