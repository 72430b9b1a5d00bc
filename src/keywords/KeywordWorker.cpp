#include "keywords/KeywordWorker.h"

#include "gui/UiThread.h"
#include "keywords/KeywordRun.h"
#include "net/Download.h"
#include "services/RunServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

namespace veltrane {

namespace {
// Thrown on the worker side once the run is abandoned; deliberately not a std::exception,
// so the per-item error handling of the harvest does not swallow it.
struct RunAbandoned {};

constexpr std::uint32_t kSleepSliceMs = 50;
} // namespace

// The run's view of the window, the network and the clock. Each window step captures its
// arguments and result by reference: the hand-off blocks until the step has run.
class KeywordWorker::Steps final : public KeywordRunSteps {
public:
    explicit Steps(KeywordWorker& worker)
        : Steps(worker, ComposeRunServices(worker.sources_, worker.hosts_, worker.keys_, {true, true},
                                           Transport(worker))) {}
    Steps(KeywordWorker& worker, RunServices services)
        : w_(worker), authority_(std::move(services.authority)), search_(std::move(services.search)),
          links_(std::move(services.links)),
          searchTally_(SearchSourceTitle(worker.sources_.search, worker.hosts_.search)),
          linkIndexTally_(LinkIndexTitle(worker.hosts_.linkIndex)) {}

    // One line for each source that answered none of the run's requests: the search source,
    // the link index, the authority.
    std::string Failures() const {
        std::string text;
        for (const std::optional<SourceFailure>& failure :
             {searchTally_.Failure(), linkIndexTally_.Failure(), authority_->Outcome()}) {
            if (!failure || !failure->Whole()) continue;
            if (!text.empty()) text += '\n';
            text += failure->Message();
        }
        if (!linkFailure_.empty()) text += (text.empty() ? "" : "\n") + linkFailure_;
        return text;
    }
    // Whether a source failed for any request of the run, told in a message or not.
    bool AnyFailed() const {
        return searchTally_.Failure() || linkIndexTally_.Failure() || authority_->Outcome() || !linkFailure_.empty();
    }

    int ReadRowCount() override {
        int count = 0;
        w_.HandOff([&](KeywordResultsView& view) { count = view.ResultRowCount(); });
        return count;
    }
    void AddPhraseRow(const PhraseResults& phrase, PhraseRow row) override {
        w_.HandOff([&](KeywordResultsView& view) { view.AppendPhraseRow(phrase, row); });
    }
    void UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) override {
        w_.HandOff([&](KeywordResultsView& view) { view.UpdatePhraseRow(tableRow, phrase, row); });
    }
    void PostPageRequest(const PageRequest& request) override {
        w_.HandOff([&](KeywordResultsView& view) { view.SetPageRequest(request); });
    }
    PageRequest PollPageRequest() override {
        PageRequest request;
        w_.HandOff([&](KeywordResultsView& view) { request = view.CurrentPageRequest(); });
        return request;
    }
    void ShowProgress(int position) override {
        w_.HandOff([&](KeywordResultsView& view) { view.SetProgress(position); });
    }
    AuthorityFigure PageRankOf(std::string_view url) override { return authority_->PageRankOf(std::string(url)); }
    SearchAnswer SearchService(const std::string& phrase) override {
        if (!search_) return {};
        SearchAnswer answer = search_->Search(phrase);
        if (w_.Abandoned()) throw RunAbandoned{};
        return answer;
    }
    void ExpectPageRanks(const std::vector<std::string>& urls) override { authority_->Expect(urls); }
    KeywordSourceTallies Tallies() override { return {&searchTally_, &linkIndexTally_}; }
    bool CountsFromService() override { return links_ != nullptr; }
    std::vector<CountCells> ServiceCounts(const std::vector<std::string>& urls) override {
        const LinkCountsAnswer answer = links_->Counts(urls);
        if (w_.Abandoned()) throw RunAbandoned{};
        if (linkFailure_.empty()) linkFailure_ = answer.failure;
        return CountCellsOf(answer);
    }
    std::string DownloadWithTimeout(std::string_view url, std::uint32_t timeoutMs) override {
        return DownloadPageWithTimeout(url, timeoutMs);
    }
    void Sleep(std::uint32_t ms) override {
        // In slices, so that an abandoned run does not hold up the window's teardown.
        for (std::uint32_t slept = 0; slept < ms; slept += kSleepSliceMs) {
            if (w_.Abandoned()) throw RunAbandoned{};
            QThread::msleep(std::min(kSleepSliceMs, ms - slept));
        }
    }
    bool StopRequested() override { return w_.stopRequested_.load() != 0; }

private:
    // Service waits and transfers end once the window abandons the run.
    static ServiceTransport Transport(KeywordWorker& worker) {
        ServiceTransport transport;
        transport.cancel = &worker.abandoned_;
        return transport;
    }

    KeywordWorker& w_;
    std::shared_ptr<AuthorityLookup> authority_;
    std::unique_ptr<SearchClient> search_;
    std::unique_ptr<LinkIndexClient> links_; // none for the link-index pages
    std::string linkFailure_;
    SourceTally searchTally_;
    SourceTally linkIndexTally_;
};

KeywordWorker::KeywordWorker(KeywordResultsView& view, QObject* uiContext, std::vector<std::string> phrases,
                             ServiceHosts hosts, ServiceSources sources, FixedKeys keys)
    : view_(view), uiContext_(uiContext), phrases_(std::move(phrases)), hosts_(std::move(hosts)),
      sources_(std::move(sources)), keys_(std::move(keys)) {}

KeywordWorker::~KeywordWorker() {
    Abandon();
    // A step the worker already handed over is waiting in the window's queue; deliver it
    // (it does nothing now) so the worker can get to its end.
    while (!wait(QDeadlineTimer(20)))
        QCoreApplication::sendPostedEvents(uiContext_, QEvent::MetaCall);
    handOff_.load(std::memory_order_acquire);
}

void KeywordWorker::run() {
    try {
        Execute();
    } catch (...) {
        // A run that fails ends like one that finished; the window is told either way.
    }
    handOff_.fetch_add(1, std::memory_order_release); // see HandOff
}

void KeywordWorker::Execute() {
    Steps steps(*this);
    try {
        whole_ = RunAnalysis(steps, phrases_, {hosts_.search, hosts_.linkIndex, sources_.search}, &results_);
    } catch (...) {
        serviceFailures_ = steps.Failures();
        sourceFailed_ = steps.AnyFailed();
        throw;
    }
    serviceFailures_ = steps.Failures();
    sourceFailed_ = steps.AnyFailed();
}

void KeywordWorker::HandOff(const std::function<void(KeywordResultsView&)>& step) {
    if (Abandoned()) throw RunAbandoned{};
    // The blocking call already orders the step's data between the two threads; the
    // release/acquire pair on handOff_ states that ordering where ThreadSanitizer can see
    // it, since it cannot look into Qt's own wait.
    handOff_.fetch_add(1, std::memory_order_release);
    RunInUiThread(uiContext_, [this, &step] {
        handOff_.load(std::memory_order_acquire);
        if (!Abandoned()) step(view_);
        handOff_.fetch_add(1, std::memory_order_release);
    });
    handOff_.load(std::memory_order_acquire);
    if (Abandoned()) throw RunAbandoned{};
}

} // namespace veltrane
