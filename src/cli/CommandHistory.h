#pragma once

// A command's run in the history: recorded as it goes (unless --no-history), then compared
// with the previous comparable run as --compare-last, --changes and --fail-on-lost ask.

#include "cli/CliOptions.h"
#include "store/RunRecorder.h"

#include <memory>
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

    // Ends the run by the command's exit status and compares it. Returns status, or
    // kExitLinksLost for a complete run that lost a link under --fail-on-lost, or
    // kExitCannotRun when the changes cannot be written.
    int Finish(int status);

private:
    int CompareLinks(HistoryStore& store, int status);
    int CompareKeywords(HistoryStore& store, int status);

    const CliOptions& options_;
    RunDescription run_;
    std::unique_ptr<RunRecorder> recorder_;
};

} // namespace veltrane
