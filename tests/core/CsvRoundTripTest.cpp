/*
 * Builds random tables, writes each one to a CSV file twice, with markup removed and with markup
 * kept, reads the file back and compares every cell. While a table is put together from known
 * pieces, a second copy grows beside it from what those pieces leave once markup is gone, so the
 * expected text comes from a lookup and not from a second markup parser. Line breaks are evened
 * out on the expected side only. The random seed is fixed, so a failing round number leads to the
 * same table on the next run.
 */
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace veltrane {

namespace {

// A piece of cell text and what the file gives back for it once markup is removed.
struct Piece {
    std::string stored;
    std::string withoutMarkup;
};

// Pieces are joined with nothing between them, so none may hold a "<" without its ">": it would
// pair with a ">" from a later piece and swallow the text between. The piece that starts with a
// NUL byte needs its explicit length of 4, as a plain literal would end at once.
const std::vector<Piece> kPieces = {
    {"seo", "seo"},
    {" ", " "},
    {"Page Title", "Page Title"},
    {"http://www.example.com/a-b?x=1&y=2", "http://www.example.com/a-b?x=1&y=2"},
    {"1,234", "1,234"},
    {",", ","},
    {"\"", "\""},
    {"\"\"", "\"\""},
    {"\r\n", "\r\n"},
    {"\n", "\n"},
    {"\r", "\r"},
    {"caf\xC3\xA9", "caf\xC3\xA9"},
    {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"\t;#|@*-+&", "\t;#|@*-+&"},
    {"&amp;", "&amp;"},
    {">", ">"},
    {std::string("\0\x01\x7F\xFF", 4), std::string("\0\x01\x7F\xFF", 4)},
    {"<b>", ""},
    {"</b>", ""},
    {"<br>", "\r\n"},
    {"<HR>", "\r\n"},
    {"<a href=\"x,y\">", ""},
};

// Only last in a cell: a "<" with no ">" after it is kept with what follows.
const std::vector<std::string> kOpenTails = {"<", "<b c", "x < y"};

// Any line break reads back as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            // CR LF is one break, so its LF is skipped: "\r\r\n" gives two breaks, and so does
            // "\n\r".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::vector<Rows> kTitles = {
    {{"URL", "Link Text", "PageRank"}},
    {{"URL", "Status", "Link Text", "PageRank"}},
    {{"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"}},
};

// Random tables under the three title rows: what is written reads back cell for cell, except
// markup (when removed) and line breaks (which come back as CR LF).
TEST(CsvRoundTrip, RandomTablesReadBackAsWritten) {
    std::mt19937 random(20240611);
    // Every call draws one number, so adding, removing or moving a call changes all the tables
    // that follow.
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    ScratchFolder folder;
    const std::string path = folder.File("table.csv");
    for (int round = 0; round < 300; ++round) {
        Rows stored = kTitles[random() % kTitles.size()];
        const std::size_t cols = stored[0].size();
        Rows markupFree = stored;
        // 0 to 24 data rows; with 0 the table is its title row alone.
        const int dataRows = static_cast<int>(random() % 25);
        for (int r = 0; r < dataRows; ++r) {
            const bool emptyRow = chance(10);
            std::vector<std::string> row;
            std::vector<std::string> rowWithout;
            for (std::size_t c = 0; c < cols; ++c) {
                std::string cell;
                std::string without;
                if (!emptyRow && !chance(15)) {
                    // Ctrl-Z goes in front of the pieces because a leading one is the case the
                    // writer must quote in a first field.
                    if (chance(5)) cell = without = "\x1A";
                    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
                        const Piece& piece = kPieces[random() % kPieces.size()];
                        cell += piece.stored;
                        without += piece.withoutMarkup;
                    }
                    if (chance(10)) {
                        const std::string& tail = kOpenTails[random() % kOpenTails.size()];
                        cell += tail;
                        without += tail;
                    }
                }
                row.push_back(cell);
                rowWithout.push_back(without);
            }
            stored.push_back(row);
            markupFree.push_back(rowWithout);
        }

        for (const bool removeMarkup : {true, false}) {
            StringTable table = TableOf(stored);
            // All rounds write to the same path, so a short file must fully replace a longer one
            // before it.
            WriteCsvFile(table, path, removeMarkup ? CsvMarkup::Remove : CsvMarkup::Keep);
            // The table starts with two rows whatever the file holds, so the comparison also
            // checks that reading sets the row count: a file with only titles must come back as
            // one row.
            StringTable back(static_cast<int>(cols), 2);
            ReadCsvFile(back, path);

            Rows expected = removeMarkup ? markupFree : stored;
            for (auto& row : expected)
                for (auto& cell : row)
                    cell = WithCrLf(cell);
            ASSERT_EQ(CellsOf(back), expected) << "round " << round << (removeMarkup ? ", markup removed" : "");
        }
    }
}

} // namespace

} // namespace veltrane
