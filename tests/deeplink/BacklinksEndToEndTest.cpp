// Checking a backlink list as the user does it: a tool's export imported into the deep
// link window, Check List against the stand-in's linking pages, and the nine-column export.

#include "DeepLinkWindowFixture.h"
#include "StandinProcess.h"

#include "core/CsvFile.h"
#include "standin/BacklinkContent.h"

#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {

namespace {

constexpr standin::Seed kSeed = 1;
const std::string kSite = "garden-tools-3.com";

// Binary mode keeps CR LF as it is, so comparisons are byte for byte. A file that cannot be opened
// gives an empty string, which shows up as a mismatch and not as an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only forms the name and creates nothing. The process id keeps test processes that run at the
// same time apart.
std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("veltrane-backlinks-" + std::to_string(::getpid()) + "-" + name);
}

class BacklinksEndToEndTest : public DeepLinkWindowTest {
protected:
    // The member standin is constructed before this body runs and SetUp is called after it, so the
    // port is known here and the host is set by the time SetUp begins.
    BacklinksEndToEndTest() { hosts.pageRank = standin.hostPort(); }
    void TearDown() override {
        DeepLinkWindowTest::TearDown();
        // Paths that were noted but never created do no harm: remove returns false for a missing
        // file.
        for (const auto& path : written)
            std::filesystem::remove(path);
    }
    // Notes the path before writing, so TearDown removes the file even when the test stops early.
    // The unnamed stream is closed at the end of its statement, so the bytes are on disk before
    // the path is returned.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        written.push_back(TempPath(name));
        std::ofstream(written.back(), std::ios::binary) << bytes;
        return written.back();
    }
    // Waits in Qt's event loop, so the run can go on meanwhile. A failed ASSERT leaves only this
    // helper; the calling test continues and its own checks run on an unfinished table.
    void RunToTheEnd() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000));
    }

    StandinProcess standin{static_cast<unsigned>(kSeed)};
    std::vector<std::filesystem::path> written;
};

TEST_F(BacklinksEndToEndTest, ImportsAnExportChecksTheListAndExportsTheDetails) {
    const auto rows = standin::SampleBacklinks(kSeed, kSite, standin.hostPort());
    const auto exportFile = Write("ahrefs.csv", standin::RenderSampleExport("ahrefs.csv", rows));
    // Set before the import so that the table has its ten columns when the rows arrive.
    Child<QCheckBox>("cbLinkDetails")->setChecked(true);
    Child<QSpinBox>("edNum")->setValue(100);

    // The answer has to be queued before the click, since the import asks for its path while the
    // click is handled.
    script.pathAnswers.push_back(exportFile.string());
    Click("bImportBacklinks");
    // The sample repeats its first page at the end (line 44 of the file).
    ASSERT_EQ(Messages(), (std::vector<std::string>{"Read 42 linking pages, skipped 1 line.\nLine 44: address "
                                                    "occurred already"}));
    EXPECT_EQ(Child<QLineEdit>("cbURL")->text().toStdString(), kSite);
    ASSERT_EQ(Results().RowCount(), 43);
    EXPECT_EQ(Results().Row(1), (std::vector<std::string>{rows[0].linkingPage, "", "", "", "", "", "", "", "", ""}));

    Click("bCheckList");
    // The column choice is locked while a run is on, and line by line comparison below relies on
    // the same ten columns from start to end.
    EXPECT_FALSE(Child<QCheckBox>("cbLinkDetails")->isEnabled());
    RunToTheEnd();
    EXPECT_TRUE(Child<QCheckBox>("cbLinkDetails")->isEnabled());
    EXPECT_GT(Occurrences().RowCount(), 2);

    const auto exported = TempPath("details.csv");
    written.push_back(exported);
    script.pathAnswers.push_back(exported.string());
    Click("TBXButton3");
    std::string expected = ReadAll(VELTRANE_TEST_DATA "/backlinks/details-run.csv");
    for (std::size_t at; (at = expected.find("{PORT}")) != std::string::npos;)
        expected.replace(at, 6, std::to_string(standin.port()));
    const std::string got = ReadAll(exported);
    // This copy is left out of written on purpose of the message below: it outlives TearDown and
    // can be compared with the stored file.
    if (got != expected) std::filesystem::copy_file(exported, TempPath("details-got.csv"));
    EXPECT_EQ(got, expected) << "written to " << TempPath("details-got.csv");

    // Off: exactly the four columns; importing the ten-column file turns the details back on.
    const StringTable ten = Results();
    // The copy above has to be taken first, because unticking the box cuts the table down to four
    // columns.
    Child<QCheckBox>("cbLinkDetails")->setChecked(false);
    ASSERT_EQ(Results().ColCount(), 4);
    const auto four = TempPath("four.csv");
    written.push_back(four);
    script.pathAnswers.push_back(four.string());
    Click("TBXButton3");
    // The title line without its line feed is 30 characters long. The carriage return straight
    // after PageRank shows that no fifth title follows.
    EXPECT_EQ(ReadAll(four).substr(0, 30), "URL,Status,Link Text,PageRank\r");
    EXPECT_EQ(ReadAll(four).find("Final URL"), std::string::npos);

    script.pathAnswers.push_back(exported.string());
    Click("TBXButton4");
    EXPECT_TRUE(Child<QCheckBox>("cbLinkDetails")->isChecked());
    ASSERT_EQ(Results().ColCount(), 10);
    // Starts at row 0, so the titles are compared along with the pages.
    for (int r = 0; r < ten.RowCount(); ++r)
        EXPECT_EQ(Results().Row(r), ten.Row(r)) << r;
}

// Rows 1 and 2 are on site0, rows 3 and 4 on site1, up to rows 1199 and 1200 on site599. The first
// row of each pair is tried and fails; the second is marked as a duplicate of its site.
TEST_F(BacklinksEndToEndTest, CheckListHasNoRowLimitAndKeepsTheSameDomainRule) {
    // 1200 rows of pages that fail at once (an address the client refuses) on 600 sites.
    {
        // The braces end the guard before the run starts, so it covers only the filling of the
        // table.
        RepaintGuard guard(Results());
        Results().SetRowCount(1201);
        for (int r = 1; r <= 1200; ++r)
            Results().SetCell(0, r, "http://site" + std::to_string((r - 1) / 2) + ".invalid/\x01");
    }
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(kSite));
    Child<QSpinBox>("edNum")->setValue(100);
    Click("bCheckList");
    // Ticks one after another instead of once a second.
    for (int tick = 0; tick < 2000 && window->RunInProgress(); ++tick) {
        // Calling the scheduler directly stands in for the timer, and the short wait lets events
        // be handled between calls. The limit of 2000 ticks keeps a run that never ends from
        // hanging the test; the assertion after the loop reports it.
        window->ScheduleLinkChecks();
        QTest::qWait(5);
    }
    ASSERT_FALSE(window->RunInProgress());
    for (int r = 1; r <= 1200; ++r)
        ASSERT_EQ(Results().Cell(1, r), r % 2 ? "Download Error" : "Duplicate") << r;

    // Refusals: an empty URL box, an empty table.
    Child<QLineEdit>("cbURL")->clear();
    Click("bCheckList");
    // The URL box is filled again after the table is emptied, so the second refusal can come only
    // from the missing pages.
    Results().Reset();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString(kSite));
    Click("bCheckList");
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_EQ(Messages(), (std::vector<std::string>{"You need to enter WEB page inside the URL box first.",
                                                    "There are no linking pages to check: import a backlink list "
                                                    "or type the pages into the URL column."}));
}

TEST_F(BacklinksEndToEndTest, EveryStandInExportImports) {
    const auto rows = standin::SampleBacklinks(kSeed, kSite, standin.hostPort());
    for (std::string_view name : standin::SampleExportNames()) {
        SCOPED_TRACE(std::string(name));
        // Cleared for each file, so that entry 0 below belongs to this import. The URL box is
        // emptied too, so a site found in it afterwards came from the file.
        script.shown.clear();
        Child<QLineEdit>("cbURL")->clear();
        script.pathAnswers.push_back(Write(std::string(name), standin::RenderSampleExport(name, rows)).string());
        Click("bImportBacklinks");
        ASSERT_EQ(Results().RowCount(), 43);
        // Row 42 is the last page, rows[41], because the titles take row 0.
        EXPECT_EQ(Results().Cell(0, 42), rows[41].linkingPage);
        const bool hasTargets = !name.starts_with("search-console") && name != "plain.txt";
        EXPECT_EQ(Child<QLineEdit>("cbURL")->text().toStdString(), hasTargets ? kSite : "");
        // An export without target pages cannot tell which site to check for.
        ASSERT_EQ(script.shown.size(), 1u);
        const std::string noSite = "\nThis export names no target site: type it in the URL box.";
        EXPECT_EQ(script.shown[0].text.ends_with(noSite), !hasTargets) << script.shown[0].text;
    }
    // Every file dialog offered the exports' extensions and all files.
    ASSERT_FALSE(script.pathFilters.empty());
    for (const QString& filter : script.pathFilters)
        EXPECT_EQ(filter, "Backlink exports (*.csv *.tsv *.txt *.CSV *.TSV *.TXT);;All files (*)");

    // A list for another site than the URL box's asks before it replaces the box.
    const std::string ahrefs = Write("ahrefs.csv", standin::RenderSampleExport("ahrefs.csv", rows)).string();
    for (const bool replace : {false, true}) {
        script.shown.clear();
        Child<QLineEdit>("cbURL")->setText("http://stale.test/");
        script.confirmAnswers.push_back(replace);
        script.pathAnswers.push_back(ahrefs);
        Click("bImportBacklinks");
        // The question comes first and the import's report second, also when the answer is no:
        // refusing keeps the box but not the old list's report away.
        ASSERT_EQ(script.shown.size(), 2u);
        EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Confirmation);
        EXPECT_EQ(script.shown[0].text, "The imported pages link to " + std::string(kSite) +
                                            ", not to http://stale.test/. Check them for " + kSite + " instead?");
        EXPECT_EQ(Child<QLineEdit>("cbURL")->text().toStdString(), replace ? std::string(kSite) : "http://stale.test/");
    }
    // The same site, with or without www., asks nothing.
    script.shown.clear();
    Child<QLineEdit>("cbURL")->setText(QString::fromStdString("http://www." + std::string(kSite) + "/"));
    script.pathAnswers.push_back(ahrefs);
    Click("bImportBacklinks");
    // The one dialog left is the import's report.
    EXPECT_EQ(script.shown.size(), 1u);

    // A file that is no export says why.
    script.shown.clear();
    script.pathAnswers.push_back(Write("broken.csv", "\xEF\xBB\xBFLinking page\nhttp://a.test/\xFF\n").string());
    Click("bImportBacklinks");
    // The byte is counted from 1 and without the three-byte mark at the start: the first line
    // takes 13 bytes with its line feed, the address 14, so the bad byte is number 28.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"The backlink list was not read. Line 2: invalid UTF-8 (byte "
                                                    "28)"}));
    // The rows of the import before are still there; a file that cannot be read does not empty the
    // table.
    EXPECT_EQ(Results().RowCount(), 43);
}

// Import from CSV given a link tool's export: it offers to read the file as a backlink list
// instead of filling the table's four columns with the export's own.
TEST_F(BacklinksEndToEndTest, ImportFromCsvOffersABacklinkListForAProvidersExport) {
    const auto rows = standin::SampleBacklinks(kSeed, kSite, standin.hostPort());
    const std::string ahrefs = Write("ahrefs.csv", standin::RenderSampleExport("ahrefs.csv", rows)).string();
    Results().SetRowCount(2);
    Results().SetCell(0, 1, "http://kept.test/");
    // Refusing comes first, while the table still holds the row set above, so the check can show
    // that a refusal changes nothing.
    for (const bool accept : {false, true}) {
        script.shown.clear();
        script.confirmAnswers.push_back(accept);
        script.pathAnswers.push_back(ahrefs);
        Click("TBXButton4");
        ASSERT_FALSE(script.shown.empty());
        EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Confirmation);
        EXPECT_EQ(script.shown[0].text, "This file has no URL, Status, Link Text and PageRank columns: it looks like a "
                                        "backlink export with 42 linking pages. Import it as a backlink list (Import "
                                        "Backlinks...)?");
        if (!accept) {
            EXPECT_EQ(Rows(Results()), (std::vector<std::vector<std::string>>{{"http://kept.test/", "", "", ""}}));
            continue;
        }
        ASSERT_EQ(Results().RowCount(), 43);
        // Only four cells here: the link details were not switched on in this test.
        EXPECT_EQ(Results().Row(1), (std::vector<std::string>{rows[0].linkingPage, "", "", ""}));
        EXPECT_EQ(Child<QLineEdit>("cbURL")->text().toStdString(), kSite);
    }
    // The table's own export is read as before, without a question.
    const auto own = TempPath("own.csv");
    written.push_back(own);
    script.pathAnswers.push_back(own.string());
    Click("TBXButton3");
    // Cleared after the export, so that the check below sees the dialogs of the import alone.
    script.shown.clear();
    script.pathAnswers.push_back(own.string());
    Click("TBXButton4");
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(Results().RowCount(), 43);
}

} // namespace

} // namespace veltrane
