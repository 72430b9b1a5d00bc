#pragma once

// The analysis worker thread, owned by the main window. Its run reaches the window only
// through KeywordResultsView, each call handed to the user-interface thread and waited for;
// it never touches a widget.

#include "core/PageRequest.h"
#include "core/ServiceHosts.h"
#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"
#include "keywords/Harvest.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace veltrane {

// What the worker needs of the window, always called in the user-interface thread.
class KeywordResultsView {
public:
    virtual ~KeywordResultsView() = default;
    // Rows of the results table, the title row included.
    virtual int ResultRowCount() const = 0;
    // Appends a row of the phrase's block, then autofits the columns when the user chose it.
    virtual void AppendPhraseRow(const PhraseResults& phrase, PhraseRow row) = 0;
    // The run filled in tableRow, a row of the phrase's block.
    virtual void UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) = 0;
    // The window's page request slots, which its timer serves.
    virtual void SetPageRequest(const PageRequest& request) = 0;
    virtual PageRequest CurrentPageRequest() const = 0;
    virtual void SetProgress(int position) = 0;
};

class KeywordWorker final : public QThread {
    Q_OBJECT
public:
    // Created in the user-interface thread, not yet running. uiContext lives in that thread
    // and outlives the worker; the view is called there.
    // sources and keys: where results and PageRank figures come from, fixed for the run.
    KeywordWorker(KeywordResultsView& view, QObject* uiContext, std::vector<std::string> phrases, ServiceHosts hosts,
                  ServiceSources sources = {}, FixedKeys keys = {});
    // Waits for the thread. A run still going (the window is being torn down) is abandoned
    // at its next step rather than waited out.
    ~KeywordWorker() override;
    Q_DISABLE_COPY_MOVE(KeywordWorker)

    // The Stop button: looked at after each harvested phrase and each http row.
    void RequestStop() { stopRequested_.store(1); }
    // The window has handled the end of the run.
    void MarkFinished() { finished_.store(1); }
    bool Finished() const { return finished_.load() != 0; }
    // What the data services could not do in this run, one line per service; read once the
    // thread has ended.
    std::string ServiceFailures() const { return serviceFailures_; }
    // Whether a data service failed for some of the run's requests (the run is then no
    // baseline for the next); read once the thread has ended.
    bool SourceFailed() const { return sourceFailed_; }
    // The phrases' typed results as far as the run got, and whether it went to its end;
    // read once the thread has ended.
    const std::vector<PhraseResults>& Results() const { return results_; }
    bool Whole() const { return whole_; }

protected:
    void run() override;

private:
    class Steps;
    void Execute();
    // Runs step on the view in the user-interface thread and waits for it.
    void HandOff(const std::function<void(KeywordResultsView&)>& step);
    // Makes every later hand-off a no-op and ends the run at its next step or sleep.
    void Abandon() { abandoned_.store(true); }
    bool Abandoned() const { return abandoned_.load(); }

    KeywordResultsView& view_;
    QObject* const uiContext_;
    // Set before the thread starts, read-only afterwards.
    const std::vector<std::string> phrases_;
    const ServiceHosts hosts_;
    const ServiceSources sources_;
    const FixedKeys keys_;
    std::string serviceFailures_;
    bool sourceFailed_ = false;
    std::vector<PhraseResults> results_;
    bool whole_ = false;
    std::atomic<int> stopRequested_{0};
    std::atomic<int> finished_{0};
    std::atomic<bool> abandoned_{false};
    std::atomic<unsigned> handOff_{0};
};

} // namespace veltrane
