/*
 * Counts a source's answered and failed requests under one mutex and hands out a copy, so that its
 * counts and reason belong together; SourceFailure turns that copy into text.
 */
#include "core/SourceTally.h"

namespace veltrane {

std::string SourceFailure::Message() const {
    return source + ": " + reason;
}

std::string SourceFailure::Line() const {
    if (asked == 0) return Message();
    if (asked == 1) return Message() + " (its one request failed)";
    return Message() + " (" + std::to_string(failed) + " of " + std::to_string(asked) + " requests failed)";
}

void SourceTally::Answered() {
    std::lock_guard lock(mutex_);
    ++asked_;
}

void SourceTally::Failed(std::string_view reason) {
    // source_ is const, so it can be read before the lock. For the source "Serper", "Serper:
    // timeout" is cut to "timeout"; Message puts the name back.
    if (reason.size() > source_.size() + 2 && reason.substr(0, source_.size()) == source_ &&
        reason.substr(source_.size(), 2) == ": ")
        reason.remove_prefix(source_.size() + 2);
    std::lock_guard lock(mutex_);
    ++asked_;
    ++failed_;
    // The filler for an empty reason keeps reason_ non-empty after the first failure, so later
    // reasons cannot replace it.
    if (reason_.empty()) reason_ = reason.empty() ? std::string_view("no usable answer") : reason;
}

std::optional<SourceFailure> SourceTally::Failure() const {
    std::lock_guard lock(mutex_);
    if (failed_ == 0) return std::nullopt;
    return SourceFailure{source_, reason_, failed_, asked_};
}

} // namespace veltrane
