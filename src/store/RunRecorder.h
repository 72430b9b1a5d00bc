#pragma once

// Records one run as it goes: rows are kept until a batch is full or a second has passed and
// then written in one transaction, so a run killed at any point keeps what it had finished.
// A store that fails stops the recording, never the run: the message goes to warn once.

#include "store/HistoryStore.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

struct RunDescription {
    RunKind kind = RunKind::Backlinks;
    std::string target;
    std::string sources;
    std::string options;
    bool details = false;
};

struct ServiceSources;

// "search=page authority=toolbar" (keywords), "authority=toolbar" (link checks).
std::string SourcesText(const ServiceSources& sources, bool withSearch);

// A run as the windows and the commands both describe it, so that their runs compare.
RunDescription KeywordRunDescription(const std::vector<std::string>& phrases, const ServiceSources& sources);
// The phrases a keyword run's target holds, in order.
std::vector<std::string> TargetPhrases(const std::string& target);
RunDescription LinkRunDescription(RunKind kind, const std::string& site, const ServiceSources& sources, bool details,
                                  bool sameDomainRule);

class RunRecorder final {
public:
    using Warn = std::function<void(const std::string& message)>;

    // Opens the store at location and begins the run. When the store cannot be used, the
    // recorder records nothing and warn has said why.
    RunRecorder(const std::string& location, const RunDescription& run, Warn warn);
    // Without Finish: the run is ended as failed.
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    bool Recording() const { return store_ != nullptr; }
    long long RunId() const { return run_; }
    HistoryStore* Store() const { return store_.get(); }

    void Add(const CheckedLink& row);
    void AddPhrases(const std::vector<PhraseResults>& phrases);
    // Writes what is held and ends the run in state.
    void Finish(RunState state);

    static constexpr std::size_t kBatchRows = 1000;

private:
    void Flush();
    void Stop(const HistoryError& error);

    std::unique_ptr<HistoryStore> store_;
    Warn warn_;
    long long run_ = 0;
    bool finished_ = false;
    std::vector<CheckedLink> pending_;
    std::chrono::steady_clock::time_point lastFlush_;
};

} // namespace veltrane
