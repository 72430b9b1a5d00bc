/*
 * Describes runs as text and records their rows through a queue that a writer thread empties. Add
 * and AddPhrases put rows in under the lock, Take waits for a batch and moves it out, and WriteRun
 * passes it to the store, which that thread alone touches. The finish state travels through the
 * same queue, so rows queued before it are written first. After a store failure the writer keeps
 * draining the queue until Finish arrives and joins it.
 */
#include "store/RunRecorder.h"

#include "core/ServiceSources.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

namespace veltrane {

// A source the run does not ask is left out altogether; authority always comes last, so the text
// needs no trimming.
std::string SourcesText(const ServiceSources& sources, SourcesUsed used) {
    std::string text;
    if (used.search) text = "search=" + std::string(SourceName(sources.search)) + " ";
    if (used.links) text += "links=" + std::string(SourceName(sources.links)) + " ";
    return text + "authority=" + std::string(SourceName(sources.authority));
}

RunDescription KeywordRunDescription(const std::vector<std::string>& phrases, const ServiceSources& sources) {
    RunDescription run;
    run.kind = RunKind::Keywords;
    // Phrases are joined by newlines, the form TargetPhrases splits again; a phrase holding a
    // newline would come back as two.
    for (const std::string& phrase : phrases)
        run.target += (run.target.empty() ? "" : "\n") + phrase;
    run.sources = SourcesText(sources, {true, true});
    return run;
}

std::vector<std::string> TargetPhrases(const std::string& target) {
    std::vector<std::string> phrases;
    for (std::size_t start = 0; start < target.size();) {
        const std::size_t end = std::min(target.find('\n', start), target.size());
        // Empty pieces are dropped: "a\n\nb" gives "a" and "b".
        if (end > start) phrases.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    return phrases;
}

RunDescription LinkRunDescription(RunKind kind, const std::string& site, const ServiceSources& sources, bool details,
                                  bool sameDomainRule) {
    RunDescription run;
    run.kind = kind;
    run.target = SiteTarget(site);
    run.sources = SourcesText(sources, {false, kind == RunKind::DeepLink});
    // Gives "details same-domain", or "each-page" alone when both flags are off.
    run.options = std::string(details ? "details " : "") + (sameDomainRule ? "same-domain" : "each-page");
    run.details = details;
    return run;
}

struct RunRecorder::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<CheckedLink> links;
    std::vector<PhraseResults> phrases;
    std::chrono::steady_clock::time_point firstHeld;
    std::optional<RunState> finish;

    bool Empty() const { return links.empty() && phrases.empty(); }
    // Called with the lock held, before rows go in: true when the writer should look now.
    bool NoteFirstHeld() {
        // Rows already held keep their earlier time, so a steady flow of new rows cannot put off
        // the write.
        if (!Empty()) return false;
        firstHeld = std::chrono::steady_clock::now();
        return true;
    }
};

struct RunRecorder::Held {
    std::vector<CheckedLink> links;
    std::vector<PhraseResults> phrases;
    std::optional<RunState> finish;
};

RunRecorder::RunRecorder(const std::string& location, const RunDescription& run, Warn warn)
    : location_(location), warn_(std::move(warn)), queue_(std::make_unique<Queue>()) {
    try {
        // The description is captured by copy, since the caller's may be gone before the thread
        // reads it. The queue already exists at this point, as the thread uses it at once.
        writer_ = std::thread([this, run] { WriteRun(run); });
    } catch (const std::system_error& e) {
        // Without a thread the recorder stays usable: adding returns early and Finish finds
        // nothing to join.
        recording_ = false;
        if (warn_)
            warn_("history " + location_ + ": no thread to record with (" + e.what() + "); this run is not recorded");
    }
}

RunRecorder::~RunRecorder() {
    // Also joins the writer, as destroying a thread that is still joinable would end the program.
    if (!finished_) Finish(RunState::Failed);
}

void RunRecorder::Add(const CheckedLink& row) {
    // finished_ is a plain bool read outside the lock, so Add must not run at the same time as
    // Finish. A late view of recording_ does no harm: the writer takes such rows out and drops
    // them.
    if (finished_ || !recording_.load(std::memory_order_relaxed)) return;
    Queue& q = *queue_;
    bool wake = false;
    {
        const std::lock_guard lock(q.mutex);
        wake = q.NoteFirstHeld();
        q.links.push_back(row);
        // Equality wakes the writer once as the batch fills, not again for each row after it.
        wake = wake || q.links.size() == kBatchRows;
    }
    if (wake) q.wake.notify_one();
}

void RunRecorder::AddPhrases(const std::vector<PhraseResults>& phrases) {
    if (finished_ || phrases.empty() || !recording_.load(std::memory_order_relaxed)) return;
    Queue& q = *queue_;
    bool wake = false;
    {
        const std::lock_guard lock(q.mutex);
        wake = q.NoteFirstHeld();
        q.phrases.insert(q.phrases.end(), phrases.begin(), phrases.end());
    }
    if (wake) q.wake.notify_one();
}

void RunRecorder::Finish(RunState state) {
    if (finished_) return;
    finished_ = true;
    Queue& q = *queue_;
    {
        const std::lock_guard lock(q.mutex);
        q.finish = state;
    }
    q.wake.notify_one();
    // Waits for the last write. The warn callback must not call Finish, because the writer thread
    // would then join itself.
    if (writer_.joinable()) writer_.join();
}

// What the writer writes next: once rows are held, it waits for a full batch, their time or
// the end, whichever comes first.
RunRecorder::Held RunRecorder::Take() {
    Queue& q = *queue_;
    std::unique_lock lock(q.mutex);
    q.wake.wait(lock, [&] { return q.finish || !q.Empty(); });
    // Three links and nothing more are taken 250 ms after the first; 1000 links or a finish end
    // the wait sooner. Phrases do not count towards a full batch. If the writer was busy past that
    // time, this returns at once.
    q.wake.wait_until(lock, q.firstHeld + kHoldAtMost, [&] { return q.finish || q.links.size() >= kBatchRows; });
    Held held{std::move(q.links), std::move(q.phrases), q.finish};
    // A moved-from vector has no promised content, and Empty() relies on these being empty.
    q.links.clear();
    q.phrases.clear();
    return held;
}

void RunRecorder::Stop(std::unique_ptr<HistoryStore>& store, const std::string& message) {
    // Read before the message is built: an id of 0 means BeginRun never returned one, so nothing
    // of the run was recorded.
    const bool begun = run_.load() != 0;
    store.reset();
    recording_ = false;
    if (warn_) warn_(message + (begun ? "; the rest of this run is not recorded" : "; this run is not recorded"));
}

void RunRecorder::WriteRun(const RunDescription& run) {
    // Named, so a thread list shows what it is (and a test sees it gone).
    ::pthread_setname_np(::pthread_self(), kWriterThreadName);
    std::unique_ptr<HistoryStore> store;
    // Every failure of the store ends the recording; none may end the thread by an exception.
    const auto guarded = [&](auto&& write) {
        try {
            write();
        } catch (const std::exception& e) {
            // A HistoryError names the store and says what failed; anything else is told with the store's name.
            Stop(store, dynamic_cast<const HistoryError*>(&e) ? e.what() : "history " + location_ + ": " + e.what());
        }
    };
    guarded([&] {
        store = std::make_unique<HistoryStore>(location_);
        run_ = store->BeginRun(run.kind, run.target, run.sources, run.options, run.details, run.project);
    });
    for (;;) {
        const Held held = Take();
        // After a failure the store is null, so later batches are discarded and warn is not called
        // again.
        if (store) {
            guarded([&] {
                store->AddLinkRows(run_.load(), held.links);
                store->AddPhrases(run_.load(), held.phrases);
            });
        }
        if (!held.finish) continue;
        // Tested again, because writing the last rows may just have failed and closed the store.
        if (store) guarded([&] { store->FinishRun(run_.load(), *held.finish); });
        // The connection closes in the thread that opened it.
        store.reset();
        return;
    }
}

} // namespace veltrane
