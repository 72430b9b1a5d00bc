#pragma once

// Records one run as it goes, on a writer thread of its own: the rows handed to it are written
// in one transaction per batch within a second, so a run killed at any point keeps what it had
// checked, and neither a link check nor a window ever waits on a database call. A store that
// fails stops the recording, never the run: the message goes to warn once.

#include "store/HistoryStore.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace veltrane {

struct RunDescription {
    RunKind kind = RunKind::Backlinks;
    std::string target;
    std::string sources;
    std::string options;
    bool details = false;
    std::string project; // the project the run is made for; empty for none
};

struct ServiceSources;

// Every source the run asks: "search=page links=page authority=toolbar" (keywords, which ask
// all three), "links=dataforseo authority=toolbar" (a deep link run, whose inlink list comes
// from the link index), "authority=toolbar" (a backlinks check of a list it was given).
struct SourcesUsed {
    bool search = false;
    bool links = false;
};
std::string SourcesText(const ServiceSources& sources, SourcesUsed used);

// A run as the windows and the commands both describe it, so that their runs compare.
RunDescription KeywordRunDescription(const std::vector<std::string>& phrases, const ServiceSources& sources);
// The phrases a keyword run's target holds, in order.
std::vector<std::string> TargetPhrases(const std::string& target);
RunDescription LinkRunDescription(RunKind kind, const std::string& site, const ServiceSources& sources, bool details,
                                  bool sameDomainRule);

class RunRecorder final {
public:
    // Called once, from the writer thread.
    using Warn = std::function<void(const std::string& message)>;

    // Starts the writer thread, which opens the store at location (a Qt SQL connection belongs
    // to the thread that opened it) and begins the run. When the store cannot be used, the
    // recorder records nothing and warn has said why.
    RunRecorder(const std::string& location, const RunDescription& run, Warn warn);
    // Without Finish: the run is ended as failed.
    ~RunRecorder();
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // False once the store has failed; certain after Finish.
    bool Recording() const { return recording_.load(); }
    // The run's id once the writer has begun it (certain after Finish); 0 before.
    long long RunId() const { return run_.load(); }
    const std::string& Location() const { return location_; }

    // Hand the rows to the writer and return at once: a check never waits on the store. While
    // the store is slow the rows wait in memory, at most the run's own.
    void Add(const CheckedLink& row);
    void AddPhrases(const std::vector<PhraseResults>& phrases);
    // Writes what is held and ends the run in state; returns once the writer has closed the store.
    void Finish(RunState state);

    // The writer takes what is held when a batch is full or its first row has waited
    // kHoldAtMost, so rows reach the store within a second of being checked.
    static constexpr std::size_t kBatchRows = 1000;
    static constexpr std::chrono::milliseconds kHoldAtMost{250};
    static constexpr const char* kWriterThreadName = "history-writer";

private:
    struct Queue;
    struct Held;

    void WriteRun(const RunDescription& run);
    Held Take();
    void Stop(std::unique_ptr<HistoryStore>& store, const std::string& message);

    std::string location_;
    Warn warn_;
    std::unique_ptr<Queue> queue_;
    std::atomic<bool> recording_{true};
    std::atomic<long long> run_{0};
    bool finished_ = false;
    std::thread writer_;
};

} // namespace veltrane
