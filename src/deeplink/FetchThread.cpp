#include "deeplink/FetchThread.h"

#include "deeplink/LinkCheck.h"
#include "platform/ResultsGrid.h"
#include "platform/UiThread.h"
#include "web/Download.h"
#include "web/PageRank.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kWorkerNiceness = 10;
constexpr unsigned kWorkerStackBytes = 512 * 1024;

} // namespace

TFetchThread::TFetchThread(QObject* uiContext, ResultsGrid* grid) : uiContext_(uiContext), grid_(grid) {
    // Small stacks stay in the C library's cache of freed stacks, so a tick that starts
    // 100 workers maps little new memory.
    setStackSize(kWorkerStackBytes);
}

TFetchThread::~TFetchThread() = default;

void TFetchThread::run() {
    // Up to 100 workers share a small machine with the window: they give way to the
    // user-interface thread, which would otherwise stall at every scheduler tick.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    Execute();
}

void TFetchThread::Execute() {
    const LinkCheckResult result = CheckLinkingPage(
        pageURL, siteRoot, duplicate,
        [](const std::string& url) { return DownloadPageWithTimeout(url, kPageDownloadTimeoutMs); },
        [](const std::string& url) { return GetPageRank(url); });
    status = result.status;
    linkText = result.linkText;
    pageRank = result.pageRank;
    resultReady_.store(1, std::memory_order_release);
    // Exactly one hand-off per run, whatever the outcome.
    RunInUiThread(uiContext_, [this] { ShowResult(); });
}

void TFetchThread::ShowResult() {
    if (resultReady_.load(std::memory_order_acquire) == 0) return;
    try {
        grid_->SetCell(1, gridRow, status);
        grid_->SetCell(2, gridRow, linkText);
        grid_->SetCell(3, gridRow, pageRank);
    } catch (...) {
        // A row that cannot be written stays as it was; the run goes on.
    }
}

void FetchThreadDeleter::operator()(TFetchThread* worker) const {
    if (!worker) return;
    while (!worker->wait(QDeadlineTimer(10)))
        QCoreApplication::sendPostedEvents(worker->UiContext(), QEvent::MetaCall);
    delete worker;
}
