#include "gui/WindowRunHistory.h"

#include "gui/Dialogs.h"

#include <QMetaObject>

namespace veltrane {

WindowRunHistory::WindowRunHistory(QWidget* window, const std::string& location, const RunDescription& run,
                                   std::vector<std::string> urls)
    : window_(window), urls_(std::move(urls)), outcomes_(urls_.size()) {
    if (location.empty()) return;
    // Said on the recorder's writer thread; told in the window's own, after the step it is in.
    // (The window outlives the writer: this object, its member, ends the writer first.)
    QPointer<QWidget> target = window;
    recorder_ = std::make_unique<RunRecorder>(location, run, [target](const std::string& message) {
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, message] {
                if (target) Dialogs::Information(target, "The run history: " + message + ".");
            },
            Qt::QueuedConnection);
    });
}

WindowRunHistory::~WindowRunHistory() {
    // A window torn down in the middle of its run.
    if (!finished_) Finish(RunState::Interrupted);
}

long long WindowRunHistory::RunId() const {
    return recorder_ && recorder_->Recording() ? recorder_->RunId() : 0;
}

void WindowRunHistory::SetLink(std::size_t index, const CheckedLink& row) {
    if (finished_ || index >= outcomes_.size()) return;
    CheckedLink& kept = outcomes_[index].emplace(row);
    // The list's address is the row's, whatever the check made of it.
    kept.url = urls_[index];
    RecordReadyRows();
}

// If rows 2 and 1 come first they wait; row 0 then releases all three, and recorded_ becomes 3.
void WindowRunHistory::RecordReadyRows() {
    while (recorded_ < outcomes_.size() && outcomes_[recorded_]) {
        if (recorder_) recorder_->Add(*outcomes_[recorded_]);
        outcomes_[recorded_].reset();
        ++recorded_;
    }
}

void WindowRunHistory::AddPhrases(const std::vector<PhraseResults>& phrases) {
    if (recorder_ && !finished_) recorder_->AddPhrases(phrases);
}

void WindowRunHistory::Finish(RunState state) {
    if (finished_) return;
    // From here on SetLink, AddPhrases and a second Finish, the destructor's included, change
    // nothing.
    finished_ = true;
    if (!recorder_) return;
    // Starts at the first unrecorded row: outcomes held back by a gap are written as they came,
    // the gaps with just their address.
    for (; recorded_ < outcomes_.size(); ++recorded_) {
        CheckedLink row;
        if (outcomes_[recorded_]) {
            row = *outcomes_[recorded_];
        } else {
            row.url = urls_[recorded_];
        }
        recorder_->Add(row);
    }
    recorder_->Finish(state);
}

} // namespace veltrane
