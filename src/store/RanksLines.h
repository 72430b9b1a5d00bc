#pragma once

// Reading a domain ranks file line by line: the splitting of its bytes into lines, with a
// bound on the length of one, and the reading of one data line. Memory holds one chunk of
// the file and at most one line, whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veltrane::ranks {

// A ranks line is six short fields, the longest a host name of at most 253 bytes; a line
// past this is no ranks line, and reading on would hold the whole of it in memory.
inline constexpr std::size_t kMostLineBytes = 4096;

class LineReader final {
public:
    // Fills up to room bytes; the count, 0 at the end of the data, below 0 on a failure.
    using Source = std::function<std::ptrdiff_t(char* into, std::size_t room)>;
    enum class Step { Line, End, TooLong, Failed };

    explicit LineReader(Source source, std::size_t mostLineBytes = kMostLineBytes, std::size_t chunk = 1 << 20);

    // Line: line holds the next one without its line end ("\n" or "\r\n"). A last line
    // without an end is a line too, unless the data ended in a failure (Failed). TooLong: the
    // next line has more than mostLineBytes bytes before its end; it stays so.
    Step Next(std::string_view& line);

private:
    void Refill();

    Source source_;
    const std::size_t mostLineBytes_;
    const std::size_t chunk_;
    std::string buffer_;
    std::size_t pos_ = 0;     // where the next line starts
    std::size_t scanned_ = 0; // no line end before this
    bool ended_ = false;
    bool failed_ = false;
    bool tooLong_ = false;
};

struct RanksLine {
    std::uint64_t key = 0;   // DomainKey of #host_rev
    double value = 0;        // #pr_val, finite and above 0
    std::uint32_t prPos = 0; // #pr_pos, 1 .. kMostPrPos (larger places are kept as kMostPrPos)
};

// One data line (TAB-separated: #harmonicc_pos #harmonicc_val #pr_pos #pr_val #host_rev
// #n_hosts); false with the reason.
bool ParseRanksLine(std::string_view line, RanksLine& record, std::string& reason);

} // namespace veltrane::ranks
