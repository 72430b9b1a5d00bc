/*
 * Checks how a file picked for CSV import is sorted into one of two kinds: the link table's own
 * file, or a link tool's export whose linking pages are handed back with the answer. The same
 * decision is tested on bytes in memory and on files on disk. Two further tests cover the steps
 * around it: telling from the titles whether a table has the link detail columns, and wording the
 * question that offers the backlink import.
 */
#include "deeplink/CsvImportKind.h"

#include "core/CheckedLink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace veltrane {
namespace {

// Case, blanks around a title and quotes do not matter when the table's own titles are matched.
// Other content counts as an export only if linking pages are found in it; an empty file or one
// without a web address falls back to the table's kind.
TEST(CsvImportKind, TheTablesOwnFilesAndLinkToolExportsAreToldApart) {
    struct Case {
        const char* what;
        std::string bytes;
        CsvImportKind kind;
        std::size_t pages; // read for a backlink export
    } cases[] = {
        {"own export", "URL,Status,Link Text,PageRank\nhttp://a.test/1,OK,seo,3\n", CsvImportKind::LinkTable, 0},
        {"own export with details, CR LF",
         "URL,Status,Link Text,PageRank,HTTP Status,Final URL,Rel,Robots,Link Type,Anchor "
         "Text\r\nhttp://a.test/1,OK\r\n",
         CsvImportKind::LinkTable, 0},
        {"own titles in another case, with blanks", " url ,STATUS, link text ,pagerank\n", CsvImportKind::LinkTable, 0},
        {"own titles quoted", "\"URL\",\"Status\",\"Link Text\",\"PageRank\"\n", CsvImportKind::LinkTable, 0},
        {"link tool export",
         "Source URL,Target URL,Anchor\nhttp://a.test/1,http://me.test/,x\nhttp://b.test/2,http://me.test/,y\n",
         CsvImportKind::BacklinkExport, 2},
        {"plain list of addresses", "http://a.test/1\n", CsvImportKind::BacklinkExport, 1},
        {"empty file", "", CsvImportKind::LinkTable, 0},
        {"no web address in it", "name,count\nfoo,1\n", CsvImportKind::LinkTable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvImportChoice choice = ClassifyCsvImport(c.bytes);
        EXPECT_EQ(choice.kind, c.kind);
        // For the table's own files the list of pages has to stay empty.
        EXPECT_EQ(choice.backlinks.pages.size(), c.pages);
    }
}

TEST(CsvImportKind, FilesAreClassifiedAsTheirBytesAndOneThatCannotBeOpenedIsTheTables) {
    const auto dir = std::filesystem::temp_directory_path() / ("csv-import-kind-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream closes at the end of its statement, so the file is complete before its path is
    // passed on.
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    const CsvImportChoice list = ClassifyCsvImportFile(write("list.csv", "http://a.test/1\nhttp://b.test/2\n"));
    EXPECT_EQ(list.kind, CsvImportKind::BacklinkExport);
    ASSERT_EQ(list.backlinks.pages.size(), 2u);
    EXPECT_EQ(list.backlinks.pages[1].linkingPage, "http://b.test/2");
    EXPECT_EQ(ClassifyCsvImportFile(write("own.csv", "URL,Status,Link Text,PageRank\nhttp://a.test/1\n")).kind,
              CsvImportKind::LinkTable);
    // A missing file raises no error here and gets the table's kind.
    EXPECT_EQ(ClassifyCsvImportFile((dir / "missing.csv").string()).kind, CsvImportKind::LinkTable);
    std::filesystem::remove_all(dir);
}

TEST(CsvImportKind, DetailColumnsAreKnownByTheirTitles) {
    // Builds a table of one row, as only the titles in row 0 matter.
    const auto table = [](std::vector<std::string_view> titles) {
        StringTable t(static_cast<int>(titles.size()), 1);
        for (std::size_t c = 0; c < titles.size(); ++c)
            t.SetCell(static_cast<int>(c), 0, std::string(titles[c]));
        return t;
    };
    std::vector<std::string_view> all(kLinkCheckTitles.begin(), kLinkCheckTitles.end());
    EXPECT_FALSE(HasLinkDetailTitles(table(all)));
    all.insert(all.end(), kLinkDetailTitles.begin(), kLinkDetailTitles.end());
    EXPECT_TRUE(HasLinkDetailTitles(table(all)));
    // Nine columns, without the last title, still count: files written before Anchor Text was
    // added stay readable.
    std::vector<std::string_view> beforeAnchorText(all.begin(), all.end() - 1);
    EXPECT_TRUE(HasLinkDetailTitles(table(beforeAnchorText)));
    // One changed title among the details is enough for a no, even with all ten columns present.
    all[5] = "Final Address";
    EXPECT_FALSE(HasLinkDetailTitles(table(all)));
    // The four basic titles and the first detail only. The title changed above is at index 5 and
    // so not among them.
    std::vector<std::string_view> oneDetail(all.begin(), all.begin() + 5);
    EXPECT_FALSE(HasLinkDetailTitles(table(oneDetail)));
}

TEST(CsvImportKind, TheQuestionCountsTheLinkingPages) {
    EXPECT_EQ(BacklinkImportQuestion(1),
              "This file has no URL, Status, Link Text and PageRank columns: it looks like a backlink export with 1 "
              "linking page. Import it as a backlink list (Import Backlinks...)?");
    // Only the count and the plural differ from the question for one page.
    EXPECT_NE(BacklinkImportQuestion(2).find("with 2 linking pages."), std::string::npos);
}

} // namespace
} // namespace veltrane
