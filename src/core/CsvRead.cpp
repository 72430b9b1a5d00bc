#include "core/CsvFile.h"

#include "core/CsvBytes.h"
#include "core/FileDescriptor.h"
#include "core/StringTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace veltrane {

using namespace csv;

namespace {

// ---------------------------------------------------------------------------------------
// Reading

// Fills up to `capacity` bytes and says how many; 0 at the end of the input.
using ReadSome = std::function<std::size_t(char* into, std::size_t capacity)>;

ReadSome ReadFromFile(int fd) {
    return [fd](char* into, std::size_t capacity) -> std::size_t {
        for (;;) {
            const ssize_t n = ::read(fd, into, capacity);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowSystemError(errno);
            return static_cast<std::size_t>(n);
        }
    };
}

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Hands out the input's lines: a line ends at LF, and every CR in it is dropped (the CR of a
// CR LF end and lone CRs alike). Reads in large blocks; a long line grows the buffer, so
// even a file that is one huge line is read in linear time.
class LineReader final {
public:
    // firstSize: the buffer to start with (a text in memory needs no more than its length).
    LineReader(ReadSome source, std::size_t firstSize)
        : source_(std::move(source)), firstSize_(firstSize), buffer_(firstSize) {}

    // False at the end of the file or at a line that starts with Ctrl-Z. The view stays valid
    // until the next call.
    bool Next(std::string_view& line) {
        if (done_) return false;
        for (;;) {
            char* base = buffer_.data();
            const void* lf = std::memchr(base + scanned_, '\n', end_ - scanned_);
            if (lf) {
                const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
                line = DropCarriageReturns(begin_, stop);
                begin_ = scanned_ = stop + 1;
                break;
            }
            scanned_ = end_;
            if (eof_) {
                line = DropCarriageReturns(begin_, end_);
                begin_ = scanned_ = end_;
                // The last line needs no end; what is left after the last LF, if anything, is it.
                if (line.empty()) {
                    done_ = true;
                    return false;
                }
                break;
            }
            Fill();
        }
        if (!line.empty() && line.front() == kCtrlZ) {
            done_ = true;
            return false;
        }
        return true;
    }

private:
    void Fill() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            scanned_ -= begin_;
            begin_ = 0;
        }
        // Grown only for a line longer than half the first size.
        if (buffer_.size() - end_ < firstSize_ / 2) buffer_.resize(buffer_.size() * 2);
        const std::size_t n = source_(buffer_.data() + end_, buffer_.size() - end_);
        if (n == 0) eof_ = true;
        end_ += n;
    }

    std::string_view DropCarriageReturns(std::size_t from, std::size_t to) {
        char* first = buffer_.data() + from;
        char* last = buffer_.data() + to;
        char* cr = static_cast<char*>(std::memchr(first, '\r', to - from));
        if (!cr) return {first, to - from};
        char* out = cr;
        for (char* in = cr; in != last; ++in)
            if (*in != '\r') *out++ = *in;
        return {first, static_cast<std::size_t>(out - first)};
    }

    ReadSome source_;
    std::size_t firstSize_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t scanned_ = 0;
    bool eof_ = false;
    bool done_ = false;
};

// The closing quote of a quoted field whose opening quote stands just before `from`: in
// line[from..], the last quote of the first run of quotes that has odd length and is followed
// by another character, or that reaches the end of the line. The opening quote starts its
// run, so an even run there is cut to an odd one and closes at once; a search that finds no
// close has seen only even runs after it, so every later quoted field closes at once too.
// Each field's search therefore ends where the field does, and a line is scanned once.
std::size_t FindClosingQuote(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size();) {
        if (line[i] != kQuote) {
            i = line.find(kQuote, i);
            if (i == kNone) break;
            continue;
        }
        std::size_t end = line.find_first_not_of(kQuote, i);
        if (end == kNone) end = line.size();
        if (end == line.size() || (end - i) % 2 == 1) return end - 1;
        i = end;
    }
    return kNone;
}

constexpr std::array<char, 10> kCandidates{',', ';', '#', '\t', '|', '@', '*', '-', '+', '&'};

struct CandidateCount {
    long long occurrences = 0;
    long long runs = 0;
};

// Counts c in a line as the splitter would see it with c as the delimiter: a c inside a
// quoted field does not count, so a quoted comma in one of the first two lines cannot tip
// the choice. `runs` counts the runs of c that have odd length or reach the end of the line.
CandidateCount CountOutsideQuotes(std::string_view line, char c) {
    CandidateCount count;
    if (line.find(c) == kNone) return count;
    std::size_t i = 0;
    bool fieldStart = true;
    while (i < line.size()) {
        if (fieldStart && line[i] == kQuote) {
            const std::size_t close = FindClosingQuote(line, i + 1);
            i = close == kNone ? i + 1 : close + 1;
            fieldStart = false;
        } else if (line[i] == c) {
            const std::size_t end = std::min(line.find_first_not_of(c, i), line.size());
            const std::size_t length = end - i;
            count.occurrences += static_cast<long long>(length);
            if (end == line.size() || length % 2 == 1) ++count.runs;
            i = end;
            fieldStart = true;
        } else {
            // Up to the next c nothing starts a field.
            i = std::min(line.find(c, i), line.size());
            fieldStart = false;
        }
    }
    return count;
}

// Three passes, each over the candidates in order; a candidate is chosen only by beating the
// best count so far, so on a tie the earlier one stays.
std::optional<char> DetectDelimiter(std::string_view first, std::string_view second) {
    std::array<CandidateCount, kCandidates.size()> a{};
    std::array<CandidateCount, kCandidates.size()> b{};
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
        a[k] = CountOutsideQuotes(first, kCandidates[k]);
        b[k] = CountOutsideQuotes(second, kCandidates[k]);
    }
    std::optional<char> chosen;
    long long best = 0;
    for (std::size_t k = 0; k < kCandidates.size(); ++k)
        if (a[k].runs == b[k].runs && a[k].runs > best) {
            chosen = kCandidates[k];
            best = a[k].runs;
        }
    if (chosen) return chosen;
    for (std::size_t k = 0; k < kCandidates.size(); ++k)
        if (a[k].occurrences == b[k].occurrences && a[k].occurrences > best) {
            chosen = kCandidates[k];
            best = a[k].occurrences;
        }
    if (chosen) return chosen;
    for (std::size_t k = 0; k < kCandidates.size(); ++k)
        if (a[k].occurrences > best || b[k].occurrences > best) {
            chosen = kCandidates[k];
            best = std::max(a[k].occurrences, b[k].occurrences);
        }
    return chosen;
}

// Quote pairs become one quote, a single quote is dropped, VT becomes CR LF.
std::string DecodeField(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && raw[i] != kQuote && raw[i] != kVt)
        ++i;
    if (i == raw.size()) return std::string(raw);
    std::string out;
    out.reserve(raw.size() + 8);
    out.append(raw.substr(0, i));
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == kQuote) {
            if (i + 1 < raw.size() && raw[i + 1] == kQuote) {
                out += kQuote;
                ++i;
            }
        } else if (c == kVt) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

void StoreField(StringTable& table, int col, int row, std::string_view raw) {
    if (col >= table.ColCount()) table.SetColCount(col + 1);
    table.SetCell(col, row, DecodeField(raw));
}

void SplitLine(StringTable& table, int row, std::string_view line, std::optional<char> delimiter) {
    std::string_view s = line;
    int col = 0;
    if (delimiter) {
        const char d = *delimiter;
        // s is always line.substr(offset).
        std::size_t offset = 0;
        auto drop = [&](std::size_t n) {
            s.remove_prefix(n);
            offset += n;
        };
        for (std::size_t at = s.find(d); at != kNone; at = s.find(d)) {
            std::string_view raw;
            if (s.front() == kQuote) {
                const std::size_t firstD = offset + at;
                drop(1);
                const std::size_t close = FindClosingQuote(line, offset);
                if (close != kNone) {
                    raw = s.substr(0, close - offset);
                    drop(close + 1 - offset);
                    // The d found first may have stood inside the quotes.
                    at = firstD > close ? firstD - offset : s.find(d);
                } else {
                    at = s.find(d);
                }
            } else {
                raw = s.substr(0, at);
            }
            StoreField(table, col, row, raw);
            ++col;
            // Text after a closing quote with no d after it is dropped.
            if (at == kNone) {
                s = {};
                break;
            }
            drop(at + 1);
        }
    }
    if (s.empty()) return;
    if (s.front() == kQuote) s.remove_prefix(1);
    if (!s.empty() && s.back() == kQuote) s.remove_suffix(1);
    StoreField(table, col, row, s);
}

// The first two lines decide the delimiter before any line is stored.
void ReadLines(StringTable& table, LineReader& lines) {
    std::string_view view;
    std::string first;
    const bool hasFirst = lines.Next(view);
    if (hasFirst) first.assign(view);
    std::string_view second;
    const bool hasSecond = hasFirst && lines.Next(second);
    const std::optional<char> delimiter = DetectDelimiter(first, hasSecond ? second : std::string_view{});

    RepaintGuard suspension(table);
    const int rowsBefore = table.RowCount();
    int row = 0;
    auto take = [&](std::string_view line) {
        if (row >= INT_MAX - 1000) ThrowSystemError(EFBIG);
        // Grown in steps so that a large file is not a row-by-row resize.
        if (row >= table.RowCount()) table.SetRowCount(row + 1000);
        SplitLine(table, row, line, delimiter);
        ++row;
    };
    try {
        if (hasFirst) take(first);
        if (hasSecond) {
            take(second);
            while (lines.Next(view))
                take(view);
        }
    } catch (...) {
        // Keep the rows read so far and what was there before, but not the growth padding.
        table.SetRowCount(std::max(row, rowsBefore));
        throw;
    }
    table.SetRowCount(std::max(row, 1));
}

} // namespace

void ReadCsvFile(StringTable& table, const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw CsvFileError("Cannot open file " + path);
    LineReader lines(ReadFromFile(fd.Get()), kBlock);
    ReadLines(table, lines);
}

void ReadCsvText(StringTable& table, std::string_view text, std::size_t pieceSize) {
    pieceSize = std::max<std::size_t>(pieceSize, 1);
    LineReader lines(
        [&text, pieceSize](char* into, std::size_t capacity) {
            const std::size_t n = std::min({capacity, pieceSize, text.size()});
            std::memcpy(into, text.data(), n);
            text.remove_prefix(n);
            return n;
        },
        std::min(kBlock, text.size() + 1));
    ReadLines(table, lines);
}

} // namespace veltrane
