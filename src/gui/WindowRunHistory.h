#pragma once

// A window's run in the history. A link check's rows come back in any order (the workers
// run side by side); they are recorded in the list's order, each as soon as every row
// before it is in, so a run killed part way keeps an unbroken beginning of its list. A
// store that cannot be used is said once in a message; the run goes on unrecorded.

#include "store/RunRecorder.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

class WindowRunHistory final {
public:
    // Records nothing when location is empty. urls: a link check's list, in order.
    WindowRunHistory(QWidget* window, const std::string& location, const RunDescription& run,
                     std::vector<std::string> urls = {});
    ~WindowRunHistory();
    WindowRunHistory(const WindowRunHistory&) = delete;
    WindowRunHistory& operator=(const WindowRunHistory&) = delete;

    // The outcome of the list's row index (from 0); rows past the list are ignored.
    void SetLink(std::size_t index, const CheckedLink& row);
    void AddPhrases(const std::vector<PhraseResults>& phrases);
    // Rows without an outcome are recorded as never checked; then the run ends in state.
    void Finish(RunState state);

    long long RunId() const;

private:
    void RecordReadyRows();

    QPointer<QWidget> window_;
    std::unique_ptr<RunRecorder> recorder_;
    std::vector<std::string> urls_;
    std::vector<std::optional<CheckedLink>> outcomes_;
    std::size_t recorded_ = 0;
    bool finished_ = false;
};

} // namespace veltrane
