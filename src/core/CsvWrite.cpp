/*
 * Turns table rows into comma-separated bytes, whether they come from a whole table or one at a
 * time from a caller. Each cell goes through markup removal, then formula escaping, both optional,
 * and then quoting. The result collects in a fixed-size buffer that hands its blocks to a sink,
 * either a descriptor or a string. Both routes build their lines with the same function, which
 * keeps their bytes identical. Control bytes are made visible between buffer and sink, so that
 * step sees finished file bytes, including the VT that stands for a line break. Nothing reaches
 * the sink for certain until the buffer is flushed.
 */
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

namespace csv {

// Outside the unnamed namespace because the reading code throws through it too.
void ThrowSystemError(int error) {
    throw CsvFileError(std::system_category().message(error), error);
}

} // namespace csv

namespace {

// ---------------------------------------------------------------------------------------
// Writing

// Where written bytes go once the buffer is full or the table is done.
using WriteAll = std::function<void(const char* bytes, std::size_t count)>;

// One write may take fewer bytes than offered, as pipes do, so the loop continues from the first
// byte not yet taken. The descriptor is only borrowed and must stay open as long as the sink is
// used.
WriteAll WriteToFile(int fd) {
    return [fd](const char* bytes, std::size_t count) {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fd, bytes + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ThrowSystemError(errno);
            // A write that takes nothing and reports no error would otherwise repeat forever.
            if (n == 0) ThrowSystemError(EIO);
            done += static_cast<std::size_t>(n);
        }
    };
}

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
// pass for control bytes. TAB counts as one.
bool IsControlByte(unsigned char c) {
    return (c < 0x20 && c != '\r' && c != '\n') || c == 0x7F;
}

// Each byte is translated on its own, so it does not matter where the buffer cuts its blocks.
WriteAll ShowingControlBytes(WriteAll write) {
    return [write = std::move(write)](const char* bytes, std::size_t count) {
        const std::string shown = ShowControlBytes(std::string_view(bytes, count));
        write(shown.data(), shown.size());
    };
}

// Accepts one optional sign, digits, and at most one dot; commas may stand only after a digit and
// before the dot. "-1,234.5" passes, while "1.2,3", "-1+2" and a bare "+" do not. The size of
// comma groups is not checked.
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

// The size must be above zero, or Put would never make progress. Destruction does not flush, so
// the owner has to call Flush after the last Put.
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
            // A text larger than the room left is split: with 4096 bytes of buffer and 4090 used,
            // 10 bytes go in as 6, a flush, then 4.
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

// Setting bit 0x20 folds the letters to lower case. The tag must be exactly four bytes, so "<br/>"
// is no line break and is removed like other tags.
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
    // Line breaks are settled in a first pass, because the second would delete those tags with the
    // rest: "a<BR>b<i>c" becomes "a", CR LF, "b<i>c", and then loses "<i>".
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
                // Only the "<" is copied, so a tag starting right after it is still recognised, as
                // in "<<BR>".
                breaks_.append(text.substr(i, lt + 1 - i));
                i = lt + 1;
            }
        }
        const std::string_view stage = breaks_;
        plain_.clear();
        for (std::size_t i = 0; i < stage.size();) {
            const std::size_t lt = stage.find('<', i);
            // The search runs to the first ">" even past another "<", so "a < b <i>c" becomes "a
            // c".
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

// The flags of all bytes are combined, so "a,<b>" reports both kinds.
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
    // Written as a quote pair because ReadCsvFile stores nothing for a bare empty field at the end
    // of a line, and the cell would keep its earlier text.
    if (text.empty()) {
        out.Put("\"\"");
        return;
    }
    if (!needsQuotes && !(firstColumn && text.front() == kCtrlZ)) {
        out.Put(text);
        return;
    }
    out.Put(kQuote);
    // Marks the first byte not yet written; stretches between special bytes are copied whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != kQuote && c != '\r' && c != '\n') continue;
        out.Put(text.substr(start, i - start));
        if (c == kQuote) {
            out.Put("\"\"");
        } else {
            out.Put(kVt);
            // Skips the LF of a CR LF so the pair gives one VT. On import each VT becomes CR LF,
            // whichever break it came from.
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
    // Lives outside the loop body because text may point into it until WriteField has run.
    std::string escaped;
    for (int col = 0; col < colCount; ++col) {
        if (col > 0) out.Put(',');
        std::string_view text = cell(col);
        unsigned char kinds = KindsIn(text);
        // Removal comes before the formula check because it can uncover a formula: "<b>=1+2</b>"
        // becomes "=1+2", then "'=1+2".
        if ((kinds & kMarkup) && options.markup == CsvMarkup::Remove) {
            text = remover.Apply(text);
            // Looked up again because a removed "<BR>" brings in a line break, while a removed tag
            // may take the only comma with it.
            kinds = KindsIn(text);
        }
        if (options.escapeFormulas && !text.empty()) {
            escaped = FormulaSafeCell(text);
            // Escaping adds exactly one byte, so a changed size means the cell was escaped.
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
    // Optional so that construction can sit in its own try block while the object outlives it.
    // Declared before the buffer, whose sink uses its descriptor.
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
        // Reached only after WriteRows has flushed every row; an error there leaves the function
        // before the commit.
        save->Commit();
    } catch (const SafeSaveError& e) {
        ThrowSystemError(e.error);
    }
}

std::string CsvText(const StringTable& table, CsvMarkup markup) {
    std::string text;
    BufferedWriter out([&text](const char* bytes, std::size_t count) { text.append(bytes, count); },
                       kTextWriteBuffer);
    // The markup choice converts to options with formula escaping and control-byte display off.
    WriteRows(table, markup, out);
    return text;
}

std::string RemoveCsvMarkup(const std::string& text) {
    if (text.find('<') == std::string::npos) return text;
    MarkupRemover remover;
    return std::string(remover.Apply(text));
}

// Keeps its own copy of the options, so the caller's need not outlive the constructor. The
// descriptor stays the caller's to close, after the writer is gone, since the destructor may still
// write to it.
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

// The row is as wide as its cells, with no padding to earlier rows; an empty vector gives just CR
// LF.
void CsvRowWriter::WriteRow(const std::vector<std::string>& cells) {
    WriteLine(state_->out, state_->remover, state_->options, static_cast<int>(cells.size()),
              [&](int col) { return std::string_view(cells[static_cast<std::size_t>(col)]); });
}

void CsvRowWriter::Flush() {
    state_->out.Flush();
}

} // namespace veltrane
