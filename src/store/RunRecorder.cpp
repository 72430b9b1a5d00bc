/*
 * Records a run in the history store without letting a store error end the run itself. The
 * constructor opens the store and begins the run, Add gathers rows that Flush writes in batches,
 * and Finish writes the rest and sets the final state. A HistoryError in these steps leads to
 * Stop, which drops the store; a null store_ then makes later calls do nothing.
 */
#include "store/RunRecorder.h"

#include "core/ServiceSources.h"

#include <algorithm>

namespace veltrane {

namespace {

constexpr auto kFlushInterval = std::chrono::seconds(1);

} // namespace

std::string SourcesText(const ServiceSources& sources, bool withSearch) {
    std::string text;
    if (withSearch) text = "search=" + std::string(SourceName(sources.search)) + " ";
    return text + "authority=" + std::string(SourceName(sources.authority));
}

RunDescription KeywordRunDescription(const std::vector<std::string>& phrases, const ServiceSources& sources) {
    RunDescription run;
    run.kind = RunKind::Keywords;
    // Phrases are joined by newlines, which TargetPhrases splits again, so a phrase that itself
    // holds a newline comes back as two.
    for (const std::string& phrase : phrases)
        run.target += (run.target.empty() ? "" : "\n") + phrase;
    run.sources = SourcesText(sources, true);
    return run;
}

std::vector<std::string> TargetPhrases(const std::string& target) {
    std::vector<std::string> phrases;
    for (std::size_t start = 0; start < target.size();) {
        // Without a further newline, find gives npos and min turns it into the end of the text, so
        // the last phrase is kept. Empty pieces are dropped: "a\n\nb" gives "a" and "b".
        const std::size_t end = std::min(target.find('\n', start), target.size());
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
    run.sources = SourcesText(sources, false);
    run.options = std::string(details ? "details " : "") + (sameDomainRule ? "same-domain" : "each-page");
    run.details = details;
    return run;
}

RunRecorder::RunRecorder(const std::string& location, const RunDescription& run, Warn warn)
    : warn_(std::move(warn)), lastFlush_(std::chrono::steady_clock::now()) {
    try {
        store_ = std::make_unique<HistoryStore>(location);
        run_ = store_->BeginRun(run.kind, run.target, run.sources, run.options, run.details);
    } catch (const HistoryError& e) {
        Stop(e);
    }
    pending_.reserve(kBatchRows);
}

RunRecorder::~RunRecorder() {
    // A recorder destroyed without Finish, as when an exception unwinds the run, marks the run as
    // failed.
    if (!finished_) Finish(RunState::Failed);
}

void RunRecorder::Stop(const HistoryError& error) {
    // A run_ of 0 means BeginRun gave no run, which decides the wording. With the store gone, no
    // later call gets here, so there is one warning at most.
    const bool begun = run_ != 0;
    store_.reset();
    if (warn_)
        warn_(std::string(error.what()) + (begun ? "; the rest of this run is not recorded" : "; this run is not recorded"));
}

void RunRecorder::Add(const CheckedLink& row) {
    if (!store_) return;
    pending_.push_back(row);
    // The time is checked only when a row arrives, so rows can wait longer than the interval if no
    // others follow.
    if (pending_.size() >= kBatchRows || std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) Flush();
}

void RunRecorder::Flush() {
    lastFlush_ = std::chrono::steady_clock::now();
    if (!store_ || pending_.empty()) return;
    try {
        store_->AddLinkRows(run_, pending_);
    } catch (const HistoryError& e) {
        Stop(e);
    }
    // Rows are dropped even after a failed write, since the store is gone by then.
    pending_.clear();
}

void RunRecorder::AddPhrases(const std::vector<PhraseResults>& phrases) {
    if (!store_) return;
    try {
        store_->AddPhrases(run_, phrases);
    } catch (const HistoryError& e) {
        Stop(e);
    }
}

void RunRecorder::Finish(RunState state) {
    // Set first, so that the destructor does not finish the run a second time.
    finished_ = true;
    // Pending rows go in before the run is closed. This may itself stop the recording, hence the
    // check that follows.
    Flush();
    if (!store_) return;
    try {
        store_->FinishRun(run_, state);
    } catch (const HistoryError& e) {
        Stop(e);
    }
}

} // namespace veltrane
