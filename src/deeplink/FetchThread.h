#pragma once

// One link-check worker: checks the linking page of one row of the deep link results and
// writes its row through a single synchronous hand-off to the user-interface thread.

#include <QThread>
#include <atomic>
#include <memory>
#include <string>

class ResultsGrid;

class TFetchThread final : public QThread {
    Q_OBJECT
public:
    // Created in the user-interface thread, not yet running. uiContext lives in that
    // thread; grid is the table the row is written into.
    TFetchThread(QObject* uiContext, ResultsGrid* grid);
    ~TFetchThread() override;
    Q_DISABLE_COPY_MOVE(TFetchThread)

    // Filled by the scheduler before the thread starts.
    std::string pageURL;
    std::string siteRoot;
    int gridRow = 0;
    bool duplicate = false;

    // Filled by the worker.
    std::string linkText;
    std::string status;
    std::string pageRank = "-";

    // Set by the window's HandleWorkerFinish once the run has ended.
    std::atomic<int> finished{0};

    // The worker's run, in its own thread.
    void Execute();
    // In the user-interface thread: status, link text and PageRank into row gridRow.
    void ShowResult();

    QObject* UiContext() const { return uiContext_; }

protected:
    void run() override;

private:
    QObject* uiContext_;
    ResultsGrid* grid_;
    // Publishes the worker's results to the user-interface thread (the hand-off itself
    // synchronises too; this makes the ordering plain to the thread checker).
    std::atomic<int> resultReady_{0};
};

// Releasing a worker waits for its thread; a hand-off it is waiting on is served
// meanwhile, so releasing a worker that is still running cannot deadlock.
struct FetchThreadDeleter {
    void operator()(TFetchThread* worker) const;
};
using FetchThreadSlot = std::unique_ptr<TFetchThread, FetchThreadDeleter>;
