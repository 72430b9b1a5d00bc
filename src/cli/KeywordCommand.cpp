#include "cli/KeywordCommand.h"

#include "core/StringTable.h"
#include "keywords/Harvest.h"
#include "keywords/Metrics.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace veltrane {

namespace {

// Runs task(i) for i in [0, count) on up to threads threads; a stop leaves the rest undone.
// Returns which of them ran.
std::vector<char> RunConcurrently(std::size_t count, int threads, const std::atomic<bool>& stop,
                                  const std::function<void(std::size_t)>& task) {
    std::vector<char> ran(count, 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            if (stop.load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            task(i);
            ran[i] = 1;
        }
    };
    std::vector<std::thread> pool;
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, threads)));
    for (std::size_t k = 0; k < n; ++k)
        pool.emplace_back(work);
    for (auto& t : pool)
        t.join();
    return ran;
}

// One result's PageRank, asked for beside the next page loads.
struct RankJob {
    std::size_t phrase = 0; // index among the run's harvested phrases
    std::size_t result = 0;
    std::string url;
};

// Lookup threads fed while the harvest goes on. Finish waits for every queued lookup.
class BackgroundPageRanks final {
public:
    using Lookup = std::function<AuthorityFigure(const std::string& url)>;

    BackgroundPageRanks(Lookup lookup, int threads) : lookup_(std::move(lookup)) {
        for (int k = 0; k < std::max(1, threads); ++k)
            threads_.emplace_back([this] { Work(); });
    }
    ~BackgroundPageRanks() { Finish(); }
    BackgroundPageRanks(const BackgroundPageRanks&) = delete;
    BackgroundPageRanks& operator=(const BackgroundPageRanks&) = delete;

    void Add(RankJob job) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Each job with the rank it got, once the queue is empty.
    std::vector<std::pair<RankJob, AuthorityFigure>> Finish() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
        threads_.clear();
        return std::move(done_);
    }

private:
    void Work() {
        for (;;) {
            RankJob job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            AuthorityFigure rank = lookup_(job.url);
            std::lock_guard lock(mutex_);
            done_.emplace_back(std::move(job), std::move(rank));
        }
    }

    const Lookup lookup_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<RankJob> queue_;
    bool closed_ = false;
    std::vector<std::pair<RankJob, AuthorityFigure>> done_;
    std::vector<std::thread> threads_;
};

// The link-index pages the metrics read, fetched before they run.
struct CountPages {
    std::map<std::string, std::string> byUrl;
    // Interrupted: the index (among the http results, in table order) of the last result
    // the metrics fill in.
    std::optional<std::size_t> lastCounted;
};

// The run as the command makes it: the window's per-phrase steps on typed results, with the
// waits of the window's worker replaced by concurrent fetches.
class CommandRun final {
public:
    CommandRun(const std::vector<std::string>& phrases, const KeywordRunHosts& hosts, const KeywordServices& services,
               const KeywordRunControl& control, std::vector<PhraseResults>& results)
        : phrases_(phrases), hosts_(hosts), services_(services), control_(control), results_(results),
          total_(static_cast<int>(phrases.size()) * (1 + 2 * kMaxResultsPerPhrase)) {}

    bool Run() {
        if (!HarvestAll()) return false;
        if (services_.serviceCounts)
            FillServiceMetrics();
        else
            FillAllMetrics(FetchCountPages());
        return !Stopped();
    }

private:
    bool Stopped() const { return control_.interrupt->stop.load(); }
    void Report(int done) {
        if (!control_.progress) return;
        std::lock_guard lock(progressMutex_);
        control_.progress(done, total_);
    }

    bool HarvestAll();
    bool HarvestFromService();
    std::optional<PhraseResults> HarvestOne(const std::string& phrase, std::size_t index, BackgroundPageRanks* ranks);
    CountPages FetchCountPages();
    void FillAllMetrics(const CountPages& pages);
    void FillServiceMetrics();

    const std::vector<std::string>& phrases_;
    const KeywordRunHosts& hosts_;
    const KeywordServices& services_;
    const KeywordRunControl& control_;
    std::vector<PhraseResults>& results_;
    // Work units for the progress: each phrase's page, then each count page. Until the
    // harvest ends, every phrase is reckoned with the most count pages it can need.
    int total_;
    int harvested_ = 0;
    std::mutex progressMutex_;
};

// Phase 1: the phrases one after the other. A batched authority answers in the harvest, as
// in the window; per-page lookups run beside the next page loads. False when stopped.
bool CommandRun::HarvestAll() {
    if (hosts_.source != SearchSource::Page) return HarvestFromService();
    std::optional<BackgroundPageRanks> ranks;
    if (!services_.batchedPageRank) ranks.emplace(services_.pageRank, control_.fetchers);
    const int phraseCount = static_cast<int>(phrases_.size());
    for (int p = 0; p < phraseCount && !Stopped(); ++p) {
        std::optional<PhraseResults> harvested =
            HarvestOne(phrases_[static_cast<std::size_t>(p)], results_.size(), ranks ? &*ranks : nullptr);
        const bool yielded = harvested.has_value();
        if (yielded) results_.push_back(std::move(*harvested));
        Report(++harvested_);
        if (yielded && p + 1 < phraseCount && !Stopped()) services_.sleep(control_.pauseMs);
    }
    if (ranks)
        for (auto& [job, rank] : ranks->Finish())
            results_.at(job.phrase).results.at(job.result).pageRank = RankCellOf(std::move(rank));
    return !Stopped();
}

// A search service has no page to protect: the phrases are asked up to fetchers at a time
// without the pause, and kept in input order. A lookup queued by phrase slot is moved to the
// phrase's place among those that yielded rows once all are in.
bool CommandRun::HarvestFromService() {
    std::optional<BackgroundPageRanks> ranks;
    if (!services_.batchedPageRank) ranks.emplace(services_.pageRank, control_.fetchers);
    std::vector<std::optional<PhraseResults>> slots(phrases_.size());
    RunConcurrently(phrases_.size(), control_.fetchers, control_.interrupt->stop, [&](std::size_t i) {
        slots[i] = HarvestOne(phrases_[i], i, ranks ? &*ranks : nullptr);
        std::lock_guard lock(progressMutex_);
        ++harvested_;
        if (control_.progress) control_.progress(harvested_, total_);
    });
    std::vector<std::optional<std::size_t>> placeOfSlot(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (Stopped() && !slots[i]) break; // the phrases after one a stop left undone are not shown
        if (!slots[i]) continue;
        placeOfSlot[i] = results_.size();
        results_.push_back(std::move(*slots[i]));
    }
    if (ranks)
        for (auto& [job, rank] : ranks->Finish())
            if (const auto place = placeOfSlot[job.phrase])
                results_[*place].results.at(job.result).pageRank = RankCellOf(std::move(rank));
    return !Stopped();
}

std::optional<PhraseResults> CommandRun::HarvestOne(const std::string& phrase, std::size_t index,
                                                    BackgroundPageRanks* ranks) {
    const PageRankLookup lookup = [&](std::string_view url) {
        return ranks ? AuthorityFigure{} : services_.pageRank(std::string(url));
    };
    const PhraseRowSink queueLookup = [&](const PhraseResults& soFar, PhraseRow row) {
        if (ranks && row.kind == KeywordRowKind::Result) ranks->Add({index, row.result, soFar.results[row.result].url});
    };
    return HarvestPhrase(hosts_, phrase, services_.phrase, lookup, queueLookup);
}

// Phase 2's pages: both count pages of every http result at once, up to fetchers at a time.
CountPages CommandRun::FetchCountPages() {
    std::vector<std::string> urls; // backlinks and site links of each http result
    for (const PhraseResults& phrase : results_)
        for (const KeywordResult& result : phrase.results)
            if (CountsLinksOf(result.url)) {
                urls.push_back(LinkIndexUrl(hosts_.linkIndex, CountKind::Backlinks, result.url));
                urls.push_back(LinkIndexUrl(hosts_.linkIndex, CountKind::SiteLinks, result.url));
            }
    const std::size_t counted = urls.size() / 2;
    {
        std::lock_guard lock(progressMutex_);
        total_ = harvested_ + static_cast<int>(urls.size());
    }
    std::vector<std::string> bodies(urls.size());
    std::atomic<int> pagesFetched{0};
    const auto fetched = RunConcurrently(urls.size(), control_.fetchers, control_.interrupt->stop, [&](std::size_t i) {
        bodies[i] = services_.download(urls[i], kCountPageTimeoutMs);
        Report(harvested_ + (pagesFetched += 1));
    });
    CountPages pages;
    for (std::size_t k = 0; k < counted; ++k) {
        if (!fetched[2 * k] || !fetched[2 * k + 1]) {
            // Interrupted: the metrics end after the last result whose pages all came (the
            // first one, shown without counts, when none did).
            pages.lastCounted = k == 0 ? 0 : k - 1;
            break;
        }
        pages.byUrl[urls[2 * k]] = std::move(bodies[2 * k]);
        pages.byUrl[urls[2 * k + 1]] = std::move(bodies[2 * k + 1]);
    }
    return pages;
}

// Phase 2: the window's metrics over the phrases, from the fetched pages.
void CommandRun::FillAllMetrics(const CountPages& pages) {
    std::size_t counted = 0;
    MetricsSteps steps;
    steps.countPage = [&pages](const std::string& url) {
        const auto it = pages.byUrl.find(url);
        return it == pages.byUrl.end() ? std::string() : it->second;
    };
    steps.resultCounted = [&counted](std::size_t) { ++counted; };
    steps.stopRequested = [&] { return pages.lastCounted && counted > *pages.lastCounted; };
    for (PhraseResults& phrase : results_)
        if (!FillPhraseMetrics(phrase, hosts_.linkIndex, steps)) return;
}

// Phase 2 from a link-index service: one request per phrase, as the window asks, up to
// fetchers of them at once; the metrics then read the answers in order.
void CommandRun::FillServiceMetrics() {
    int counted = 0;
    for (const PhraseResults& phrase : results_)
        total_ += static_cast<int>(std::count_if(phrase.results.begin(), phrase.results.end(),
                                                 [](const KeywordResult& r) { return ServiceCountsLinksOf(r.url); }));
    std::vector<std::vector<CountCells>> answers(results_.size());
    RunConcurrently(results_.size(), control_.fetchers, control_.interrupt->stop, [&](std::size_t i) {
        std::vector<std::string> urls;
        for (const KeywordResult& result : results_[i].results)
            if (ServiceCountsLinksOf(result.url)) urls.push_back(result.url);
        if (!urls.empty()) answers[i] = services_.serviceCounts(urls);
    });
    std::size_t current = 0;
    MetricsSteps steps;
    steps.serviceCounts = [&](const std::vector<std::string>&) { return std::move(answers[current]); };
    steps.resultCounted = [&](std::size_t) { Report(harvested_ + ++counted); };
    steps.stopRequested = [this] { return Stopped(); };
    for (current = 0; current < results_.size(); ++current)
        if (!FillPhraseMetrics(results_[current], hosts_.linkIndex, steps)) return;
}

} // namespace

bool RunKeywordAnalysis(const std::vector<std::string>& phrases, const KeywordRunHosts& hosts,
                        const KeywordServices& services, const KeywordRunControl& control,
                        std::vector<PhraseResults>& results) {
    return CommandRun(phrases, hosts, services, control, results).Run();
}

} // namespace veltrane
