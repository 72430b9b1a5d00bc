/*
 * Splits a stream of bytes into lines of bounded length and turns one ranks line into a key, a
 * value and a place. Next hands out views into a buffer that Refill tops up from the source one
 * chunk at a time, so a line must be used or copied before the next call. The reader's end,
 * failure and too-long flags are never cleared once set. ParseRanksLine keeps no state and writes
 * the record after every check has passed.
 */
#include "store/RanksLines.h"

#include "core/DomainRanks.h"
#include "store/RanksFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltrane::ranks {

LineReader::LineReader(Source source, std::size_t mostLineBytes, std::size_t chunk)
    : source_(std::move(source)), mostLineBytes_(mostLineBytes), chunk_(std::max<std::size_t>(chunk, 1)) {}

LineReader::Step LineReader::Next(std::string_view& line) {
    if (tooLong_) return Step::TooLong;
    for (;;) {
        const std::size_t newline = buffer_.find('\n', scanned_);
        const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
        // The bound leaves out the line end, so a '\r' last does not count: it is one, or
        // more of the line follows it and is counted then. Checked before any more is read,
        // the buffer never holds more than one line's bound and one chunk.
        const bool carriageReturn = end > pos_ && buffer_[end - 1] == '\r';
        // With a bound of 3, "abc\r\n" passes: 4 bytes lie before the newline, and the '\r' is not
        // counted.
        if (end - pos_ - (carriageReturn ? 1 : 0) > mostLineBytes_) {
            tooLong_ = true;
            return Step::TooLong;
        }
        if (newline == std::string::npos && !ended_) {
            // The bytes searched so far hold no newline, so the next search starts after them
            // instead of going over a long line again.
            scanned_ = buffer_.size();
            Refill();
            continue;
        }
        // Complete lines read before a failure have already been handed out by now; what is left
        // is an unfinished tail.
        if (newline == std::string::npos) {
            // The piece of a line before a break in the data is no line.
            if (failed_) return Step::Failed;
            if (pos_ >= buffer_.size()) return Step::End;
        }
        line = std::string_view(buffer_).substr(pos_, end - pos_);
        pos_ = scanned_ = newline == std::string::npos ? buffer_.size() : newline + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return Step::Line;
    }
}

void LineReader::Refill() {
    // Drops the lines already handed out and moves the unfinished one to the front, so both
    // offsets shift by the same amount.
    buffer_.erase(0, pos_);
    scanned_ -= pos_;
    pos_ = 0;
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + chunk_);
    const std::ptrdiff_t got = source_(buffer_.data() + kept, chunk_);
    // Cuts the buffer back to what was filled; a negative count adds nothing, and one above the
    // room given is held to the chunk.
    buffer_.resize(kept +
                   static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(got, 0, static_cast<std::ptrdiff_t>(chunk_))));
    if (got < 0) failed_ = true;
    if (got <= 0) ended_ = true;
}

bool ParseRanksLine(std::string_view line, RanksLine& record, std::string& reason) {
    std::string_view fields[kFields];
    std::size_t count = 0;
    std::size_t start = 0;
    for (; count < kFields; ++count) {
        const std::size_t tab = line.find('\t', start);
        fields[count] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) {
            ++count;
            break;
        }
        start = tab + 1;
    }
    // "a\tb" counts as 2 fields. Columns after the last needed one are ignored.
    if (count < kFields) {
        reason = std::to_string(count) + " fields where " + std::to_string(kFields) + " are needed";
        return false;
    }
    std::uint64_t prPos = 0;
    const std::string_view pos = fields[2];
    // The end check refuses trailing text such as "12x"; a sign or a number too large for 64 bits
    // fails in from_chars.
    if (auto [end, ec] = std::from_chars(pos.data(), pos.data() + pos.size(), prPos);
        pos.empty() || ec != std::errc() || end != pos.data() + pos.size() || prPos == 0) {
        reason = "#pr_pos is not a whole number above 0: '" + std::string(pos) + "'";
        return false;
    }
    double value = 0;
    const std::string_view val = fields[3];
    // from_chars also reads "inf" and "nan", hence the finite check.
    if (auto [end, ec] = std::from_chars(val.data(), val.data() + val.size(), value);
        val.empty() || ec != std::errc() || end != val.data() + val.size() || !std::isfinite(value) || !(value > 0)) {
        reason = "#pr_val is not a number above 0: '" + std::string(val) + "'";
        return false;
    }
    if (fields[4].empty()) {
        reason = "#host_rev is empty";
        return false;
    }
    record.key = DomainKey(fields[4]);
    record.value = value;
    // Capped before narrowing: a place of 2^32 + 5 would otherwise turn into 5.
    record.prPos = static_cast<std::uint32_t>(std::min<std::uint64_t>(prPos, kMostPrPos));
    return true;
}

} // namespace veltrane::ranks
