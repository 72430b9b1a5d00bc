#include "store/RunRecorder.h"

namespace veltrane {

namespace {

constexpr auto kFlushInterval = std::chrono::seconds(1);

} // namespace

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
    if (!finished_) Finish(RunState::Failed);
}

void RunRecorder::Stop(const HistoryError& error) {
    const bool begun = run_ != 0;
    store_.reset();
    if (warn_)
        warn_(std::string(error.what()) + (begun ? "; the rest of this run is not recorded" : "; this run is not recorded"));
}

void RunRecorder::Add(const CheckedLink& row) {
    if (!store_) return;
    pending_.push_back(row);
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
    finished_ = true;
    Flush();
    if (!store_) return;
    try {
        store_->FinishRun(run_, state);
    } catch (const HistoryError& e) {
        Stop(e);
    }
}

} // namespace veltrane
