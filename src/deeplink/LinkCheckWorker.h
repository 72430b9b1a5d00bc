#pragma once

// One link-check worker of Start: checks the linking page of one row of the inlink list and
// hands its typed row to the window through a single synchronous hand-off to the
// user-interface thread. It never touches a widget.

#include "deeplink/PageCheck.h"
#include "net/Authority.h"

#include <QThread>
#include <atomic>
#include <memory>
#include <string>

namespace veltrane {

// What one worker checks, fixed before its thread starts.
struct LinkCheckJob {
    std::string pageURL;      // the linking page
    std::string siteRoot;     // the link looked for starts with this
    int row = 0;              // the results row the outcome belongs to
    bool duplicate = false;   // a page of the same site is checked by another worker
    std::string pageRankHost; // host[:port] of the PageRank service
    bool details = false;     // fill the link details too
};

// The linking-page download the workers make: Internet Explorer user agent, the receive
// time-out of the link checks.
PageDownload DownloadLinkingPage(const std::string& url);

// Takes a worker's outcome, in the user-interface thread.
class LinkCheckResultSink {
public:
    virtual ~LinkCheckResultSink() = default;
    virtual void ShowLinkCheckResult(int row, const CheckedLink& link) = 0;
};

class LinkCheckWorker final : public QThread {
    Q_OBJECT
public:
    // Created in the user-interface thread, not yet running. uiContext lives in that
    // thread; the sink is called there, once per run.
    // authority: the run's PageRank source, shared by its workers; none: the toolbar
    // service at job.pageRankHost.
    LinkCheckWorker(LinkCheckJob job, LinkCheckResultSink& sink, QObject* uiContext,
                    std::shared_ptr<AuthorityLookup> authority = nullptr);
    ~LinkCheckWorker() override;
    Q_DISABLE_COPY_MOVE(LinkCheckWorker)

    const LinkCheckJob& Job() const { return job_; }
    QObject* UiContext() const { return uiContext_; }

    // Set by the window once the run has ended (from QThread::finished, in its thread).
    std::atomic<int> finished{0};

protected:
    void run() override;

private:
    void Execute();
    void DeliverResult();

    const LinkCheckJob job_;
    const std::shared_ptr<AuthorityLookup> authority_;
    LinkCheckResultSink& sink_;
    QObject* uiContext_;
    CheckedLink result_;
    // Publishes result_ to the user-interface thread (the hand-off itself synchronises
    // too; this makes the ordering plain to the thread checker).
    std::atomic<int> resultReady_{0};
};

// Releasing a worker waits for its thread; a hand-off it is waiting on is served
// meanwhile, so releasing a worker that is still running cannot deadlock.
struct LinkCheckWorkerDeleter {
    void operator()(LinkCheckWorker* worker) const;
};
using LinkCheckWorkerSlot = std::unique_ptr<LinkCheckWorker, LinkCheckWorkerDeleter>;

} // namespace veltrane
