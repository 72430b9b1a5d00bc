#include "deeplink/LinkCheckWorker.h"

#include "gui/UiThread.h"
#include "net/Download.h"
#include "net/Fetch.h"
#include "net/PageRank.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace veltrane {

namespace {

constexpr int kWorkerNiceness = 10;
constexpr unsigned kWorkerStackBytes = 512 * 1024;

} // namespace

PageDownload DownloadLinkingPage(const std::string& url) {
    FetchResponse response = Fetch(PageFetchRequest(url, kExplorerUserAgent, kPageDownloadTimeoutMs));
    // Whatever arrived counts, also when the transfer ended early.
    PageDownload page;
    page.body = std::move(response.body);
    page.status = response.status;
    page.finalUrl = std::move(response.finalUrl);
    page.headers = std::move(response.headers);
    return page;
}

LinkCheckWorker::LinkCheckWorker(LinkCheckJob job, LinkCheckResultSink& sink, QObject* uiContext,
                                 std::shared_ptr<AuthorityLookup> authority)
    : job_(std::move(job)), authority_(std::move(authority)), sink_(sink), uiContext_(uiContext) {
    // Small stacks stay in the C library's cache of freed stacks, so a tick that starts
    // 100 workers maps little new memory.
    setStackSize(kWorkerStackBytes);
}

LinkCheckWorker::~LinkCheckWorker() = default;

void LinkCheckWorker::run() {
    // Up to 100 workers share a small machine with the window: they give way to the
    // user-interface thread, which would otherwise stall at every scheduler tick.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNiceness);
    Execute();
}

void LinkCheckWorker::Execute() {
    QObject* const uiContext = uiContext_;
    const std::string& pageRankHost = job_.pageRankHost;
    AuthorityLookup* const authority = authority_.get();
    PageCheckJob check;
    check.pageURL = job_.pageURL;
    check.siteRoot = job_.siteRoot;
    check.duplicate = job_.duplicate;
    check.details = job_.details;
    result_ = CheckPage(check, &DownloadLinkingPage, [&pageRankHost, authority](const std::string& url) {
        return authority ? authority->PageRankOf(url) : GetPageRank(pageRankHost, url);
    });
    resultReady_.store(1, std::memory_order_release);
    // Exactly one hand-off per run, whatever the outcome. Nothing of this object is read
    // after the store: once the hand-off has been served the worker may be released.
    RunInUiThread(uiContext, [this] { DeliverResult(); });
}

void LinkCheckWorker::DeliverResult() {
    if (resultReady_.load(std::memory_order_acquire) == 0) return;
    sink_.ShowLinkCheckResult(job_.row, result_);
}

void LinkCheckWorkerDeleter::operator()(LinkCheckWorker* worker) const {
    if (!worker) return;
    while (!worker->wait(QDeadlineTimer(10)))
        QCoreApplication::sendPostedEvents(worker->UiContext(), QEvent::MetaCall);
    delete worker;
}

} // namespace veltrane
