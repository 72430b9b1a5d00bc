/*
 * Pins the exact bytes of written CSV: first quoting, markup removal and line breaks on single
 * cells, then whole tables against fixture files. Tables built by TableOf go through WriteCsvFile
 * into a scratch folder and are compared as raw bytes, so mistakes that cancel out between writing
 * and reading still show. The layout test also imports each fixture, which ties both directions to
 * the same file.
 */
#include "CsvTestFiles.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

// A cell's text and the exact field expected for it, with any outer quotes but without the CR LF
// that ends the row.
struct FieldCase {
    std::string cell;
    std::string field;
};

// Each cell alone on its row of a one-column table, so the file is the fields, one a line.
TEST(CsvWrite, FieldsQuoteDoubleAndDropMarkup) {
    // A field is quoted when it is empty or holds a comma, a quote or a line break, and inner
    // quotes are doubled: a lone quote becomes four, two outer and two for itself. Emptiness is
    // judged after markup is removed, so "<b></b>" gives a quoted empty field. Only a plain BR or
    // HR tag, in either case, turns into a break; "<br/>" and "<br >" just vanish, and "<<BR>>x"
    // leaves neither break nor bracket.
    const std::vector<FieldCase> cases = {
        {"", R"("")"},
        {"Page Title", "Page Title"},
        {"1,234", R"("1,234")"},
        {R"(5" disk)", R"("5"" disk")"},
        {R"(say "hi", then)", R"("say ""hi"", then")"},
        {R"(")", R"("""")"},
        {"<b>Averages:</b>", "Averages:"},
        {"<b></b>", R"("")"},
        {"a<b", "a<b"},
        {"x<i>y</i>z", "xyz"},
        {"a > b", "a > b"},
        {"&amp; &lt;", "&amp; &lt;"},
        {"a<br/>b<br >c<BR\n>d", "abcd"},
        {"<<BR>>x", "x"},
        // Line breaks, from markup or stored, become VT in a quoted field with or without a
        // comma, so that no row is ever split over two lines.
        {"one<BR>two<hr>three<hR>", "\"one\x0Btwo\x0Bthree\x0B\""},
        {"a\r\nb", "\"a\x0B"
                   "b\""},
        {"a\nb\rc\r\r\nd", "\"a\x0B"
                           "b\x0B"
                           "c\x0B\x0B"
                           "d\""},
        {"a,\r\nb", "\"a,\x0B"
                    "b\""},
        {"\"x\"\r\n", "\"\"\"x\"\"\x0B\""},
        {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
    };
    Rows rows;
    std::string expected;
    for (const auto& c : cases) {
        rows.push_back({c.cell});
        // Input row and expected line are added in the same pass, so they stay in step; the last
        // line ends in CR LF too.
        expected += c.field + "\r\n";
    }
    StringTable table = TableOf(rows);
    ScratchFolder folder;
    WriteCsvFile(table, folder.File("out.csv"), CsvMarkup::Remove);
    EXPECT_EQ(ReadBytes(folder.File("out.csv")), expected);
}

TEST(CsvWrite, MarkupStaysWhenTheSwitchIsOff) {
    const StringTable table = TableOf({{"<b>a</b>", "x<br>y", ""}});
    ScratchFolder folder;
    // The third argument is left out, so this also pins that markup is kept by default. Angle
    // brackets alone cause no quoting; only the empty cell is quoted.
    WriteCsvFile(table, folder.File("out.csv"));
    EXPECT_EQ(ReadBytes(folder.File("out.csv")), "<b>a</b>,x<br>y,\"\"\r\n");
}

// A first field that starts with Ctrl-Z would end the file when read back bare.
TEST(CsvWrite, CtrlZLeadingTheFirstFieldIsQuoted) {
    // A hex escape takes in every hex digit after it, so "\x1A" and "a" must stay separate
    // literals. The second cell starts with Ctrl-Z as well but stays bare, because it does not
    // open the line.
    const StringTable table = TableOf({{"\x1A"
                                        "a",
                                        "\x1A"
                                        "b"}});
    ScratchFolder folder;
    WriteCsvFile(table, folder.File("out.csv"));
    EXPECT_EQ(ReadBytes(folder.File("out.csv")), "\"\x1A"
                                                 "a\",\x1A"
                                                 "b\r\n");
}

struct Layout {
    const char* fixture;
    Rows table;
    // The cells expected from reading the fixture; left empty when they equal the table, as in the
    // layouts without markup.
    Rows imported;
};

// The main grid ends in a row of empty cells, which must survive the import as a row of its own.
std::vector<Layout> Layouts() {
    return {
        {"main-grid.csv",
         {{"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"},
          {"", "<b>seo tools</b>", "About 1,230,000 results", "", "", ""},
          {"1", "SEO Tools & Reports", "http://www.seotools.example/", "12,345", "1,234,567", "5"},
          {"2", "The \"Best\" Keyword Tool", "http://kw.example/a-b-c", "98", "1,204", "4"},
          {"", "", "<b>Averages:</b>", "<b>6,221</b>", "<b>617,885</b>", "<b>5</b>"},
          {"", "", "", "", "", ""}},
         {{"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"},
          {"", "seo tools", "About 1,230,000 results", "", "", ""},
          {"1", "SEO Tools & Reports", "http://www.seotools.example/", "12,345", "1,234,567", "5"},
          {"2", "The \"Best\" Keyword Tool", "http://kw.example/a-b-c", "98", "1,204", "4"},
          {"", "", "Averages:", "6,221", "617,885", "5"},
          {"", "", "", "", "", ""}}},
        {"deep-link-grid.csv",
         {{"URL", "Status", "Link Text", "PageRank"},
          {"http://blog.example/post-1", "OK", "seo tools", "3"},
          {"http://forum.example/t?id=7", "Link Not Found", "", "0"},
          {"http://news.example/", "Duplicate", "tools, reviews and \"more\"", ""}},
         {}},
        {"filtered-grid.csv",
         {{"URL", "Link Text", "PageRank"},
          {"http://blog.example/post-1", "seo tools", "3"},
          {"http://news.example/", "tools, reviews and \"more\"", ""}},
         {}},
    };
}

// The three results tables as files: exact bytes out, the same cells (markup aside) back in.
TEST(CsvWrite, ResultsTableLayoutsWriteAndImport) {
    for (const auto& layout : Layouts()) {
        SCOPED_TRACE(layout.fixture);
        StringTable table = TableOf(layout.table);
        ScratchFolder folder;
        WriteCsvFile(table, folder.File("out.csv"), CsvMarkup::Remove);
        EXPECT_EQ(ReadBytes(folder.File("out.csv")), ReadBytes(Fixture(layout.fixture)));
        // The text made in memory must match the file byte for byte, line ends included.
        EXPECT_EQ(CsvText(table, CsvMarkup::Remove), ReadBytes(Fixture(layout.fixture)));

        // The width comes from the title row; the two starting rows must grow to the fixture's row
        // count.
        StringTable imported(static_cast<int>(layout.table[0].size()), 2);
        ReadCsvFile(imported, Fixture(layout.fixture));
        EXPECT_EQ(CellsOf(imported), layout.imported.empty() ? layout.table : layout.imported);
    }
}

TEST(CsvWrite, TableWithoutResultsGivesOneLineOfEmptyFields) {
    StringTable table(4, 2);
    for (int c = 0; c < 4; ++c)
        table.SetCell(c, 0, std::vector<std::string>{"URL", "Status", "Link Text", "PageRank"}[c]);
    // Reset keeps the title row and leaves one empty row under it, which is why the file has a
    // second line of four quoted empty fields.
    table.Reset();
    ScratchFolder folder;
    WriteCsvFile(table, folder.File("out.csv"));
    EXPECT_EQ(ReadBytes(folder.File("out.csv")), "URL,Status,Link Text,PageRank\r\n\"\",\"\",\"\",\"\"\r\n");
}

} // namespace

} // namespace veltrane
