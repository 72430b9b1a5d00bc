// The PDF form: a table that runs over pages repeats its header on each, and every page has
// the title and its number in the footer, as pdftotext reads them.

#include "ChildProcess.h"

#include "report/ReportWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrane {

namespace {

// The text of each page; pdftotext ends every page with a form feed.
std::vector<std::string> PageTexts(const std::filesystem::path& pdf) {
    const std::filesystem::path text = pdf.string() + ".txt";
    EXPECT_EQ(std::system(("pdftotext -layout " + pdf.string() + " " + text.string()).c_str()), 0);
    std::vector<std::string> pages;
    std::string all = Slurp(text);
    for (std::size_t at = 0, end; (end = all.find('\f', at)) != std::string::npos; at = end + 1)
        pages.push_back(all.substr(at, end - at));
    std::filesystem::remove(text);
    return pages;
}

TEST(ReportPdf, LongTableRepeatsItsHeaderAndEveryPageHasItsFooter) {
    ReportContent content;
    content.site = "example.com";
    content.from = "2026-12-01";
    content.to = "2026-12-31";
    content.runs = {{1, "2026-12-01T09:00:00Z", 0, 300, 200, {}, {}, {}, {}},
                    {2, "2026-12-08T09:00:00Z", 0, 150, 120, 0, 150, 0, 80}};
    for (int i = 0; i < 150; ++i)
        content.lostLinks.push_back(
            {2, "2026-12-08", {LinkChangeKind::Lost, "http://page-" + std::to_string(i) + ".test/", "OK", "Link Not Found"}});
    const auto pdf = std::filesystem::temp_directory_path() / "veltrane-report-pages.pdf";
    ASSERT_EQ(WriteReportPdf(content, {"Client report", "", PageSize::Letter}, pdf.string()), "");

    const std::vector<std::string> pages = PageTexts(pdf);
    std::filesystem::remove(pdf);
    int pagesWithRows = 0;
    std::string all;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        const std::string& text = pages[page];
        all += text;
        EXPECT_NE(text.find("Client report"), std::string::npos) << page + 1;
        EXPECT_NE(text.find("Page " + std::to_string(page + 1)), std::string::npos) << page + 1;
        if (text.find("http://page-") != std::string::npos) {
            ++pagesWithRows;
            EXPECT_NE(text.find("Run date"), std::string::npos) << "no header on page " << page + 1;
        }
    }
    EXPECT_GE(pagesWithRows, 3);
    // Every row is there once.
    for (int i = 0; i < 150; ++i) {
        const std::string url = "http://page-" + std::to_string(i) + ".test/ ";
        const std::size_t first = all.find(url);
        EXPECT_NE(first, std::string::npos) << i;
        EXPECT_EQ(all.find(url, first + 1), std::string::npos) << i;
    }
}

} // namespace

} // namespace veltrane
