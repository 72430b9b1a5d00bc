/*
 * Checks how CSV bytes become the cells of a StringTable. The parsing rules are a list of cases,
 * each read from a file and then from memory in pieces of several sizes, all of which must give
 * the same table. Two further tests cover what a listener hears during a read and what is left of
 * the table when the file cannot be opened.
 */
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

struct ReadCase {
    const char* name;
    std::string file;
    // The whole table afterwards. It starts as 3 columns by 3 rows of "~", so a "~" is a
    // cell that no field reached.
    Rows table;
};

// The separator is chosen from the text itself. In a-b-c,d the hyphen occurs twice and the comma
// once, so the fields are a, b and "c,d"; in a,b;c both occur once and the comma wins as the
// earlier candidate. With a,b,c above x-y-z-w-v, four hyphens beat two commas, so the first line
// stays one field. The row count follows the file, but even an empty file leaves one row.
const std::vector<ReadCase> kReadCases = {
    {"quoted fields and doubled quotes", "a,\"b,c\",\"say \"\"hi\"\"\"\r\n", {{"a", "b,c", "say \"hi\""}}},
    {"empty quoted fields", "\"\",\"\",x\r\n\"\",y,\"\"\r\n", {{"", "", "x"}, {"", "y", ""}}},
    {"single quote in an unquoted field is dropped", "1,5\" disk,x\r\n", {{"1", "5 disk", "x"}}},
    {"trailing comma stores nothing after it", "a,b,\r\n", {{"a", "b", "~"}}},
    {"short line leaves cells, long line widens",
     "a,b,c\r\nd\r\ne,f,g,h\r\n",
     {{"a", "b", "c", ""}, {"d", "~", "~", ""}, {"e", "f", "g", "h"}}},
    {"empty line inside the file is an unwritten row",
     "a,b\r\n\r\nc,d\r\n",
     {{"a", "b", "~"}, {"~", "~", "~"}, {"c", "d", "~"}}},
    {"rows beyond the old ones start empty",
     "a\r\nb\r\nc\r\nd\r\n",
     {{"a", "~", "~"}, {"b", "~", "~"}, {"c", "~", "~"}, {"d", "", ""}}},
    {"Ctrl-Z at a line start ends the file",
     "a,b\r\n\x1A"
     "c,d\r\ne,f\r\n",
     {{"a", "b", "~"}}},
    {"Ctrl-Z inside a line is text", "a\x1A,b\r\n", {{"a\x1A", "b", "~"}}},
    {"lone CR is dropped", "a\rb,c\r\n", {{"ab", "c", "~"}}},
    {"LF ends lines, last line needs no end", "a,b\nc,d", {{"a", "b", "~"}, {"c", "d", "~"}}},
    {"empty file", "", {{"~", "~", "~"}}},
    {"title line only", "\"\",Page Title,URL\r\n", {{"", "Page Title", "URL"}}},
    {"semicolons in both lines", "a;b,x;c\r\nd;e;f\r\n", {{"a", "b,x", "c"}, {"d", "e", "f"}}},
    {"one line: most frequent candidate", "a-b-c,d\r\n", {{"a", "b", "c,d"}}},
    {"one line: earlier candidate on a tie", "a,b;c\r\n", {{"a", "b;c", "~"}}},
    {"equal runs win before equal counts",
     "a,b;;c;;d\r\ne,f;;g;;h\r\n",
     {{"a", "b;;c;;d", "~"}, {"e", "f;;g;;h", "~"}}},
    {"either line decides when the counts differ",
     "a,b,c\r\nx-y-z-w-v\r\n",
     {{"a,b,c", "~", "~", "", ""}, {"x", "y", "z", "w", "v"}}},
    {"quoted commas in the second line do not tip the choice",
     "URL,Status,Link Text,PageRank\r\nhttp://my-very-long-site-name.example/a-b-c,OK,\"cheap, fast, good\",3\r\n",
     {{"URL", "Status", "Link Text", "PageRank"},
      {"http://my-very-long-site-name.example/a-b-c", "OK", "cheap, fast, good", "3"}}},
    {"no candidate: one field a line",
     "hello world\r\n\"quoted\"\r\n",
     {{"hello world", "~", "~"}, {"quoted", "~", "~"}}},
    {"text after a closing quote is dropped",
     "\"a,b\"xyz,c\r\n\"d,e\"tail\r\n",
     {{"a,b", "c", "~"}, {"d,e", "~", "~"}}},
    {"unclosed quote reads as an empty field", "\"abc,def\r\n", {{"", "def", "~"}}},
    {"VT reads as a line break",
     "\"a\x0B"
     "b,c\",d\x0B"
     "e\r\n",
     {{"a\r\nb,c", "d\r\ne", "~"}}},
};

TEST(CsvRead, Rules) {
    for (const auto& c : kReadCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        WriteBytes(folder.File("in.csv"), c.file);
        // A fresh table for every read, because cells that no field reaches keep their old text
        // and would carry over from the case before.
        StringTable table = TableOf({{"~", "~", "~"}, {"~", "~", "~"}, {"~", "~", "~"}});
        ReadCsvFile(table, folder.File("in.csv"));
        EXPECT_EQ(CellsOf(table), c.table);
        // The same bytes from memory, whole and handed over in small pieces.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.file.size()}) {
            // With pieces of one byte, a CR and its LF, or the two halves of a doubled quote,
            // arrive separately, so the reader has to carry its state from piece to piece. For the
            // empty file the last size is 0.
            SCOPED_TRACE(piece);
            StringTable fromText = TableOf({{"~", "~", "~"}, {"~", "~", "~"}, {"~", "~", "~"}});
            ReadCsvText(fromText, c.file, piece);
            EXPECT_EQ(CellsOf(fromText), c.table);
        }
    }
}

// Counts resets apart from all other notices, so a test can tell one whole reset from a stream of
// small changes.
class CountingListener final : public StringTable::Listener {
public:
    void BeforeReset() override { ++beforeReset; }
    void AfterReset() override { ++afterReset; }
    void BeforeRowsAppended(int, int) override { ++other; }
    void AfterRowsAppended() override { ++other; }
    void CellChanged(int, int) override { ++other; }
    int beforeReset = 0;
    int afterReset = 0;
    int other = 0;
};

TEST(CsvRead, ViewHearsOneResetForAWholeFile) {
    // The file has more rows and more columns than the 3 by 2 table it is read into, so growth in
    // both directions has to happen inside the single reset; a notice for an added row or a
    // changed cell would land in other.
    std::string file;
    for (int r = 0; r < 2500; ++r)
        file += std::to_string(r) + ",\"x, y\",z,w\r\n";
    ScratchFolder folder;
    WriteBytes(folder.File("in.csv"), file);
    StringTable table(3, 2);
    CountingListener listener;
    table.SetListener(&listener);
    ReadCsvFile(table, folder.File("in.csv"));
    EXPECT_EQ(listener.beforeReset, 1);
    EXPECT_EQ(listener.afterReset, 1);
    EXPECT_EQ(listener.other, 0);
    EXPECT_EQ(table.RowCount(), 2500);
    EXPECT_EQ(table.ColCount(), 4);
    EXPECT_EQ(table.Row(2499), (std::vector<std::string>{"2499", "x, y", "z", "w"}));
}

TEST(CsvRead, UnreadableFileLeavesTheTable) {
    ScratchFolder folder;
    StringTable table = TableOf({{"title"}, {"kept"}});
    // A folder needs its own check, since Linux lets a folder be opened for reading and fails only
    // when it is read. It must give the same message as a missing file.
    for (const std::string& path : {folder.File("missing.csv"), folder.Path()}) {
        EXPECT_EQ(CsvErrorOf([&] { ReadCsvFile(table, path); }), "Cannot open file " + path);
        // Checked after each attempt: a failed read must neither clear nor resize the table.
        EXPECT_EQ(CellsOf(table), (Rows{{"title"}, {"kept"}}));
    }
}

} // namespace

} // namespace veltrane
