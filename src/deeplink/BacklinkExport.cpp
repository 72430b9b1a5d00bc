/*
 * Turns the bytes of a delimited export into a list of linking pages without repeats and a list of
 * skipped lines with their reasons. The text is decoded first; then a Layout (delimiter, columns,
 * start of the rows) is settled from known column titles or, failing that, from the values
 * themselves. A second RecordReader starts at the layout's offset and line and reads the rows, so
 * both passes must split records by the same rules. A failure is reported through the error field
 * with no pages beside it. The remaining functions word the result for the user and pick the site
 * that most targets share.
 */
#include "deeplink/BacklinkExport.h"

#include "deeplink/ExportText.h"
#include "deeplink/HtmlEntities.h"

#include "core/Text.h"
#include "core/Url.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace veltrane {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
// The header is looked for among this many lines at the top (Moz writes a few above it).
constexpr std::size_t kHeaderSearchRecords = 50;
// Columns past this many are read over and not kept: a line of millions of tiny fields
// costs no more memory than its bytes.
constexpr std::size_t kMostColumns = 1000;
// The order settles ties: FindHeader and DelimiterOfFirstLine both keep the earlier delimiter when
// a later one does equally well.
constexpr std::array<char, 3> kDelimiters = {'\t', ';', ','};

// Written in order of preference, not of position in the file: FindColumn tries a name on every
// column before the next name, so "source url" in column 5 wins over "url" in column 1.
const std::initializer_list<std::string_view> kLinkingPageNames = {
    "linking page", "referring page url", "sourceurl", "source url", "url"};
const std::initializer_list<std::string_view> kTargetPageNames = {"target url", "targeturl"};
const std::initializer_list<std::string_view> kAnchorNames = {"anchor", "anchor text", "anchortext"};

// Records of delimited text: quoted fields with doubled quotes and line breaks inside
// them; text after a closing quote is kept; LF, CR LF and CR end a record.
class RecordReader final {
public:
    // Keeps a view, so the text has to outlive the reader.
    explicit RecordReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Offset() const { return pos_; }
    std::size_t Line() const { return line_; }
    // The offset must be the start of a record and the line its number, as Offset() and Line()
    // gave them. An unclosed quote noted earlier stays noted after going back.
    void Seek(std::size_t offset, std::size_t line) {
        pos_ = offset;
        line_ = line;
    }

    // The line where a quoted field opens that no quote closes; 0 when none did.
    std::size_t UnclosedQuoteLine() const { return unclosedQuoteLine_; }

    // Fills fields[0 .. count) and returns count (0 at the end of the text): at most
    // kMostColumns fields, the rest of the record read over.
    std::size_t Next(char delimiter, std::vector<std::string>& fields) {
        // Even an empty line gives one empty field, so 0 can mean nothing but the end of the text;
        // the callers' loops stop on it.
        if (AtEnd()) return 0;
        const std::size_t size = text_.size();
        std::size_t count = 0;
        std::string overflow;
        for (;;) {
            const bool kept = count < kMostColumns;
            // The vector grows and is not shrunk, so its strings keep their memory from record to
            // record. Entries from count on may still hold text of an earlier, wider record, which
            // is why callers must go by count and not by fields.size().
            if (kept && count == fields.size()) fields.emplace_back();
            // Taken after emplace_back, which may move the strings. Fields past the limit share
            // the one overflow string, cleared each time, but are still parsed, so that quotes and
            // line breaks in them are followed to the record's true end.
            std::string& field = kept ? fields[count++] : overflow;
            field.clear();
            // A quote has meaning only as the first character of a field: a"b is read as it
            // stands.
            if (pos_ < size && text_[pos_] == '"') {
                ++pos_;
                const std::size_t openedOn = line_;
                for (;;) {
                    const std::size_t q = text_.find('"', pos_);
                    const std::size_t end = q == kNone ? size : q;
                    const std::string_view part = text_.substr(pos_, end - pos_);
                    line_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
                    field.append(part);
                    // With no closing quote the field takes the rest of the text. Only the first
                    // such line is kept, and the caller decides what to do about it.
                    if (q == kNone) {
                        if (unclosedQuoteLine_ == 0) unclosedQuoteLine_ = openedOn;
                        pos_ = size;
                        break;
                    }
                    // Two quotes in a row stand for one: "a""b" appends a, then a quote, then b,
                    // and ends at the last quote.
                    if (q + 1 < size && text_[q + 1] == '"') {
                        field.push_back('"');
                        pos_ = q + 2;
                        continue;
                    }
                    pos_ = q + 1;
                    break;
                }
            }
            // Runs for quoted and plain fields alike; after a closing quote it appends what stands
            // before the delimiter, so "ab"cd gives abcd.
            std::size_t end = pos_;
            while (end < size) {
                const char c = text_[end];
                if (c == delimiter || c == '\n' || c == '\r') break;
                ++end;
            }
            field.append(text_.substr(pos_, end - pos_));
            pos_ = end;
            // The end of the text closes a record without a line break. A last delimiter still
            // opens a field: "a," gives two, the second empty.
            if (pos_ >= size) break;
            if (text_[pos_] == delimiter) {
                ++pos_;
                continue;
            }
            // CR LF is stepped over as one break; taken singly, it would give an extra empty
            // record and put later line numbers off.
            pos_ += (text_[pos_] == '\r' && pos_ + 1 < size && text_[pos_ + 1] == '\n') ? 2 : 1;
            ++line_;
            break;
        }
        return count;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t unclosedQuoteLine_ = 0;
};

int FindColumn(const std::vector<std::string>& fields, std::size_t count,
               std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        for (std::size_t k = 0; k < count; ++k)
            if (EqualsNoCase(Trim(fields[k]), name)) return static_cast<int>(k);
    return -1;
}

bool IsWebAddress(std::string_view text) {
    return (StartsWithNoCase(text, "http://") && text.size() > 7) ||
           (StartsWithNoCase(text, "https://") && text.size() > 8);
}

std::string UnclosedQuoteError(std::size_t line) {
    return "Line " + std::to_string(line) + ": a quoted field opens there and no quote closes it.";
}

bool HoldsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
        // without the cast, refusing addresses with UTF-8 letters in them.
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// A record of nothing but delimiters and blanks, such as ";;", counts as blank too; callers pass
// over it without listing it as skipped.
bool IsBlankRecord(const std::vector<std::string>& fields, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (!Trim(fields[k]).empty()) return false;
    return true;
}

// A column of -1 is absent and reads as empty cells. The default offset and line mean that the
// rows begin with the very first line.
struct Layout {
    char delimiter = ',';
    int linking = -1;
    int target = -1;
    int anchor = -1;
    std::size_t dataOffset = 0; // where the rows begin
    std::size_t dataLine = 1;
};

// The first line (of the top ones) that names a linking-page column, read with the
// delimiter that splits it into the most fields.
bool FindHeader(std::string_view text, Layout& layout) {
    // The layout is written only when a title matches, so after a false return GuessLayout still
    // finds the defaults.
    RecordReader reader(text);
    std::vector<std::string> fields;
    for (std::size_t record = 0; record < kHeaderSearchRecords && !reader.AtEnd(); ++record) {
        const std::size_t offset = reader.Offset();
        const std::size_t line = reader.Line();
        std::size_t bestCount = 0;
        for (char d : kDelimiters) {
            // Each delimiter is tried on the same record, so the reader goes back to its start
            // every time.
            reader.Seek(offset, line);
            const std::size_t count = reader.Next(d, fields);
            const int linking = FindColumn(fields, count, kLinkingPageNames);
            // A title line of just "URL" is one field under each delimiter; the strict comparison
            // then keeps TAB, and commas or semicolons inside the addresses below do not split
            // them.
            if (linking < 0 || count <= bestCount) continue;
            bestCount = count;
            layout.delimiter = d;
            layout.linking = linking;
            layout.target = FindColumn(fields, count, kTargetPageNames);
            layout.anchor = FindColumn(fields, count, kAnchorNames);
            layout.dataOffset = reader.Offset();
            layout.dataLine = reader.Line();
        }
        if (bestCount > 0) return true;
        // No title here: step over the record, read as comma separated whichever delimiter was
        // tried last.
        reader.Seek(offset, line);
        reader.Next(',', fields);
    }
    return false;
}

// The delimiter that occurs most often outside quotes in the first line (TAB, then
// semicolon, then comma on a tie); comma for a single column.
char DelimiterOfFirstLine(std::string_view text) {
    std::array<std::size_t, kDelimiters.size()> counts{};
    bool quoted = false;
    for (char c : text) {
        // A doubled quote switches the state twice and so leaves it as it was. A line break inside
        // quotes does not end the first line.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        for (std::size_t k = 0; k < kDelimiters.size(); ++k)
            counts[k] += c == kDelimiters[k];
    }
    const auto best = std::max_element(counts.begin(), counts.end());
    // For "a;b;c,d" the counts are 0, 2 and 1, which gives the semicolon. max_element returns the
    // first of equal counts.
    return *best == 0 ? ',' : kDelimiters[static_cast<std::size_t>(best - counts.begin())];
}

// A header in words of no known tool (or none at all): the linking pages are the first
// column in which most values are web addresses; the first line is a header unless it holds
// an address there.
bool GuessLayout(std::string_view text, Layout& layout, std::string& error) {
    // Reads the whole text once to let the values vote. Only the linking column is settled; target
    // and anchor stay -1, so those cells come out empty.
    layout.delimiter = DelimiterOfFirstLine(text);
    RecordReader reader(text);
    std::vector<std::string> fields;
    struct Tally {
        std::size_t values = 0;
        std::size_t addresses = 0;
    };
    std::vector<Tally> tallies;
    std::vector<bool> firstIsAddress;
    bool first = true;
    std::size_t records = 0;
    std::size_t afterFirstOffset = 0, afterFirstLine = 1;
    while (std::size_t count = reader.Next(layout.delimiter, fields)) {
        if (IsBlankRecord(fields, count)) continue;
        ++records;
        if (first) {
            first = false;
            afterFirstOffset = reader.Offset();
            afterFirstLine = reader.Line();
            // Remembered for every column, because which one holds the linking pages is known only
            // after the last record.
            for (std::size_t k = 0; k < count; ++k)
                firstIsAddress.push_back(IsWebAddress(Trim(fields[k])));
            // With more lines, the first one (maybe a header) does not vote.
            if (!reader.AtEnd()) continue;
        }
        if (tallies.size() < count) tallies.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string value = Trim(fields[k]);
            // Empty cells do not vote, so a sparsely filled column of addresses can still win.
            if (value.empty()) continue;
            ++tallies[k].values;
            tallies[k].addresses += IsWebAddress(value);
        }
    }
    // Checked before the votes are used, since an open quote has drawn the rest of the text into
    // one field.
    if (const std::size_t open = reader.UnclosedQuoteLine()) {
        error = UnclosedQuoteError(open);
        return false;
    }
    if (records == 0) {
        error = "The file holds no lines.";
        return false;
    }
    for (std::size_t k = 0; k < tallies.size(); ++k) {
        // More than half must be addresses: 3 of 5 passes (6 > 5), 2 of 4 does not (4 <= 4), nor
        // does a column without values (0 <= 0).
        if (tallies[k].addresses * 2 <= tallies[k].values) continue;
        layout.linking = static_cast<int>(k);
        // A column beyond the width of the first line has no address there, so that line is taken
        // for a header.
        if (k < firstIsAddress.size() && firstIsAddress[k]) return true; // no header: the first line is a row
        layout.dataOffset = afterFirstOffset;
        layout.dataLine = afterFirstLine;
        return true;
    }
    error = "No column of linking pages found: no known column title, and no column of mostly http or https "
            "addresses.";
    return false;
}

// Looks a linking page up among those kept, by its index in the page list.
struct PageIndexHash {
    // Points at the vector itself and not at its storage, so push_back may move the rows without
    // upsetting the set. A row whose index is in the set must keep its linkingPage and its place.
    const std::vector<BacklinkRow>* pages;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>()((*pages)[i].linkingPage); }
};
// Compares the same field that PageIndexHash hashes, byte for byte: addresses differing only in
// case are two pages.
struct PageIndexEqual {
    const std::vector<BacklinkRow>* pages;
    bool operator()(std::size_t a, std::size_t b) const { return (*pages)[a].linkingPage == (*pages)[b].linkingPage; }
};

std::string SiteKeyOf(std::string_view url) {
    const std::string text = Trim(url);
    std::string key = LowerAscii(ReadAuthority(text, {SchemeRule::BeforePath, "/?#\\"}).hostPort);
    if (key.rfind("www.", 0) == 0) key.erase(0, 4);
    return key;
}

} // namespace

BacklinkExport ReadBacklinkExport(std::string_view bytes) {
    BacklinkExport result;
    DecodedText decoded = DecodeExportText(bytes);
    if (!decoded.error.empty()) {
        result.error = decoded.error;
        return result;
    }
    result.encoding = decoded.encoding;
    // The layout's offsets count from the start of this decoded text, not of the raw bytes.
    const std::string_view text = decoded.text;
    if (Trim(text).empty()) {
        result.error = "The file is empty.";
        return result;
    }
    Layout layout;
    // Guessing is tried only when no known title was found, and it fills in the error itself.
    if (!FindHeader(text, layout) && !GuessLayout(text, layout, result.error)) return result;

    RecordReader reader(text);
    reader.Seek(layout.dataOffset, layout.dataLine);
    std::vector<std::string> fields;
    // Holds indexes into result.pages, so no address is stored a second time as a key.
    std::unordered_set<std::size_t, PageIndexHash, PageIndexEqual> seen(
        1024, PageIndexHash{&result.pages}, PageIndexEqual{&result.pages});
    auto cell = [&](int column, std::size_t count) {
        return column >= 0 && static_cast<std::size_t>(column) < count ? Trim(fields[static_cast<std::size_t>(column)])
                                                                        : std::string();
    };
    for (;;) {
        // Taken before Next, which moves on to the line after the record.
        const std::size_t line = reader.Line();
        const std::size_t count = reader.Next(layout.delimiter, fields);
        if (count == 0) break;
        if (IsBlankRecord(fields, count)) continue;
        std::string page = cell(layout.linking, count);
        if (!IsWebAddress(page)) {
            result.skipped.push_back({line, std::string(kSkipNotWebAddress)});
            continue;
        }
        if (HoldsControlByte(page)) {
            result.skipped.push_back({line, std::string(kSkipControlByte)});
            continue;
        }
        result.pages.push_back({std::move(page), cell(layout.target, count), cell(layout.anchor, count)});
        // The row has to be in the list before the lookup, as hash and comparison reach it by
        // index. With A and B kept, another A goes in at 2, matches index 0 and is refused; the
        // set never held 2, so the row can be popped and the next one takes that index. The first
        // occurrence keeps its target and anchor.
        if (!seen.insert(result.pages.size() - 1).second) {
            result.pages.pop_back();
            result.skipped.push_back({line, std::string(kSkipRepeated)});
        }
    }
    // Matters when FindHeader settled the layout from the top lines; GuessLayout has read to the
    // end and refused such a text already.
    if (const std::size_t open = reader.UnclosedQuoteLine()) {
        // Whatever follows the quote was swallowed into one field: the rows cannot be trusted.
        BacklinkExport failed;
        failed.error = UnclosedQuoteError(open);
        return failed;
    }
    return result;
}

BacklinkExport ReadBacklinkExportFile(const std::string& path) {
    // The commands' one spelling for a file they cannot read: "cannot read PATH: REASON".
    std::ifstream file(path, std::ios::binary);
    // Some platforms open a directory as a stream without complaint, so it is tested for
    // separately, and EISDIR stands in for the errno that no call has set. When the open itself
    // failed, is_directory is not called and cannot change errno.
    if (!file || std::filesystem::is_directory(path)) {
        BacklinkExport result;
        result.error = "cannot read " + path + ": " + std::strerror(file ? EISDIR : errno);
        return result;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // Refused before any memory is set aside; exactly 1 GiB still passes. The shift by 20 gives
    // whole MiB: 1610612736 bytes are shown as 1536.
    if (size > static_cast<std::streamoff>(kLargestExportBytes)) {
        BacklinkExport result;
        result.error = "The file " + path + " is larger than 1 GiB (" + std::to_string(size >> 20) +
                       " MiB); split it into smaller exports.";
        return result;
    }
    std::string bytes;
    if (size > 0) bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !file.read(bytes.data(), size)) {
        BacklinkExport result;
        result.error = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    return ReadBacklinkExport(bytes);
}

std::string DescribeImport(const BacklinkExport& list) {
    constexpr std::size_t kListed = 10;
    std::string text = "Read " + std::to_string(list.pages.size()) +
                       (list.pages.size() == 1 ? " linking page" : " linking pages") + ", skipped " +
                       std::to_string(list.skipped.size()) + (list.skipped.size() == 1 ? " line." : " lines.");
    if (!list.encoding.empty()) text += "\nThe file was read as " + list.encoding + ".";
    for (std::size_t i = 0; i < list.skipped.size() && i < kListed; ++i)
        text += "\nLine " + std::to_string(list.skipped[i].line) + ": " + list.skipped[i].reason;
    // With 12 skipped lines, ten are listed and this adds "(and 2 more)".
    if (list.skipped.size() > kListed) text += "\n(and " + std::to_string(list.skipped.size() - kListed) + " more)";
    return text;
}

std::string SiteOfTargets(const std::vector<BacklinkRow>& pages) {
    // The map counts, while the separate list keeps the order of meeting, which an unordered_map
    // does not.
    std::unordered_map<std::string, std::size_t> counts;
    std::vector<std::string> order; // sites as first met
    for (const BacklinkRow& row : pages) {
        if (row.targetPage.empty()) continue;
        std::string key = SiteKeyOf(row.targetPage);
        if (key.empty()) continue;
        // The map makes its own copy of the key when it is first counted, so the string can be
        // moved into the list afterwards.
        if (++counts[key] == 1) order.push_back(std::move(key));
    }
    std::string best;
    std::size_t bestCount = 0;
    for (const std::string& key : order) {
        // Only a higher count replaces the best, so for targets on sites a, b, b, a the two tie at
        // 2 and a stays.
        if (counts[key] <= bestCount) continue;
        bestCount = counts[key];
        best = key;
    }
    return best;
}

} // namespace veltrane
