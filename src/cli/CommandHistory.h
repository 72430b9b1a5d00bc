#pragma once

// A command's run in the history: recorded as it goes (unless --no-history), then compared
// with the previous comparable run as --compare-last, --changes and --fail-on-lost ask.

#include "cli/CliOptions.h"
#include "store/RunRecorder.h"

#include <memory>
#include <optional>
#include <string>

namespace veltrane {

class CommandHistory final {
public:
    // Opens the store (a message on standard error when it cannot be used; the run goes on).
    CommandHistory(const CliOptions& options, const RunDescription& run);
    ~CommandHistory();
    CommandHistory(const CommandHistory&) = delete;
    CommandHistory& operator=(const CommandHistory&) = delete;

    // Nothing with --no-history.
    RunRecorder* Recorder() { return recorder_.get(); }

    // Ends the run by the command's exit status (3, a source failed: incomplete) and compares
    // it with the last complete run. Returns status, or kExitLinksLost for a complete run that
    // lost a link under --fail-on-lost, or kExitCannotRun when a comparison was asked for and
    // none could be made (no history, no earlier complete run) or the changes cannot be
    // written. A target's first run has nothing to compare with and keeps its status.
    int Finish(int status);

private:
    bool Monitoring() const;
    int NotCompared(int status, const std::string& why) const;
    int NothingToCompare(int status, const std::optional<RunRecord>& earlier, const std::string& what);
    int CompareLinks(HistoryStore& store, const RunRecord& now, int status);
    int CompareKeywords(HistoryStore& store, const RunRecord& now, int status);

    const CliOptions& options_;
    RunDescription run_;
    std::unique_ptr<RunRecorder> recorder_;
};

} // namespace veltrane
