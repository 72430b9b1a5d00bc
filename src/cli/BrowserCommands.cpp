/*
 * Keeps a Qt application and one hidden browser window together in one object and loads pages
 * through them. Search pages and inlink pages share the window but use different timings, and only
 * the search load takes a time limit from its caller.
 */
#include "cli/BrowserCommands.h"

#include "cli/BrowserPage.h"
#include "deeplink/InlinkList.h"
#include "gui/Application.h"
#include "gui/HiddenBrowserWindow.h"
#include "keywords/KeywordRun.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <thread>

namespace veltrane {

namespace {

// Qt's and Chromium's own chatter would bury the progress lines; real failures still show.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

class HiddenBrowserPages final : public BrowserPages {
public:
    // The message handler goes in first so that it also covers what Qt prints while the
    // application starts. The application comes before the window because Qt needs it to exist
    // before a window is made.
    HiddenBrowserPages(const std::string& program, bool quiet) : argv0_(program) {
        qInstallMessageHandler(QuietQtMessages);
        PrepareBrowserSandbox(quiet);
        argv_[0] = argv0_.data();
        app_ = std::make_unique<QApplication>(argc_, argv_);
        browser_ = std::make_unique<HiddenBrowserWindow>();
    }
    ~HiddenBrowserPages() override {
        // The window goes first, because it must not outlive the application.
        browser_.reset();
        app_.reset();
    }

    std::string LoadSearchPage(const std::string& url, const std::string& marker, std::uint32_t limitMs,
                               const std::atomic<bool>& stop) override {
        return LoadPageInBrowser(*browser_, kKeywordPageTimings, url, marker, limitMs, stop);
    }
    std::string LoadInlinkSearchPage(const std::string& url, const std::string& marker,
                                     const std::atomic<bool>& stop) override {
        return LoadPageInBrowser(*browser_, kDeepLinkPageTimings, url, marker, 0, stop);
    }
    void ServeEvents(std::uint32_t ms) override {
        // Returns as soon as no events are pending, so a call can take less than ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(ms));
    }

private:
    // QApplication keeps using the argc and argv it was given, so these three members are declared
    // before app_ and are destroyed after it.
    std::string argv0_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<HiddenBrowserWindow> browser_;
};

} // namespace

std::unique_ptr<BrowserPages> MakeHiddenBrowserPages(const std::string& program, bool quiet) {
    return std::make_unique<HiddenBrowserPages>(program, quiet);
}

} // namespace veltrane
