#pragma once

// How one data source fared over a run: how many requests went to it, how many failed, and
// the first reason. The commands print one line per source that failed and exit "incomplete";
// the windows say so once when a source answered none of its requests. Thread-safe.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

struct SourceFailure final {
    std::string source; // "Open PageRank", "Web search (host:port)", ...
    std::string reason; // the first failure's reason, without the source's name
    std::size_t failed = 0;
    std::size_t asked = 0;

    // Every request to the source failed, or it could not be asked at all (asked == 0: a
    // source that is missing, such as domain ranks never imported).
    bool Whole() const { return failed == asked; }
    // "source: reason"
    std::string Message() const;
    // The message with how many requests failed, for the commands' standard error.
    std::string Line() const;
};

class SourceTally final {
public:
    explicit SourceTally(std::string source) : source_(std::move(source)) {}
    SourceTally(const SourceTally&) = delete;
    SourceTally& operator=(const SourceTally&) = delete;

    void Answered();
    // reason may start with the source's name and ": ", which is dropped.
    void Failed(std::string_view reason);
    // Nothing while no request failed.
    std::optional<SourceFailure> Failure() const;

private:
    const std::string source_;
    mutable std::mutex mutex_;
    std::size_t asked_ = 0;
    std::size_t failed_ = 0;
    std::string reason_;
};

} // namespace veltrane
