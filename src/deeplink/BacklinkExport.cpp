/*
 * Turns the bytes of a delimited backlink export into linking pages with their target and anchor,
 * plus a list of skipped lines. The bytes are decoded to UTF-8, then the delimiter, the columns
 * and the start of the rows come from a known header or from a guess by content, and a last pass
 * reads the rows. Trouble with encoding, layout or quoting fails the whole read, while an unusable
 * row is only noted with its line. The summary and the choice of the main target site work on the
 * finished result.
 */
#include "deeplink/BacklinkExport.h"
#include "deeplink/HtmlEntities.h"

#include "core/Text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
// The order settles ties: FindHeader and DelimiterOfFirstLine both keep the earlier entry when
// counts are equal.
constexpr std::array<char, 3> kDelimiters = {'\t', ';', ','};

// Listed by priority, as FindColumn tries a name on all columns before the next one. The bare
// "url" comes last so that a more exact title wins wherever it stands.
const std::initializer_list<std::string_view> kLinkingPageNames = {
    "linking page", "referring page url", "sourceurl", "source url", "url"};
const std::initializer_list<std::string_view> kTargetPageNames = {"target url", "targeturl"};
const std::initializer_list<std::string_view> kAnchorNames = {"anchor", "anchor text", "anchortext"};

std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::min(offset, text.size()), '\n'));
}

// Offset of the first byte that is not valid UTF-8, or kNone.
std::size_t InvalidUtf8At(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // C0 and C1 are left out because they could only start overlong two-byte forms, which is
        // why the overlong test below looks at lengths 3 and 4 alone.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        // A sequence cut off by the end of the text is reported at its lead byte; this test also
        // keeps the loop below inside the text.
        if (i + len > n) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += len;
    }
    return kNone;
}

struct DecodedText {
    std::string storage;   // the UTF-8 copy when the file was UTF-16 or Windows-1252
    // Points into storage after a conversion and into the caller's bytes for UTF-8 input, so it is
    // valid only as long as those are. It stays empty when error is set.
    std::string_view text; // UTF-8, without byte-order mark
    std::string error;
    std::string encoding;  // the encoding read, when it was not UTF-8
};

// Windows-1252 0x80 to 0x9F; 0: undefined there (kept as U+FFFD).
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void DecodeWindows1252(std::string_view bytes, DecodedText& out) {
    std::string& s = out.storage;
    s.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            s.push_back(static_cast<char>(c));
        } else if (c < 0xA0) {
            const std::uint16_t cp = kWindows1252High[c - 0x80];
            // An undefined byte becomes a replacement character, so this decoding has no failure
            // case and leaves error empty.
            AppendUtf8(s, cp ? cp : 0xFFFD);
        } else {
            // From 0xA0 up the byte value equals the Unicode code point: 0xE9 is U+00E9.
            AppendUtf8(s, c);
        }
    }
    out.text = s;
    out.encoding = "Windows-1252";
}

// UTF-16 without a byte-order mark shows itself by its zero bytes: the high bytes of the
// ASCII characters that fill an export. Nothing when the first bytes do not look so.
std::optional<bool> Utf16WithoutMarkIsBigEndian(std::string_view bytes) {
    const std::size_t pairs = std::min<std::size_t>(bytes.size(), 4096) / 2;
    // Fewer than four bytes are too little evidence for a guess.
    if (pairs < 2) return std::nullopt;
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t k = 0; k < pairs; ++k) {
        evenZeros += bytes[2 * k] == '\0';
        oddZeros += bytes[2 * k + 1] == '\0';
    }
    // At least half the pairs must have a zero on one side, and the other side fewer than an
    // eighth as many. The bytes 61 00 2C 00 give two odd zeros and no even one: little-endian. A
    // run of nothing but zeros fits neither test.
    if (oddZeros * 2 >= pairs && evenZeros * 8 < oddZeros) return false;
    if (evenZeros * 2 >= pairs && oddZeros * 8 < evenZeros) return true;
    return std::nullopt;
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, DecodedText& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Rounds down, so an odd last byte is not read as a unit; it is reported after the loop.
    const std::size_t units = bytes.size() / 2;
    std::string& s = out.storage;
    s.reserve(units + units / 8);
    std::size_t line = 1;
    auto unit = [&](std::size_t k) -> std::uint32_t {
        return bigEndian ? (std::uint32_t(p[2 * k]) << 8) | p[2 * k + 1] : (std::uint32_t(p[2 * k + 1]) << 8) | p[2 * k];
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t u = unit(k);
        if (u < 0x80) {
            s.push_back(static_cast<char>(u));
            if (u == '\n') ++line;
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // At the end of the text low becomes 0, which fails the range test, so a cut-off pair
            // gives the same error as a wrong one.
            const std::uint32_t low = k + 1 < units ? unit(k + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF) {
                out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (a high surrogate without its pair)";
                return;
            }
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The low half is then stepped over.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (a low surrogate without its pair)";
            return;
        }
        AppendUtf8(s, u);
    }
    if (bytes.size() % 2 != 0) {
        out.error = "Line " + std::to_string(line) + ": invalid UTF-16 (the file ends in half a character)";
        return;
    }
    out.text = s;
}

// The order of the tests matters. Byte-order marks decide first. The guess by zero bytes must come
// before the UTF-8 check, because a zero byte is valid UTF-8 and plain ASCII stored as UTF-16
// would pass it. Windows-1252 comes last, since it accepts whatever bytes are left.
DecodedText Decode(std::string_view bytes) {
    DecodedText out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        DecodeUtf16(bytes.substr(2), false, out);
        return out;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        DecodeUtf16(bytes.substr(2), true, out);
        return out;
    }
    const bool utf8Mark = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (utf8Mark) bytes.remove_prefix(3);
    if (const auto bigEndian = utf8Mark ? std::nullopt : Utf16WithoutMarkIsBigEndian(bytes)) {
        DecodeUtf16(bytes, *bigEndian, out);
        // Only an encoding that was guessed is named; the branches for a UTF-16 mark leave this
        // empty, and DescribeImport then says nothing about it.
        if (out.error.empty()) out.encoding = *bigEndian ? "UTF-16 BE" : "UTF-16 LE";
        return out;
    }
    const std::size_t bad = InvalidUtf8At(bytes);
    if (bad != kNone) {
        // A file marked as UTF-8 is taken at its word; without a mark, what is not UTF-8 is
        // what spreadsheets save: Windows-1252.
        if (!utf8Mark) {
            DecodeWindows1252(bytes, out);
            return out;
        }
        out.error = "Line " + std::to_string(LineOfOffset(bytes, bad)) + ": invalid UTF-8 (byte " +
                    std::to_string(bad + 1) + ")";
        return out;
    }
    out.text = bytes;
    return out;
}

// Records of delimited text: quoted fields with doubled quotes and line breaks inside
// them; text after a closing quote is kept; LF, CR LF and CR end a record.
class RecordReader final {
public:
    explicit RecordReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Offset() const { return pos_; }
    std::size_t Line() const { return line_; }
    // The caller must pass the line that belongs to the offset, as nothing here recounts it. A
    // noted unclosed quote survives the jump.
    void Seek(std::size_t offset, std::size_t line) {
        pos_ = offset;
        line_ = line;
    }

    // The line where a quoted field opens that no quote closes; 0 when none did.
    std::size_t UnclosedQuoteLine() const { return unclosedQuoteLine_; }

    // Fills fields[0 .. count) and returns count (0 at the end of the text): at most
    // kMostColumns fields, the rest of the record read over.
    std::size_t Next(char delimiter, std::vector<std::string>& fields) {
        if (AtEnd()) return 0;
        const std::size_t size = text_.size();
        std::size_t count = 0;
        std::string overflow;
        for (;;) {
            const bool kept = count < kMostColumns;
            // The vector grows but does not shrink, so its strings are reused from record to
            // record. Entries from count on hold old values and must not be read.
            if (kept && count == fields.size()) fields.emplace_back();
            // Fields past the limit all go through one scratch string, which is cleared for each
            // of them.
            std::string& field = kept ? fields[count++] : overflow;
            field.clear();
            if (pos_ < size && text_[pos_] == '"') {
                ++pos_;
                const std::size_t openedOn = line_;
                for (;;) {
                    const std::size_t q = text_.find('"', pos_);
                    const std::size_t end = q == kNone ? size : q;
                    const std::string_view part = text_.substr(pos_, end - pos_);
                    line_ += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
                    field.append(part);
                    if (q == kNone) {
                        // Only the first unclosed quote is kept, since the field it opens runs to
                        // the end of the text.
                        if (unclosedQuoteLine_ == 0) unclosedQuoteLine_ = openedOn;
                        pos_ = size;
                        break;
                    }
                    // Two quotes in a row stand for one and the field goes on: "a""b" reads as
                    // a"b. Any other quote closes the field.
                    if (q + 1 < size && text_[q + 1] == '"') {
                        field.push_back('"');
                        pos_ = q + 2;
                        continue;
                    }
                    pos_ = q + 1;
                    break;
                }
            }
            // Runs for quoted and plain fields alike. A plain field is taken whole here, and a
            // quote in its middle is ordinary text; after a closing quote this picks up the
            // remainder, so "ab"c reads as abc.
            std::size_t end = pos_;
            while (end < size) {
                const char c = text_[end];
                if (c == delimiter || c == '\n' || c == '\r') break;
                ++end;
            }
            field.append(text_.substr(pos_, end - pos_));
            pos_ = end;
            if (pos_ >= size) break;
            if (text_[pos_] == delimiter) {
                // Goes round again even at the end of the text, so a last line "a," gives two
                // fields, the second one empty.
                ++pos_;
                continue;
            }
            pos_ += (text_[pos_] == '\r' && pos_ + 1 < size && text_[pos_ + 1] == '\n') ? 2 : 1;
            ++line_;
            break;
        }
        // An empty line still counts one empty field, so callers can take 0 as the end of the
        // text.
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

// Tests the prefix and that something follows it: 7 and 8 are the lengths of the bare schemes. The
// text must be trimmed beforehand.
bool IsWebAddress(std::string_view text) {
    return (StartsWithNoCase(text, "http://") && text.size() > 7) ||
           (StartsWithNoCase(text, "https://") && text.size() > 8);
}

std::string UnclosedQuoteError(std::size_t line) {
    return "Line " + std::to_string(line) + ": a quoted field opens there and no quote closes it.";
}

// Trim clears only the ends, while a quoted field can carry a line break or TAB in its middle.
// Through the unsigned cast, UTF-8 bytes of 0x80 and above pass.
bool HoldsControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

bool IsBlankRecord(const std::vector<std::string>& fields, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k)
        if (!Trim(fields[k]).empty()) return false;
    return true;
}

// How to read the rows. A column of -1 is absent and yields empty cells; the default offset and
// line start at the top of the text, which GuessLayout relies on when there is no header.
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
    // A separate reader, because a trial with the wrong delimiter may note an unclosed quote that
    // must not reach the later readers.
    RecordReader reader(text);
    std::vector<std::string> fields;
    for (std::size_t record = 0; record < kHeaderSearchRecords && !reader.AtEnd(); ++record) {
        const std::size_t offset = reader.Offset();
        const std::size_t line = reader.Line();
        std::size_t bestCount = 0;
        for (char d : kDelimiters) {
            // Each delimiter is tried on the same record, so the reader goes back to its start.
            reader.Seek(offset, line);
            const std::size_t count = reader.Next(d, fields);
            const int linking = FindColumn(fields, count, kLinkingPageNames);
            // Needs a known title and strictly more fields than the best so far. For "Source
            // url,Anchor" TAB and semicolon give one unknown title and comma gives two fields, so
            // comma wins. A lone "URL" matches TAB first with one field and stays with it.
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
        // The trials may have stopped at different places, since a quote opens a field only right
        // after a delimiter. The record is read once more from its start to step over it.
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
        // A doubled quote flips the state twice and so leaves it unchanged. Delimiters and line
        // breaks inside quotes are not looked at.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n' || c == '\r') break;
        for (std::size_t k = 0; k < kDelimiters.size(); ++k)
            counts[k] += c == kDelimiters[k];
    }
    const auto best = std::max_element(counts.begin(), counts.end());
    return *best == 0 ? ',' : kDelimiters[static_cast<std::size_t>(best - counts.begin())];
}

// A header in words of no known tool (or none at all): the linking pages are the first
// column in which most values are web addresses; the first line is a header unless it holds
// an address there.
bool GuessLayout(std::string_view text, Layout& layout, std::string& error) {
    // FindHeader changes the layout only when it succeeds, so the other members still have their
    // defaults here.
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
        // Blank lines at the top are passed over, so the first record with content is the one
        // judged as a possible header.
        if (IsBlankRecord(fields, count)) continue;
        ++records;
        if (first) {
            first = false;
            // Remembers where the rows begin in case this first record turns out to be a header.
            afterFirstOffset = reader.Offset();
            afterFirstLine = reader.Line();
            for (std::size_t k = 0; k < count; ++k)
                firstIsAddress.push_back(IsWebAddress(Trim(fields[k])));
            // With more lines, the first one (maybe a header) does not vote.
            if (!reader.AtEnd()) continue;
        }
        // Rows may differ in length; a longer one adds columns whose tallies start at zero.
        if (tallies.size() < count) tallies.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string value = Trim(fields[k]);
            // Empty cells do not vote, so a sparsely filled column can still qualify.
            if (value.empty()) continue;
            ++tallies[k].values;
            tallies[k].addresses += IsWebAddress(value);
        }
    }
    if (const std::size_t open = reader.UnclosedQuoteLine()) {
        error = UnclosedQuoteError(open);
        return false;
    }
    if (records == 0) {
        error = "The file holds no lines.";
        return false;
    }
    for (std::size_t k = 0; k < tallies.size(); ++k) {
        // Needs strictly more than half: 3 addresses in 5 values pass (6 > 5), 2 in 4 do not. A
        // column without values gives 0 <= 0 and is passed over.
        if (tallies[k].addresses * 2 <= tallies[k].values) continue;
        // A guess settles only the linking column. Target and anchor stay at -1, so these rows
        // carry empty text for both.
        layout.linking = static_cast<int>(k);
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
    const std::vector<BacklinkRow>* pages;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>()((*pages)[i].linkingPage); }
};
// Must compare the same field that PageIndexHash hashes. Both point to the vector and not to its
// elements, so they stay valid when it grows.
struct PageIndexEqual {
    const std::vector<BacklinkRow>* pages;
    bool operator()(std::size_t a, std::size_t b) const { return (*pages)[a].linkingPage == (*pages)[b].linkingPage; }
};

std::string SiteKeyOf(std::string_view url) {
    std::string s = Trim(url);
    std::string_view v = s;
    const std::size_t scheme = v.find("://");
    // Strips a scheme only if no slash, question mark or hash comes before it, so an address
    // inside a path or query is not mistaken for the scheme.
    if (scheme != kNone && v.find_first_of("/?#") > scheme) v.remove_prefix(scheme + 3);
    v = v.substr(0, v.find_first_of("/?#\\"));
    const std::size_t at = v.rfind('@');
    if (at != kNone) v.remove_prefix(at + 1);
    std::string key = LowerAscii(v);
    if (key.rfind("www.", 0) == 0) key.erase(0, 4);
    return key;
}

} // namespace

BacklinkExport ReadBacklinkExport(std::string_view bytes) {
    BacklinkExport result;
    // Must live until the rows are read, because text and the readers are views into it or into
    // the caller's bytes.
    DecodedText decoded = Decode(bytes);
    if (!decoded.error.empty()) {
        result.error = decoded.error;
        return result;
    }
    result.encoding = decoded.encoding;
    const std::string_view text = decoded.text;
    if (Trim(text).empty()) {
        result.error = "The file is empty.";
        return result;
    }
    Layout layout;
    // The guess runs only when no known header is found, and it fills in the error itself.
    if (!FindHeader(text, layout) && !GuessLayout(text, layout, result.error)) return result;

    RecordReader reader(text);
    reader.Seek(layout.dataOffset, layout.dataLine);
    std::vector<std::string> fields;
    // Holds indexes into result.pages instead of copies of the addresses. Hash and comparison look
    // the row up there, so a row must be in the list before its index is inserted.
    std::unordered_set<std::size_t, PageIndexHash, PageIndexEqual> seen(
        1024, PageIndexHash{&result.pages}, PageIndexEqual{&result.pages});
    // Gives the trimmed cell, or empty text when the column is absent or the row too short. The
    // test against count also keeps out values left from an earlier, longer row.
    auto cell = [&](int column, std::size_t count) {
        return column >= 0 && static_cast<std::size_t>(column) < count ? Trim(fields[static_cast<std::size_t>(column)])
                                                                        : std::string();
    };
    for (;;) {
        // Taken before Next moves on, so a record that spans several lines is reported by its
        // first one.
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
        // The comparison is exact, letter case included, and the first occurrence keeps its target
        // and anchor. A failed insert leaves the set without this index, so the row can be taken
        // off again.
        if (!seen.insert(result.pages.size() - 1).second) {
            result.pages.pop_back();
            result.skipped.push_back({line, std::string(kSkipRepeated)});
        }
    }
    if (const std::size_t open = reader.UnclosedQuoteLine()) {
        // Whatever follows the quote was swallowed into one field: the rows cannot be trusted.
        BacklinkExport failed;
        // A fresh result, so that no rows, skipped lines or encoding go out along with the error.
        failed.error = UnclosedQuoteError(open);
        return failed;
    }
    return result;
}

BacklinkExport ReadBacklinkExportFile(const std::string& path) {
    // Binary mode keeps line ends as they are and lets the size measured below match the bytes
    // read.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        BacklinkExport result;
        result.error = "Cannot open file " + path + ": " + std::strerror(errno);
        return result;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // Checked before the buffer is allocated. The shift by 20 turns bytes into whole MiB, rounded
    // down.
    if (size > static_cast<std::streamoff>(kLargestExportBytes)) {
        BacklinkExport result;
        result.error = "The file " + path + " is larger than 1 GiB (" + std::to_string(size >> 20) +
                       " MiB); split it into smaller exports.";
        return result;
    }
    std::string bytes;
    if (size > 0) bytes.resize(static_cast<std::size_t>(size));
    // An empty file skips the read and gets its error from ReadBacklinkExport.
    if (size > 0 && !file.read(bytes.data(), size)) {
        BacklinkExport result;
        result.error = "Cannot read file " + path;
        return result;
    }
    return ReadBacklinkExport(bytes);
}

std::string DescribeImport(const BacklinkExport& list) {
    // Limits the lines listed singly: with 12 skipped, ten are named and the text ends in "(and 2
    // more)".
    constexpr std::size_t kListed = 10;
    std::string text = "Read " + std::to_string(list.pages.size()) +
                       (list.pages.size() == 1 ? " linking page" : " linking pages") + ", skipped " +
                       std::to_string(list.skipped.size()) + (list.skipped.size() == 1 ? " line." : " lines.");
    if (!list.encoding.empty()) text += "\nThe file was read as " + list.encoding + ".";
    for (std::size_t i = 0; i < list.skipped.size() && i < kListed; ++i)
        text += "\nLine " + std::to_string(list.skipped[i].line) + ": " + list.skipped[i].reason;
    if (list.skipped.size() > kListed) text += "\n(and " + std::to_string(list.skipped.size() - kListed) + " more)";
    return text;
}

// Picks the site named by the most target pages; rows without a usable target do not count, and
// the result is empty when none has one.
std::string SiteOfTargets(const std::vector<BacklinkRow>& pages) {
    std::unordered_map<std::string, std::size_t> counts;
    std::vector<std::string> order; // sites as first met
    for (const BacklinkRow& row : pages) {
        if (row.targetPage.empty()) continue;
        std::string key = SiteKeyOf(row.targetPage);
        if (key.empty()) continue;
        // The key is listed at its first count only. It can be moved because the map already holds
        // its own copy.
        if (++counts[key] == 1) order.push_back(std::move(key));
    }
    std::string best;
    std::size_t bestCount = 0;
    // Walks the sites as first met, since the map has no dependable order. With counts 2, 3 and 3
    // the second site wins, as a tie does not replace the best.
    for (const std::string& key : order) {
        if (counts[key] <= bestCount) continue;
        bestCount = counts[key];
        best = key;
    }
    return best;
}

} // namespace veltrane
