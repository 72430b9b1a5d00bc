#include "core/CsvFile.h"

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

namespace {

constexpr char kQuote = '"';
constexpr char kVt = '\x0B';
constexpr char kCtrlZ = '\x1A';
constexpr std::size_t kNone = std::string_view::npos;

std::string ErrorText(int error) {
    return std::system_category().message(error);
}

[[noreturn]] void ThrowSystemError(int error) {
    throw CsvFileError(ErrorText(error), error);
}


// ---------------------------------------------------------------------------------------
// Writing

// Where written bytes go once the buffer is full or the table is done.
using WriteAll = std::function<void(const char* bytes, std::size_t count)>;

WriteAll WriteToFile(int fd) {
    return [fd](const char* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd, bytes + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowSystemError(errno);
            if (n == 0) ThrowSystemError(EIO);
            done += static_cast<std::size_t>(n);
        }
    };
}

bool IsControlByte(unsigned char c) {
    return (c < 0x20 && c != '\r' && c != '\n') || c == 0x7F;
}

WriteAll ShowingControlBytes(WriteAll write) {
    return [write = std::move(write)](const char* bytes, std::size_t count) {
        const std::string shown = ShowControlBytes(std::string_view(bytes, count));
        write(shown.data(), shown.size());
    };
}

bool IsNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !dot) {
            dot = true;
        } else if (c != ',' || !digits || dot) {
            return false;
        }
    }
    return digits;
}

class BufferedWriter final {
public:
    BufferedWriter(WriteAll sink, std::size_t size) : sink_(std::move(sink)), size_(size), buffer_(new char[size]) {}

    void Put(char c) {
        if (used_ == size_) Flush();
        buffer_[used_++] = c;
    }
    void Put(std::string_view text) {
        while (!text.empty()) {
            if (used_ == size_) Flush();
            const std::size_t n = std::min(text.size(), size_ - used_);
            std::memcpy(buffer_.get() + used_, text.data(), n);
            used_ += n;
            text.remove_prefix(n);
        }
    }
    void Flush() {
        if (used_ > 0) sink_(buffer_.get(), used_);
        used_ = 0;
    }

private:
    WriteAll sink_;
    std::size_t size_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

constexpr std::size_t kFileWriteBuffer = std::size_t{1} << 20;
constexpr std::size_t kTextWriteBuffer = std::size_t{1} << 12;

bool IsLineBreakTag(std::string_view text, std::size_t lt) {
    if (text.size() - lt < 4) return false;
    const char first = static_cast<char>(text[lt + 1] | 0x20);
    return (first == 'b' || first == 'h') && (text[lt + 2] | 0x20) == 'r' && text[lt + 3] == '>';
}

// Cell text as the file shows it: "<BR>" and "<HR>" (any case) become line breaks, then every
// "<" up to the first ">" after it goes. A "<" with no ">" after it stays with all that
// follows; entities stay as they are. Reuses its buffers, so the result lives until the next
// call.
class MarkupRemover final {
public:
    std::string_view Apply(std::string_view text) {
        breaks_.clear();
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t lt = text.find('<', i);
            if (lt == kNone) {
                breaks_.append(text.substr(i));
                break;
            }
            if (IsLineBreakTag(text, lt)) {
                breaks_.append(text.substr(i, lt - i)).append("\r\n");
                i = lt + 4;
            } else {
                breaks_.append(text.substr(i, lt + 1 - i));
                i = lt + 1;
            }
        }
        const std::string_view stage = breaks_;
        plain_.clear();
        for (std::size_t i = 0; i < stage.size();) {
            const std::size_t lt = stage.find('<', i);
            const std::size_t gt = lt == kNone ? kNone : stage.find('>', lt + 1);
            if (gt == kNone) {
                plain_.append(stage.substr(i));
                break;
            }
            plain_.append(stage.substr(i, lt - i));
            i = gt + 1;
        }
        return plain_;
    }

private:
    std::string breaks_;
    std::string plain_;
};

// What a cell holds that writing must act on, found in one pass over its bytes.
enum : unsigned char { kPlain = 0, kNeedsQuotes = 1, kMarkup = 2 };

constexpr std::array<unsigned char, 256> ByteKinds() {
    std::array<unsigned char, 256> kinds{};
    kinds[static_cast<unsigned char>(kQuote)] = kNeedsQuotes;
    kinds[','] = kNeedsQuotes;
    kinds['\r'] = kNeedsQuotes;
    kinds['\n'] = kNeedsQuotes;
    kinds['<'] = kMarkup;
    return kinds;
}

unsigned char KindsIn(std::string_view text) {
    static constexpr std::array<unsigned char, 256> kKinds = ByteKinds();
    unsigned char kinds = kPlain;
    for (const char c : text)
        kinds |= kKinds[static_cast<unsigned char>(c)];
    return kinds;
}

// A field holding a comma, a quote or a line break is quoted, with quotes doubled and each
// line break (CR LF, lone CR, lone LF) as one VT, so every row stays one line of the file.
// A first field that starts with Ctrl-Z is quoted too: bare, it would end the file on import.
void WriteField(BufferedWriter& out, std::string_view text, bool needsQuotes, bool firstColumn) {
    if (text.empty()) {
        out.Put("\"\"");
        return;
    }
    if (!needsQuotes && !(firstColumn && text.front() == kCtrlZ)) {
        out.Put(text);
        return;
    }
    out.Put(kQuote);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != kQuote && c != '\r' && c != '\n') continue;
        out.Put(text.substr(start, i - start));
        if (c == kQuote) {
            out.Put("\"\"");
        } else {
            out.Put(kVt);
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
        start = i + 1;
    }
    out.Put(text.substr(start));
    out.Put(kQuote);
}

// One line of the file: colCount fields taken from cell(col), then CR LF.
template <typename CellOf>
void WriteLine(BufferedWriter& out, MarkupRemover& remover, const CsvWriteOptions& options, int colCount,
               const CellOf& cell) {
    std::string escaped;
    for (int col = 0; col < colCount; ++col) {
        if (col > 0) out.Put(',');
        std::string_view text = cell(col);
        unsigned char kinds = KindsIn(text);
        if ((kinds & kMarkup) && options.markup == CsvMarkup::Remove) {
            text = remover.Apply(text);
            kinds = KindsIn(text);
        }
        if (options.escapeFormulas && !text.empty()) {
            escaped = FormulaSafeCell(text);
            if (escaped.size() != text.size()) {
                text = escaped;
                kinds = KindsIn(text);
            }
        }
        WriteField(out, text, kinds & kNeedsQuotes, col == 0);
    }
    out.Put("\r\n");
}

void WriteRows(const StringTable& table, const CsvWriteOptions& options, BufferedWriter& out) {
    MarkupRemover remover;
    for (int row = 0; row < table.RowCount(); ++row)
        WriteLine(out, remover, options, table.ColCount(),
                  [&](int col) { return std::string_view(table.Cell(col, row)); });
    out.Flush();
}

CsvFileError CannotCreate(const std::string& path) {
    return CsvFileError("Cannot Create file " + path);
}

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

} // namespace

std::string FormulaSafeCell(std::string_view cell) {
    if (cell.empty()) return {};
    const char first = cell.front();
    const bool opensFormula = first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' ||
                              first == '\r';
    if (!opensFormula || cell == "-" || IsNumber(cell)) return std::string(cell);
    std::string out;
    out.reserve(cell.size() + 1);
    out.push_back('\'');
    out.append(cell);
    return out;
}

std::string ShowControlBytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!IsControlByte(b)) {
            out.push_back(c);
            continue;
        }
        out.append("\\x");
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

void WriteCsvFile(const StringTable& table, const std::string& path, const CsvWriteOptions& options) {
    std::optional<SafeSave> save;
    try {
        save.emplace(path);
    } catch (const SafeSaveError&) {
        throw CannotCreate(path);
    }
    WriteAll write = WriteToFile(save->Fd());
    if (options.showControlBytes) write = ShowingControlBytes(std::move(write));
    BufferedWriter out(std::move(write), kFileWriteBuffer);
    WriteRows(table, options, out);
    try {
        save->Commit();
    } catch (const SafeSaveError& e) {
        ThrowSystemError(e.error);
    }
}

namespace {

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

std::string CsvText(const StringTable& table, CsvMarkup markup) {
    std::string text;
    BufferedWriter out([&text](const char* bytes, std::size_t count) { text.append(bytes, count); },
                       kTextWriteBuffer);
    WriteRows(table, markup, out);
    return text;
}

std::string RemoveCsvMarkup(const std::string& text) {
    if (text.find('<') == std::string::npos) return text;
    MarkupRemover remover;
    return std::string(remover.Apply(text));
}

struct CsvRowWriter::State {
    State(int fd, const CsvWriteOptions& o)
        : out(o.showControlBytes ? ShowingControlBytes(WriteToFile(fd)) : WriteToFile(fd), kFileWriteBuffer),
          options(o) {}
    BufferedWriter out;
    MarkupRemover remover;
    CsvWriteOptions options;
};

CsvRowWriter::CsvRowWriter(int fd, const CsvWriteOptions& options) : state_(std::make_unique<State>(fd, options)) {}

CsvRowWriter::~CsvRowWriter() {
    try {
        state_->out.Flush();
    } catch (const CsvFileError&) {
        // Reported by an explicit Flush; a writer dropped on an error path has nothing to add.
    }
}

void CsvRowWriter::WriteRow(const std::vector<std::string>& cells) {
    WriteLine(state_->out, state_->remover, state_->options, static_cast<int>(cells.size()),
              [&](int col) { return std::string_view(cells[static_cast<std::size_t>(col)]); });
}

void CsvRowWriter::Flush() {
    state_->out.Flush();
}

} // namespace veltrane
