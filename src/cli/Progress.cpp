/*
 * Formats and prints the progress of a run as a redrawn terminal bar or as a line per tenth.
 * Update does the drawing from the amounts it is given and the time since construction. Complete
 * lifts the cap that keeps the display short of full and draws once more, and Finish ends the
 * output, after which further calls do nothing.
 */
#include "cli/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace veltrane {

// Negative and non-finite values count as 0. 725 seconds gives 12:05 and 3725 gives 1:02:05.
std::string FormatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Units are powers of ten, not of 1024: 1,500,000 gives 1.5 MB.
std::string FormatBytes(double bytes) {
    char text[32];
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
    else if (bytes >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    else if (bytes >= 1e3)
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    return text;
}

Progress::Progress(std::string what, Style style, std::FILE* out, Unit unit)
    : what_(std::move(what)), style_(style), out_(out), start_(std::chrono::steady_clock::now()), unit_(unit) {}

Progress::~Progress() {
    Finish();
}

Progress::Style Progress::StyleFor(bool quiet) {
    if (quiet) return Style::Quiet;
    return ::isatty(STDERR_FILENO) ? Style::Bar : Style::Lines;
}

void Progress::Update(std::size_t done, std::size_t total) {
    if (style_ == Style::Quiet || finished_) return;
    // The starting amount is kept for bytes only, so that what a resumed download already had does
    // not inflate the rate.
    if (!updated_) {
        updated_ = true;
        if (unit_ == Unit::Bytes) firstDone_ = done;
    }
    lastDone_ = done;
    lastTotal_ = total;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const int topTenth = complete_ ? 10 : 9;
    if (style_ == Style::Lines) {
        if (total == 0) return;
        // 37 of 120 gives 370 / 120 = 3, printed as 30%. Until Complete the tenth is held at 9.
        const int tenth = static_cast<int>(std::min<std::size_t>(done * 10 / total, static_cast<std::size_t>(topTenth)));
        // Prints only when a new tenth is reached. As lastTenth_ starts at 0, there is no line for
        // 0%, and a jump over several tenths prints one line.
        if (tenth > lastTenth_) {
            lastTenth_ = tenth;
            if (unit_ == Unit::Bytes)
                std::fprintf(out_, "%s: %d%% (%s of %s) after %s\n", what_.c_str(), tenth * 10,
                             FormatBytes(static_cast<double>(done)).c_str(),
                             FormatBytes(static_cast<double>(total)).c_str(), FormatDuration(elapsed).c_str());
            else
                std::fprintf(out_, "%s: %d%% (%zu of %zu) after %s\n", what_.c_str(), tenth * 10, done, total,
                             FormatDuration(elapsed).c_str());
        }
        std::fflush(out_);
        return;
    }
    // Redraws at most every 100 ms, but the final draw from Complete always goes through.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && !complete_) return;
    lastDraw_ = now;
    drawn_ = true;
    // The inner minimum keeps the unsigned subtraction from wrapping if done falls below the first
    // amount; the time left below is guarded likewise.
    const double rate = elapsed > 0 ? static_cast<double>(done - std::min(done, firstDone_)) / elapsed : 0;
    constexpr int kWidth = 30;
    std::string bar;
    std::string left = "--:--";
    if (total > 0) {
        // 37 of 120 fills 37 * 30 / 120 = 9 of the 30 places; the last place is filled only after
        // Complete.
        const int filled = static_cast<int>(
            std::min<std::size_t>(done * kWidth / total, static_cast<std::size_t>(complete_ ? kWidth : kWidth - 1)));
        bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
              std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] ";
        if (rate > 0) left = FormatDuration(static_cast<double>(total - std::min(done, total)) / rate);
    }
    if (unit_ == Unit::Bytes)
        std::fprintf(out_, "\r%s: %s%s/%s  %s/s  %s left \x1b[K", what_.c_str(), bar.c_str(),
                     FormatBytes(static_cast<double>(done)).c_str(),
                     total > 0 ? FormatBytes(static_cast<double>(total)).c_str() : "?", FormatBytes(rate).c_str(),
                     left.c_str());
    else
        std::fprintf(out_, "\r%s: %s%zu/%s  %.1f/s  %s left \x1b[K", what_.c_str(), bar.c_str(), done,
                     total > 0 ? std::to_string(total).c_str() : "?", rate, left.c_str());
    std::fflush(out_);
}

void Progress::Complete() {
    if (complete_ || finished_) return;
    // Must be set before Update, which reads it to lift the cap and skip the redraw limit. If no
    // amounts were ever recorded, nothing is drawn.
    complete_ = true;
    const std::size_t total = std::max(lastDone_, lastTotal_);
    if (total > 0) Update(total, total);
}

// Callers use this before printing messages, and the destructor calls it too, so a second call has
// no effect. Only a bar that was drawn needs its line ended.
void Progress::Finish() {
    if (finished_) return;
    finished_ = true;
    if (style_ == Style::Bar && drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}

} // namespace veltrane
