/*
 * Checks a list of pages on several threads and hands the rows to the sink in list order. Rows
 * pass from the source to waiting, to a worker that fetches and checks them, and to done, from
 * which the calling thread writes them; rows that need no fetch go straight to done. One mutex
 * guards all of these queues and counters, and is released around fetches, the sink and the
 * progress callback. A busy answer sends a page back to waiting with a time before which it is not
 * tried again.
 */
#include "cli/LinkCheckEngine.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"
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

// One page on its way: read from the list, waiting for a free slot on its host (or for
// the end of a Retry-After), or being checked.
struct Job {
    // Place in the source list, which decides when the row is written, whatever order the checks
    // end in.
    std::size_t index = 0;
    std::string url;
    std::string host;
    int attempts = 0;
    // The default lies in the past, so a first attempt is not held back.
    Clock::time_point notBefore{};
};

} // namespace

// Gives the key under which the per-host limit counts a page. After the scheme, User@Shop:8080/a
// gives shop:8080: the login part goes and the port stays, so two ports of one host are limited
// separately.
std::string HostKeyOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string host = url.substr(start, end - start);
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    return LowerAscii(host);
}

// Reads a Retry-After value, either whole seconds or an HTTP date. With a cap of 60 s, "120" gives
// 60 s, and a date already past gives no wait. An empty or unreadable value gives the fallback as
// it is, without applying the cap.
std::chrono::milliseconds RetryDelay(const std::string& retryAfter, std::chrono::milliseconds cap,
                                     std::chrono::milliseconds fallback) {
    const std::string value = Trim(retryAfter);
    if (value.empty()) return fallback;
    std::chrono::milliseconds delay = fallback;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than nine digits goes straight to the cap, since stol could overflow on it.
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

// The sink and the progress callback run on the calling thread. The source is called by whichever
// thread refills, one at a time under the mutex, while fetch_ is called by several workers at
// once. An error from the sink is thrown again after the workers have ended.
std::size_t LinkCheckEngine::Run(const Source& source, const Sink& sink, const std::atomic<bool>& stop,
                                 const std::atomic<bool>& cancel, const ProgressCallback& progress) {
    const LinkCheckSettings& set = settings_;
    const int workerCount = std::max(1, set.workers);
    // Rows between the oldest one not yet written and the newest one read: enough for
    // every worker to find a page on a free host, small enough to keep memory flat.
    const std::size_t window = std::max<std::size_t>(4096, static_cast<std::size_t>(workerCount) * 16);

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> waiting;
    std::unordered_map<std::string, int> busyHosts;
    // Ordered by index, so the first entry is the oldest finished row.
    std::map<std::size_t, CheckedRow> done; // finished rows not yet written
    std::size_t read = 0;     // rows taken from the source
    std::size_t written = 0;  // rows handed to the sink
    std::size_t finished = 0; // rows done (checked or not)
    std::size_t inFlight = 0;
    bool sourceDone = false;
    SeenDomains seen;
    // Set when the sink fails: the run winds down as on a stop and the error goes on.
    std::atomic<bool> aborted = false;
    const auto stopped = [&] { return stop.load() || aborted.load(); };

    auto finish = [&](std::size_t index, CheckedRow row) {
        done.emplace(index, std::move(row));
        ++finished;
    };

    // Takes rows from the list while the window has room (mutex held).
    auto refill = [&] {
        // The difference counts every row held, whether waiting, in flight or done. One slow page
        // at the front therefore stops the reading once a window's worth of rows has piled up
        // behind it.
        while (!sourceDone && read - written < window) {
            std::string url;
            if (!source(url)) {
                sourceDone = true;
                break;
            }
            const std::size_t index = read++;
            // These rows still come out, marked unchecked. A limit of 100 checks indexes 0 to 99
            // at most, and after a stop the rest of the source is read through in this way.
            if (index >= set.checkLimit || stopped()) {
                finish(index, CheckedRow{std::move(url), false, {}});
                continue;
            }
            // In list order, as the window's scheduler starts its workers.
            if (ScheduleSiteKey(seen, url, set.sameDomainRule)) {
                PageCheckJob job{url, set.siteRoot, true, set.details};
                // The row is settled without a fetch: CheckPage gets an empty download and the
                // flag that is false for fetched pages.
                PageCheckOutcome outcome = CheckPage(
                    job, [](const std::string&) { return PageDownload{}; }, pageRank_);
                finish(index, CheckedRow{std::move(url), true, std::move(outcome)});
                continue;
            }
            Job job;
            job.index = index;
            job.host = HostKeyOf(url);
            job.url = std::move(url);
            waiting.push_back(std::move(job));
        }
    };

    // The first waiting page whose host has room and whose wait is over (mutex held).
    auto pick = [&](Clock::time_point now, Clock::time_point& wakeAt) -> std::optional<Job> {
        wakeAt = Clock::time_point::max();
        // Scans past pages that cannot start, so a busy host does not hold up the others. When
        // nothing is found, wakeAt holds the earliest retry time, or the maximum if no page is
        // waiting for one.
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (it->notBefore > now) {
                wakeAt = std::min(wakeAt, it->notBefore);
                continue;
            }
            if (busyHosts[it->host] >= set.perHost) continue;
            Job job = std::move(*it);
            waiting.erase(it);
            return job;
        }
        return std::nullopt;
    };

    // Stopped: pages that have not started come out unchecked (mutex held).
    auto dropWaiting = [&] {
        for (Job& job : waiting) {
            if (job.attempts > 0) continue; // answered already: decided from that answer below
            finish(job.index, CheckedRow{std::move(job.url), false, {}});
        }
        std::erase_if(waiting, [](const Job& job) { return job.attempts == 0; });
    };

    // Runs without the mutex. Returns nothing when the page should be tried again, leaving the
    // busy answer in last for its Retry-After header.
    auto check = [&](Job& job, std::optional<FetchResponse>& last) -> std::optional<CheckedRow> {
        FetchRequest request;
        request.url = job.url;
        request.userAgent = std::string(kExplorerUserAgent);
        request.receiveTimeoutMs = set.receiveTimeoutMs;
        request.cancel = &cancel;
        FetchResponse response = fetch_(request);
        // Tested before the status, because a cancelled fetch says nothing about the page.
        if (cancel.load()) return CheckedRow{job.url, false, {}};
        const bool busy = response.status == 429 || response.status == 503;
        // With maxRetries at 2 a page is fetched up to three times. The last busy answer, or one
        // that comes after a stop, is judged like any other.
        if (busy && job.attempts < set.maxRetries && !stopped()) {
            last = std::move(response);
            return std::nullopt;
        }
        PageDownload download{std::move(response.body), response.status, std::move(response.finalUrl),
                              std::move(response.headers)};
        PageCheckJob pageJob{job.url, set.siteRoot, false, set.details};
        PageCheckOutcome outcome = CheckPage(
            pageJob, [&download](const std::string&) { return download; }, pageRank_);
        return CheckedRow{job.url, true, std::move(outcome)};
    };

    auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            refill();
            if (stopped()) dropWaiting();
            Clock::time_point wakeAt;
            std::optional<Job> job = pick(Clock::now(), wakeAt);
            if (!job) {
                // Another worker may still put its page back for a retry, but that worker goes
                // round the loop again, so the page is not left behind.
                if (sourceDone && waiting.empty()) {
                    changed.notify_all();
                    return;
                }
                // The waits are kept to 100 ms because the stop flag can be set without a
                // notification.
                if (wakeAt == Clock::time_point::max())
                    changed.wait_for(lock, std::chrono::milliseconds(100));
                else
                    changed.wait_until(lock, std::min(wakeAt, Clock::now() + std::chrono::milliseconds(100)));
                continue;
            }
            // Counted under the same lock as the pick. Otherwise the page would briefly be neither
            // waiting nor in flight, and the writer could take the run for finished.
            ++busyHosts[job->host];
            ++inFlight;
            lock.unlock();

            std::optional<FetchResponse> retryAnswer;
            std::optional<CheckedRow> row;
            try {
                row = check(*job, retryAnswer);
            } catch (...) {
                row = CheckedRow{job->url, false, {}};
            }

            lock.lock();
            --inFlight;
            if (--busyHosts[job->host] == 0) busyHosts.erase(job->host);
            if (row) {
                finish(job->index, std::move(*row));
            } else {
                ++job->attempts;
                job->notBefore = Clock::now() + RetryDelay(retryAnswer->Header("retry-after"), set.maxRetryAfter,
                                                           set.defaultRetryAfter);
                // Goes to the front, as an old row that is not finished holds back the writing of
                // all later ones.
                waiting.push_front(std::move(*job));
            }
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i)
        threads.emplace_back(work);

    // The calling thread writes the rows in order as they complete.
    std::exception_ptr sinkError;
    std::unique_lock lock(mutex);
    for (;;) {
        refill();
        std::vector<CheckedRow> ready;
        // Takes only the unbroken run from the next row due: with 5 written and 5, 6 and 8 done, 5
        // and 6 go out and 8 waits for 7.
        while (!done.empty() && done.begin()->first == written) {
            ready.push_back(std::move(done.begin()->second));
            done.erase(done.begin());
            ++written;
        }
        const bool allDone = sourceDone && waiting.empty() && inFlight == 0 && done.empty();
        const std::size_t readNow = read;
        const std::size_t finishedNow = finished;
        const bool sourceDoneNow = sourceDone;
        if (!ready.empty() || allDone) {
            lock.unlock();
            changed.notify_all(); // the window has room again
            for (const CheckedRow& row : ready) {
                // After a sink error the remaining rows are dropped, and aborted makes the workers
                // wind down.
                if (sinkError) break;
                try {
                    sink(row);
                } catch (...) {
                    sinkError = std::current_exception();
                    aborted = true;
                }
            }
            if (progress) progress(readNow, finishedNow, sourceDoneNow);
            lock.lock();
            if (allDone && done.empty() && sourceDone && waiting.empty() && inFlight == 0) break;
            continue;
        }
        // The time limit keeps the progress moving while no row is ready to be written.
        changed.wait_for(lock, std::chrono::milliseconds(200));
        if (progress) {
            lock.unlock();
            progress(readNow, finishedNow, sourceDoneNow);
            lock.lock();
        }
    }
    lock.unlock();
    changed.notify_all();
    // The workers use this function's locals by reference, so they must end before it returns or
    // throws.
    for (auto& thread : threads)
        thread.join();
    if (sinkError) std::rethrow_exception(sinkError);
    return written;
}

} // namespace veltrane
