// The deep link window's own commands: start refusals, closing, filter, export and import.

#include "DeepLinkWindowFixture.h"

#include "deeplink/LinkCheck.h"
#include "gui/ResultsGridModel.h"

#include <QProgressBar>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {

namespace {

using Table = std::vector<std::vector<std::string>>;

class WindowCommandsTest : public DeepLinkWindowTest {
protected:
    // The address is set before the base SetUp, so it is in place when the fixture does its own
    // work. The search page address in the run test starts with this host and port.
    void SetUp() override {
        hosts.linkIndex = "127.0.0.1:9"; // nothing answers there
        DeepLinkWindowTest::SetUp();
    }
    // Table rows 1 to 4, below the titles. Three texts contain "cheap flights" in different places
    // and c, in row 3, has none, so the filter modes give different results.
    void FillResults() {
        Results().AddResultRow({"http://a.example/", "OK", "Cheap Flights", "3"});
        Results().AddResultRow({"http://b.example/", "OK", "cheap flights to rome", "-"});
        Results().AddResultRow({"http://c.example/", "Duplicate", "", "-"});
        Results().AddResultRow({"http://d.example/", "OK", "book cheap flights", "5"});
    }
    // Presses Filter; the modal filtered window is read and closed as soon as it shows.
    struct Shown {
        // Stays false if the filtered window never came up.
        bool shown = false;
        std::string heading;
        Table rows;
    };
    // The click on Filter does not return while the modal window is open, so the reading is queued
    // beforehand and runs inside that window's event loop. It must end by pressing the close
    // button, or the click would never come back. The results need at least one row and no run may
    // be going on, since otherwise a message appears in place of the window.
    Shown Filter(const QString& mode, const QString& text) {
        auto* combo = Child<QComboBox>("cb1");
        combo->setCurrentText(mode);
        Child<QLineEdit>("ed1")->setText(text);
        Shown seen;
        QTimer::singleShot(0, filtered, [&] {
            seen.shown = filtered->isVisible();
            seen.heading = filtered->Heading()->text().toStdString();
            seen.rows = Rows(filtered->Grid()->Table());
            filtered->findChild<QPushButton*>("TBXButton2")->click();
        });
        Click("TBXButton1");
        return seen;
    }
    // The process id in the directory name keeps test processes running at the same time apart.
    // Only this directory is created, not the file or a subdirectory given in the name.
    std::filesystem::path TempFile(const char* name) const {
        auto dir = std::filesystem::temp_directory_path() / ("veltrane-deeplink-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / name;
    }
    // Puts the window into the acquisition phase; the fake browser loads nothing.
    void StartARun() {
        // The assertion sits in a helper, so a failure leaves only the helper and the calling test
        // goes on.
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("site.test"));
        Click("bStart");
        ASSERT_TRUE(window->RunInProgress());
    }
};

TEST_F(WindowCommandsTest, ControlsCarryTheirNames) {
    EXPECT_EQ(window->objectName(), "frm2");
    EXPECT_EQ(window->windowTitle(), "Deep Link Analysis");
    EXPECT_EQ(window->size(), QSize(973, 597));
    for (const char* name : {"cbURL", "ed1"})
        Child<QLineEdit>(name);
    for (const char* name : {"bStart", "bStop", "TBXButton1", "TBXButton2", "TBXButton3", "TBXButton4", "bCharts"})
        Child<QPushButton>(name);
    for (const char* name : {"gRes", "gRes2"})
        Child<ResultsGrid>(name);
    for (const char* name : {"btnStart", "TBXItem1"})
        Child<QAction>(name);
    EXPECT_TRUE(Child<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(Child<QTimer>("Timer2")->isActive());
    // Timer3 rests while the window is idle, and is found stopped again once a run has ended.
    EXPECT_FALSE(Child<QTimer>("Timer3")->isActive());
    EXPECT_EQ(Child<QSpinBox>("edNum")->value(), 50);
    EXPECT_TRUE(Child<QCheckBox>("cbIgnoreLinksOnSameDomain")->isChecked());
    EXPECT_EQ(Child<QComboBox>("cb1")->currentText(), "Matching");
    EXPECT_EQ(filtered->objectName(), "FilterForm");
    EXPECT_EQ(filtered->windowTitle(), "Filtered Results");
    EXPECT_EQ(filtered->size(), QSize(560, 472));
    // Having a parent ties its lifetime to the main window, while isWindow shows that it is still
    // a top-level window and not embedded.
    EXPECT_EQ(filtered->parent(), window.get());
    EXPECT_TRUE(filtered->isWindow());
}

TEST_F(WindowCommandsTest, StartWithABlankUrlBoxOnlyAsks) {
    // Spaces and a tab count as blank. The box stays enabled so that an address can be typed after
    // the message.
    Child<QLineEdit>("cbURL")->setText(QStringLiteral("  \t "));
    Click("bStart");
    EXPECT_EQ(Messages(), std::vector<std::string>{"You need to enter WEB page inside the URL box first."});
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
}

TEST_F(WindowCommandsTest, StartLocksTheUrlBoxAndSecondStartIsIgnored) {
    FillResults();
    StartARun();
    auto* box = Child<QLineEdit>("cbURL");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->palette().color(QPalette::Disabled, QPalette::Base), QColor(192, 220, 192));
    // Starting throws away the rows of the earlier run at once, before new ones arrive.
    EXPECT_TRUE(Results().IsEmpty());
    // The button and the menu action are both tried, and neither may start again or show a
    // message.
    Click("bStart");
    window->findChild<QAction*>("btnStart")->trigger();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowCommandsTest, SearchPageOfTheGivenHostIsAwaitedUntilItShowsTheExport) {
    StartARun();
    // The steps of the run are called by hand, so the test need not wait for timers. The first
    // poll is what opens the search page.
    window->PollInlinkSearchPage();
    ASSERT_EQ(fakeBrowser.navigations.size(), 1u);
    EXPECT_EQ(fakeBrowser.navigations[0].url, "http://127.0.0.1:9/search?p=site.test&fr=sfp&bwm=i");
    EXPECT_EQ(fakeBrowser.navigations[0].waitMs, 0u);

    // A page without the marker is neither taken nor dropped before the limit.
    fakeBrowser.document = "<P>Loading</P>";
    // Neither the poll nor the download step may end the run while the document has no export
    // link.
    window->PollInlinkSearchPage();
    window->DownloadInlinkExport();
    EXPECT_TRUE(window->RunInProgress());
    EXPECT_FALSE(Child<QLineEdit>("cbURL")->isEnabled());

    // The export it links to cannot be fetched: the run ends quietly with an empty list.
    fakeBrowser.document = "<P>Export first 1000 results to <A href=\"http://127.0.0.1:9/export?p=x\">TSV</A></P>";
    // The poll only notices the export; the run stays on until the download step has tried to
    // fetch it. Nothing answers at that address, so the fetch fails.
    window->PollInlinkSearchPage();
    EXPECT_TRUE(window->RunInProgress());
    window->DownloadInlinkExport();
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_FALSE(Child<QTimer>("Timer3")->isActive());
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
    EXPECT_TRUE(Results().IsEmpty());
    // Still the one navigation from the first poll, so the export is not requested through the
    // browser.
    EXPECT_EQ(fakeBrowser.navigations.size(), 1u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowCommandsTest, ClosingIsRefusedDuringARun) {
    // The window has to be visible first, because the checks below tell a refused close by its
    // still being visible.
    window->show();
    StartARun();
    Click("TBXButton2");
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // One message comes from the button and one from the Escape key.
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, "The \"Deep Link Analyze\" must be stoped first.")));

    // Idle again once ShowForUrl has cleared the request: closing is allowed.
    window->hide();
    // ShowForUrl holds control until the window is closed, so the click has to be queued before
    // the call.
    QTimer::singleShot(0, window.get(), [&] { Click("TBXButton2"); });
    window->ShowForUrl("");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Child<QLineEdit>("cbURL")->text(), "");
}

TEST_F(WindowCommandsTest, FilterModesHeadingsAndCopiedCells) {
    FillResults();
    // The comparison ignores case and outer spaces, but the heading repeats the text as typed. The
    // copied row leaves out the Status cell.
    auto seen = Filter(QStringLiteral("Matching"), QStringLiteral(" CHEAP flights "));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.heading, "Filtered Links With Link Text Matching \" CHEAP flights \"");
    EXPECT_EQ(seen.rows, (Table{{"http://a.example/", "Cheap Flights", "3"}}));

    seen = Filter(QStringLiteral("Starting With"), QStringLiteral("cheap"));
    EXPECT_EQ(seen.heading, "Filtered Links With Link Text Starting With \"cheap\"");
    // a and b begin with "cheap"; d has the word only after "book".
    EXPECT_EQ(seen.rows.size(), 2u);

    seen = Filter(QStringLiteral("Containing"), QStringLiteral("Flights"));
    EXPECT_EQ(seen.heading, "Filtered Links With Link Text Containing \"Flights\"");
    // a, b and d contain the word in some case; c has no text at all.
    EXPECT_EQ(seen.rows.size(), 3u);

    // An empty filter under "Matching" lists the rows without link text.
    seen = Filter(QStringLiteral("Matching"), QString());
    EXPECT_EQ(seen.rows, (Table{{"http://c.example/", "", "-"}}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowCommandsTest, TypedModeTextMatchesNothingAndKeepsTheHeading) {
    FillResults();
    // This first filtering puts a heading in place, so that the next one has something to keep.
    Filter(QStringLiteral("Containing"), QStringLiteral("rome"));
    // Lower-case "containing" is not one of the items, so it selects no mode and there is no new
    // heading to set. The rows are still replaced, here by one blank row. The text only gets this
    // far because the box is editable: in a fixed list setCurrentText ignores text that is not an
    // item.
    const auto seen = Filter(QStringLiteral("containing"), QStringLiteral("cheap"));
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.heading, "Filtered Links With Link Text Containing \"rome\"");
    EXPECT_EQ(seen.rows, (Table{{"", "", ""}}));
}

TEST_F(WindowCommandsTest, TagsInAPagesLinkTextShowAsText) {
    // The two lambdas supply the page and the authority figure, so no network is used. The
    // entities in the page decode to the characters <b>x</b>, which are text and not a tag.
    const CheckedLink checked = CheckLinkingPage(
        "http://linker.test/", "http://site.test", false,
        [](const std::string&) { return std::string("<a href=\"http://site.test/\">&lt;b&gt;x&lt;/b&gt;</a>"); },
        [](const std::string&) { return AuthorityFigureOf("3"); });
    ASSERT_EQ(checked.linkText, "<b>x</b>"); // the page's text, kept as it reads
    Results().AddResultRow({"http://linker.test/", "OK", checked.linkText, "3"});
    auto* grid = window->ResultsTable();
    // Column 2 is the link text. Its cell must be a plain one although the text looks like markup.
    EXPECT_EQ(grid->model()->index(0, 2).data(ResultsGridModel::CellKindRole).toInt(), ResultsGridModel::PlainCell);
    Occurrences().AddResultRow({checked.linkText, "1"});
    const auto kind = window->OccurrenceTable()->model()->index(0, 0).data(ResultsGridModel::CellKindRole).toInt();
    EXPECT_EQ(kind, ResultsGridModel::PlainCell);
}

TEST_F(WindowCommandsTest, HandEditedLinkTextIsWhatTheFilterSees) {
    FillResults();
    // Row 3 is c.example, which had no link text. The edit goes into the table itself, so the
    // filter has to read the cells at the time of the click.
    Results().SetCell(2, 3, "Edited By Hand");
    const auto seen = Filter(QStringLiteral("Matching"), QStringLiteral("edited by hand"));
    EXPECT_EQ(seen.rows, (Table{{"http://c.example/", "Edited By Hand", "-"}}));
}

TEST_F(WindowCommandsTest, FilterRefusalsShowTheirMessage) {
    // Pressed before the table is filled, which gives the first of the four messages. Later the
    // start empties the table again, yet the message is about the run, so the run is checked
    // before the missing rows.
    Click("TBXButton1");
    FillResults();
    StartARun();
    // One answer for each of export and import: a file dialog would use one up, so two left over
    // show that none was opened.
    script.pathAnswers.assign(2, std::string("unused.csv"));
    Click("TBXButton1");
    Click("TBXButton3");
    Click("TBXButton4");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No results to filter.",
                                                    "The analyzing is in progress. It must be finished first.",
                                                    "The analyzing is in progress. It must be finished first.",
                                                    "The analyzing is in progress. It must be finished first."}));
    EXPECT_EQ(script.pathAnswers.size(), 2u); // no file dialog was shown
}

TEST_F(WindowCommandsTest, ExportThenImportRebuildsTheOccurrenceTable) {
    FillResults();
    // Row 4 now has the same text as row 2, to give a count of 2 after the import. Row 1 gets tags
    // and a comma to try out the export.
    Results().SetCell(2, 4, "cheap flights to rome");
    Results().SetCell(2, 1, "<b>Cheap</b>, Flights");
    const auto path = TempFile("export.csv");
    // A file left from before would bring up the overwrite question, for which no answer is
    // queued.
    std::filesystem::remove(path);
    script.pathAnswers.push_back(path.string());
    Click("TBXButton3");
    ASSERT_TRUE(std::filesystem::exists(path));
    // Binary mode keeps the CRLF line ends as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The tags are dropped, the comma makes the cell quoted, and an empty cell is written as a
    // pair of quotes.
    EXPECT_EQ(bytes.str(), "URL,Status,Link Text,PageRank\r\n"
                           "http://a.example/,OK,\"Cheap, Flights\",3\r\n"
                           "http://b.example/,OK,cheap flights to rome,-\r\n"
                           "http://c.example/,Duplicate,\"\",-\r\n"
                           "http://d.example/,OK,cheap flights to rome,5\r\n");

    // Emptied first, so the rows found afterwards can only come from the file.
    Results().Reset();
    script.pathAnswers.push_back(path.string());
    Click("TBXButton4");
    // Four links and the title row. The import also counts the texts: two rows share "cheap
    // flights to rome", and the empty text of c is left out.
    EXPECT_EQ(Results().RowCount(), 5);
    EXPECT_EQ(Rows(Occurrences()), (Table{{"cheap flights to rome", "2"}, {"Cheap, Flights", "1"}}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowCommandsTest, ExportOntoAnExistingFileNeedsYes) {
    FillResults();
    const auto path = TempFile("existing.csv");
    // The temporary stream closes at the end of the statement, so the 7 bytes are on disk before
    // the export looks for the file.
    std::ofstream(path) << "keep me";
    script.pathAnswers.push_back(path.string());
    script.confirmAnswers.push_back(false);
    Click("TBXButton3");
    EXPECT_EQ(Messages(), std::vector<std::string>{"The file you specified exists. Do you want to overwrite it?"});
    EXPECT_EQ(std::filesystem::file_size(path), 7u);

    // The same path again, this time with yes: the file must grow beyond the 7 bytes that the
    // refusal left alone.
    script.pathAnswers.push_back(path.string());
    script.confirmAnswers.push_back(true);
    Click("TBXButton3");
    EXPECT_GT(std::filesystem::file_size(path), 7u);
}

TEST_F(WindowCommandsTest, FailedImportIsSilent) {
    FillResults();
    // The directory in this path is not created, so the file cannot be opened. The four links and
    // the title row must survive the failed import.
    script.pathAnswers.push_back(TempFile("missing-dir/none.csv").string());
    Click("TBXButton4");
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Results().RowCount(), 5);
}

TEST_F(WindowCommandsTest, FilteredResultsExport) {
    FillResults();
    const auto path = TempFile("filtered.csv");
    std::filesystem::remove(path);
    auto* combo = Child<QComboBox>("cb1");
    combo->setCurrentText(QStringLiteral("Containing"));
    Child<QLineEdit>("ed1")->setText(QStringLiteral("nothing like this"));
    script.pathAnswers.push_back(path.string());
    // Queued before the click for the same reason as in Filter. Export has to be pressed before
    // the button that closes the window.
    QTimer::singleShot(0, filtered, [&] {
        filtered->findChild<QPushButton*>("TBXButton3")->click();
        filtered->findChild<QPushButton*>("TBXButton2")->click();
    });
    Click("TBXButton1");
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // No row matches, so the blank row that stands for an empty result is exported too, as three
    // quoted empty cells.
    EXPECT_EQ(bytes.str(), "URL,Link Text,PageRank\r\n\"\",\"\",\"\"\r\n");
}

} // namespace

} // namespace veltrane
