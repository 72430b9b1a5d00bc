#include "deeplink/LinkCheckEngine.h"

#include "core/Text.h"
#include "core/Url.h"
#include "deeplink/SameDomain.h"
#include "net/Download.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWait = std::chrono::milliseconds(100);
constexpr auto kProgressWait = std::chrono::milliseconds(200);

// One page on its way: read from the list, waiting for a free slot on its host (or for
// the end of a Retry-After), or being checked.
struct Job {
    std::size_t index = 0;
    std::string url;
    std::string host;
    int attempts = 0;
    Clock::time_point notBefore{};
};

CheckedLink Unchecked(std::string url) {
    CheckedLink row;
    row.url = std::move(url);
    return row;
}

// One run of the engine: the shared state of its worker threads and of the calling thread,
// which reads the list and writes the rows in order. Every member is guarded by mutex_.
class EngineRun final {
public:
    EngineRun(const LinkCheckSettings& settings, const LinkCheckEngine::Fetcher& fetch, const PageFetcher& pageRank,
              const LinkCheckEngine::Source& source, const std::atomic<bool>& stop, const std::atomic<bool>& cancel)
        : set_(settings), fetch_(fetch), pageRank_(pageRank), source_(source), stop_(stop), cancel_(cancel),
          // Enough rows for every worker to find a page on a free host, few enough to keep
          // memory flat.
          window_(std::max<std::size_t>(4096, static_cast<std::size_t>(std::max(1, settings.workers)) * 16)) {}

    std::size_t Run(const LinkCheckEngine::Sink& sink, const LinkCheckEngine::ProgressCallback& progress) {
        std::vector<std::thread> threads;
        for (int i = 0; i < std::max(1, set_.workers); ++i)
            threads.emplace_back([this] { WorkLoop(); });
        std::exception_ptr sinkError = WriteLoop(sink, progress);
        changed_.notify_all();
        for (auto& thread : threads)
            thread.join();
        if (sinkError) std::rethrow_exception(sinkError);
        return written_;
    }

private:
    bool Stopped() const { return stop_.load() || aborted_.load(); }

    void Finish(std::size_t index, CheckedLink row) {
        done_.emplace(index, std::move(row));
        ++finished_;
    }

    // Takes rows from the list while the window has room. Rows past the limit, rows read
    // after a stop and duplicates are decided at once, in list order as the same-domain
    // rule needs.
    void Refill() {
        while (!sourceDone_ && read_ - written_ < window_) {
            std::string url;
            if (!source_(url)) {
                sourceDone_ = true;
                break;
            }
            const std::size_t index = read_++;
            if (index >= set_.checkLimit || Stopped()) {
                Finish(index, Unchecked(std::move(url)));
            } else if (ScheduleSiteKey(seen_, url, set_.sameDomainRule)) {
                const PageCheckJob job{url, set_.siteRoot, true, set_.details};
                Finish(index, CheckPage(job, [](const std::string&) { return PageDownload{}; }, pageRank_));
            } else {
                Job job;
                job.index = index;
                job.host = HostKeyOf(url);
                job.url = std::move(url);
                waiting_.push_back(std::move(job));
            }
        }
    }

    // The first waiting page whose host has room and whose wait is over; wakeAt is set to
    // the end of the earliest wait still running.
    std::optional<Job> Pick(Clock::time_point now, Clock::time_point& wakeAt) {
        wakeAt = Clock::time_point::max();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->notBefore > now) {
                wakeAt = std::min(wakeAt, it->notBefore);
                continue;
            }
            if (busyHosts_[it->host] >= set_.perHost) continue;
            Job job = std::move(*it);
            waiting_.erase(it);
            return job;
        }
        return std::nullopt;
    }

    // Stopped: pages that have not started come out unchecked. A page that was answered
    // busy before is decided from that answer instead.
    void DropWaiting() {
        for (Job& job : waiting_)
            if (job.attempts == 0) Finish(job.index, Unchecked(std::move(job.url)));
        std::erase_if(waiting_, [](const Job& job) { return job.attempts == 0; });
    }

    // Downloads and decides one page, without the lock. Nothing when the answer was busy
    // and may be asked again; busyAnswer then holds it.
    std::optional<CheckedLink> Check(const Job& job, std::optional<FetchResponse>& busyAnswer) {
        FetchRequest request = PageFetchRequest(job.url, kExplorerUserAgent, set_.receiveTimeoutMs);
        request.cancel = &cancel_;
        FetchResponse response = fetch_(request);
        if (cancel_.load()) return Unchecked(job.url);
        const bool busy = response.status == 429 || response.status == 503;
        if (busy && job.attempts < set_.maxRetries && !Stopped()) {
            busyAnswer = std::move(response);
            return std::nullopt;
        }
        const PageDownload download{std::move(response.body), response.status, std::move(response.finalUrl),
                                    std::move(response.headers)};
        const PageCheckJob pageJob{job.url, set_.siteRoot, false, set_.details};
        return CheckPage(pageJob, [&download](const std::string&) { return download; }, pageRank_);
    }

    // Waits (lock held) until something may have changed, at most until wakeAt.
    void WaitForWork(std::unique_lock<std::mutex>& lock, Clock::time_point wakeAt) {
        const Clock::time_point limit = Clock::now() + kIdleWait;
        changed_.wait_until(lock, std::min(wakeAt, limit));
    }

    // A busy answer goes back to the front of the queue with its wait.
    void Requeue(Job job, const FetchResponse& busyAnswer) {
        ++job.attempts;
        job.notBefore = Clock::now() + RetryDelay(busyAnswer.Header("retry-after"), set_.maxRetryAfter,
                                                  set_.defaultRetryAfter);
        waiting_.push_front(std::move(job));
    }

    void WorkLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Refill();
            if (Stopped()) DropWaiting();
            Clock::time_point wakeAt;
            std::optional<Job> job = Pick(Clock::now(), wakeAt);
            if (!job) {
                if (sourceDone_ && waiting_.empty()) break;
                WaitForWork(lock, wakeAt);
                continue;
            }
            ++busyHosts_[job->host];
            ++inFlight_;
            lock.unlock();
            std::optional<FetchResponse> busyAnswer;
            std::optional<CheckedLink> row;
            try {
                row = Check(*job, busyAnswer);
            } catch (...) {
                row = Unchecked(job->url);
            }
            lock.lock();
            --inFlight_;
            if (--busyHosts_[job->host] == 0) busyHosts_.erase(job->host);
            if (row)
                Finish(job->index, std::move(*row));
            else
                Requeue(std::move(*job), *busyAnswer);
            changed_.notify_all();
        }
        changed_.notify_all();
    }

    // The finished rows that are next in list order (lock held).
    std::vector<CheckedLink> TakeReadyRows() {
        std::vector<CheckedLink> ready;
        while (!done_.empty() && done_.begin()->first == written_) {
            ready.push_back(std::move(done_.begin()->second));
            done_.erase(done_.begin());
            ++written_;
        }
        return ready;
    }

    bool AllDone() const { return sourceDone_ && waiting_.empty() && inFlight_ == 0 && done_.empty(); }

    // The calling thread: reads the list and writes the rows in order as they complete.
    // Returns the sink's exception, if it threw.
    std::exception_ptr WriteLoop(const LinkCheckEngine::Sink& sink, const LinkCheckEngine::ProgressCallback& progress) {
        std::exception_ptr sinkError;
        std::unique_lock lock(mutex_);
        for (;;) {
            Refill();
            std::vector<CheckedLink> ready = TakeReadyRows();
            const bool allDone = AllDone();
            const std::size_t read = read_;
            const std::size_t finished = finished_;
            const bool sourceDone = sourceDone_;
            if (ready.empty() && !allDone) {
                changed_.wait_for(lock, kProgressWait);
            } else {
                lock.unlock();
                changed_.notify_all(); // the window has room again
                for (CheckedLink& row : ready) {
                    if (sinkError) break;
                    try {
                        sink(std::move(row));
                    } catch (...) {
                        sinkError = std::current_exception();
                        aborted_ = true;
                    }
                }
                lock.lock();
            }
            if (progress) {
                lock.unlock();
                progress(read, finished, sourceDone);
                lock.lock();
            }
            if (allDone && AllDone()) return sinkError;
        }
    }

    const LinkCheckSettings& set_;
    const LinkCheckEngine::Fetcher& fetch_;
    const PageFetcher& pageRank_;
    const LinkCheckEngine::Source& source_;
    const std::atomic<bool>& stop_;
    const std::atomic<bool>& cancel_;
    const std::size_t window_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    std::unordered_map<std::string, int> busyHosts_;
    std::map<std::size_t, CheckedLink> done_; // finished rows not yet written
    std::size_t read_ = 0;                    // rows taken from the source
    std::size_t written_ = 0;                 // rows handed to the sink
    std::size_t finished_ = 0;                // rows done (checked or not)
    std::size_t inFlight_ = 0;
    bool sourceDone_ = false;
    SeenDomains seen_;
    // Set when the sink fails: the run winds down as on a stop.
    std::atomic<bool> aborted_ = false;
};

} // namespace

std::string HostKeyOf(const std::string& url) {
    return LowerAscii(ReadAuthority(url, {SchemeRule::Anywhere}).hostPort);
}

std::chrono::milliseconds RetryDelay(const std::string& retryAfter, std::chrono::milliseconds cap,
                                     std::chrono::milliseconds fallback) {
    const std::string value = Trim(retryAfter);
    if (value.empty()) return fallback;
    std::chrono::milliseconds delay = fallback;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        delay = value.size() > 9 ? cap : std::chrono::seconds(std::stol(value));
    } else {
        const time_t when = curl_getdate(value.c_str(), nullptr);
        if (when == -1) return fallback;
        const time_t now = std::time(nullptr);
        delay = when > now ? std::chrono::seconds(when - now) : std::chrono::milliseconds(0);
    }
    return std::min(delay, cap);
}

LinkCheckEngine::LinkCheckEngine(LinkCheckSettings settings, Fetcher fetch, PageFetcher pageRank)
    : settings_(std::move(settings)), fetch_(std::move(fetch)), pageRank_(std::move(pageRank)) {}

std::size_t LinkCheckEngine::Run(const Source& source, const Sink& sink, const std::atomic<bool>& stop,
                                 const std::atomic<bool>& cancel, const ProgressCallback& progress) {
    EngineRun run(settings_, fetch_, pageRank_, source, stop, cancel);
    return run.Run(sink, progress);
}

} // namespace veltrane
