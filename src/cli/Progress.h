#pragma once

// Progress of a headless run on standard error: a bar with counts, rate and time left on a
// terminal, one line per tenth of the work otherwise, nothing when quiet.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace veltrane {

class Progress final {
public:
    enum class Style { Quiet, Bar, Lines };
    // Bytes: amounts shown as MB, the rate counted from the first update (a resumed
    // download starts part of the way).
    enum class Unit { Count, Bytes };

    Progress(std::string what, Style style, std::FILE* out = stderr, Unit unit = Unit::Count);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The terminal bar when standard error is one, lines otherwise; quiet wins.
    static Style StyleFor(bool quiet);

    // total: the amount of work when known (0: not yet). Short of Complete, the figures
    // stop below 100 %, as the last work may still be under way when done reaches total.
    void Update(std::size_t done, std::size_t total);
    // The run's work is all done: 100 %.
    void Complete();
    // Ends the bar's line.
    void Finish();

private:
    std::string what_;
    Style style_;
    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
    int lastTenth_ = 0;
    std::size_t lastDone_ = 0;
    std::size_t lastTotal_ = 0;
    bool complete_ = false;
    bool drawn_ = false;
    bool finished_ = false;
    Unit unit_ = Unit::Count;
    std::size_t firstDone_ = 0;
    bool updated_ = false;
};

// "1.5 MB", "820 kB", "12 B".
std::string FormatBytes(double bytes);

// "12:05" or "1:02:03".
std::string FormatDuration(double seconds);

} // namespace veltrane
