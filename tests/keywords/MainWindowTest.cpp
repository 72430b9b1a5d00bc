// The main window's own rules, without a real page: the Start guard, the deep link
// hand-over, autofit, a failing import, the search page request reaching the given browser,
// the guide document in the private temp folder, and the charts of an import.

#include "core/PageRequest.h"
#include "core/ServiceHosts.h"
#include "gui/ChartsWindow.h"
#include "gui/Dialogs.h"
#include "gui/ResultsGrid.h"
#include "gui/ResultsGridModel.h"
#include "gui/Shell.h"
#include "keywords/Harvest.h"
#include "keywords/MainWindow.h"
#include "keywords/TempFolder.h"

#include "FakePageBrowser.h"
#include "WidgetLookup.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFile>
#include <QLogValueAxis>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace veltrane {

namespace fs = std::filesystem;

namespace {

// Three different hosts, so a request sent to the wrong one would not match.
const ServiceHosts kHosts{"search.localhost:81", "links.localhost:82", "rank.localhost:83"};

class MainWindowTest : public testing::Test {
protected:
    // The dialog script goes in before the window exists, so no real dialog can open and block a
    // test. The grid belongs to the window and is only borrowed here.
    void SetUp() override {
        Dialogs::InstallScript(&script_);
        window_ = std::make_unique<MainWindow>(browser_, kHosts,
                                               [this](const std::string& url) { deepLinkUrls_.push_back(url); });
        grid_ = Child<ResultsGrid>("gRes");
    }
    // The window goes first, while its dialogs still reach the script. A run that is still active
    // ends with it.
    void TearDown() override {
        window_.reset();
        Dialogs::InstallScript(nullptr);
    }
    template <typename W> W* Child(const char* objectName) const { return NamedChild<W>(*window_, objectName); }
    void Click(const char* buttonName) { QTest::mouseClick(Child<QPushButton>(buttonName), Qt::LeftButton); }
    // Rows go below those already there. A fresh grid has its heading row 0 and one blank row, so
    // the first row added is row 2.
    void AddRow(const std::vector<std::string>& cells) {
        grid_->AppendRow();
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            grid_->SetCell(c, grid_->RowCount() - 1, cells[c]);
    }
    // Table rows count the heading as row 0 and the model does not, hence the minus one. Earlier
    // selections are replaced.
    void SelectRow(int tableRow) {
        grid_->selectionModel()->select(grid_->model()->index(tableRow - 1, 2), QItemSelectionModel::ClearAndSelect);
    }

    // Declared before the window, which refers to these members, so they are also destroyed after
    // it.
    FakePageBrowser browser_;
    Dialogs::Script script_;
    std::vector<std::string> deepLinkUrls_;
    std::unique_ptr<MainWindow> window_;
    ResultsGrid* grid_ = nullptr;
};

TEST_F(MainWindowTest, StartWithoutPhrasesAsksForThem) {
    auto* phrases = Child<QPlainTextEdit>("Memo1");
    // Lines made only of blanks and tabs count as no phrase, although the text itself is not
    // empty.
    phrases->setPlainText(" \n\t\n  \n");
    Click("bStart");
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Information);
    EXPECT_EQ(script_.shown[0].text, kNoPhrasesMessage);
    EXPECT_FALSE(window_->AnalysisRunning());
    // The editor must stay writable, since no run was started.
    EXPECT_FALSE(phrases->isReadOnly());

    Click("bStop"); // Stop before any Start does nothing
    EXPECT_FALSE(window_->AnalysisRunning());
    EXPECT_TRUE(window_->close());
}

TEST_F(MainWindowTest, DeepLinkAnalysisGetsTheSelectedWebAddress) {
    AddRow({"", "<b>p</b>", "<b>3 results</b>"});
    AddRow({"1", "T", "HTTPS://Secure.localhost/a"});
    AddRow({"2", "T", "http://plain.localhost/"});
    AddRow({"3", "T", "ftp://files.localhost/"});
    AddRow({"", "", "<b>Averages:</b>", "<b>5</b>"});

    Click("TBXButton1"); // nothing selected
    // Table rows 3 to 6 are the three results and the averages. The phrase's header is row 2.
    for (int row : {3, 4, 5, 6}) {
        SelectRow(row);
        Click("TBXButton1");
    }
    // Each of the five clicks hands something over. With nothing selected, an ftp address or the
    // averages row, that is an empty string. The scheme is matched in any letter case and the URL
    // passes unchanged.
    EXPECT_EQ(deepLinkUrls_,
              (std::vector<std::string>{"", "HTTPS://Secure.localhost/a", "http://plain.localhost/", "", ""}));
    EXPECT_TRUE(script_.shown.empty());
}

TEST_F(MainWindowTest, AutofitFitsTheColumnsIntoTheGrid) {
    auto* autofit = Child<QCheckBox>("CheckBox2");
    ASSERT_TRUE(autofit->isChecked());
    // 400 letters make the URL far wider than the grid, so fitting must shrink that column rather
    // than simply follow the text.
    const std::string longUrl = "http://a.localhost/" + std::string(400, 'x');
    AddRow({"1", "A fairly long page title for the title column", longUrl});
    const int before = grid_->ColWidth(2);
    autofit->setChecked(false); // the handler runs, but unchecked: no change
    EXPECT_EQ(grid_->ColWidth(2), before);

    autofit->setChecked(true); // the handler autofits
    int total = 0;
    for (int c = 0; c < grid_->ColCount(); ++c)
        total += grid_->ColWidth(c);
    // Autofit leaves 24 pixels of the grid's width free. The checks below allow the sum to fall
    // one pixel short, but never to exceed it.
    const int available = grid_->width() - 24;
    EXPECT_GT(grid_->ColWidth(1), 160); // the title column widened to its text
    EXPECT_LE(total, available);
    EXPECT_GE(total, available - 1);
}

TEST_F(MainWindowTest, FailingImportIsSilentAndLeavesTheResetGrid) {
    AddRow({"1", "old", "http://old.localhost/"});
    script_.pathAnswers.push_back("/nonexistent/folder/results.csv");
    Click("TBXButton4");
    EXPECT_TRUE(script_.shown.empty());
    // The old row is gone even though nothing could be read: the grid is reset before the file is
    // opened, which leaves the headings and one blank row.
    EXPECT_EQ(grid_->RowCount(), 2);
    EXPECT_EQ(grid_->Cell(1, 1), "");
    EXPECT_EQ(grid_->Cell(1, 0), "Page Title");
}

TEST_F(MainWindowTest, ChartsShowThePhraseAveragesOfAnImport) {
    Click("bCharts");
    auto* charts = NamedChild<ChartsWindow>(*window_, "ChartsWindow");
    ASSERT_TRUE(charts->isVisible());
    ASSERT_NE(charts->ShownChart("phraseAverages"), nullptr);
    EXPECT_TRUE(charts->ShownChart("phraseAverages")->categories.empty());

    // As the export writes it: no bold marks, counts with thousands separators in quotes.
    const fs::path file = fs::temp_directory_path() / ("veltrane-charts-" + std::to_string(::getpid()) + ".csv");
    std::ofstream(file, std::ios::binary) << "\"\",Page Title,URL,Backlinks,Site Links,PageRank\r\n"
                                             "\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
                                             "\"\",espresso beans,\"About 1,230 results\",\"\",\"\",\"\"\r\n"
                                             "1,Beans,http://a.localhost/,\"12,400\",310,4\r\n"
                                             "\"\",\"\",Averages:,\"12,400\",310,4\r\n"
                                             "\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
                                             "\"\",garden tools,About 88 results,\"\",\"\",\"\"\r\n"
                                             "\"\",\"\",Averages:,900,45,2\r\n";
    script_.pathAnswers.push_back(file.string());
    Click("TBXButton4");
    fs::remove(file);
    const Chart* chart = charts->ShownChart("phraseAverages");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->categories, (std::vector<std::string>{"espresso beans", "garden tools"}));
    EXPECT_EQ(grid_->Cell(3, 4), "<b>12,400</b>");
    ASSERT_EQ(chart->sets.size(), 3u);
    EXPECT_EQ(chart->sets[0].values, (std::vector<double>{12400, 900}));
    EXPECT_EQ(chart->sets[1].values, (std::vector<double>{310, 45}));
    EXPECT_EQ(chart->sets[2].values, (std::vector<double>{4, 2}));

    // Drawn as grouped bars: the link counts against the left axis, PageRank against its
    // own on the right, each set in its own slot of the group.
    QChart* drawn = charts->ChartView("phraseAverages")->chart();
    const auto series = drawn->series();
    ASSERT_EQ(series.size(), 2);
    const auto left = static_cast<QBarSeries*>(series[0])->barSets();
    const auto right = static_cast<QBarSeries*>(series[1])->barSets();
    ASSERT_EQ(left.size(), 3);
    ASSERT_EQ(right.size(), 3);
    EXPECT_EQ(left[0]->at(0), 12400);
    // The link counts' axis is logarithmic: the other axis's set stands at its floor, no bar.
    const auto* links = qobject_cast<const QLogValueAxis*>(drawn->axes(Qt::Vertical, series[0]).value(0));
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(left[2]->at(0), links->min());
    EXPECT_EQ(right[2]->at(1), 2);
    EXPECT_EQ(right[0]->at(1), 0);
    EXPECT_EQ(drawn->axes(Qt::Vertical, series[1]).value(0)->alignment(), Qt::AlignRight);

    // A hand edit through the cell editor: the chart follows the table at once, by the same
    // reading rules (an averages cell that is no number counts as no average).
    QAbstractItemModel* model = grid_->model();
    ASSERT_TRUE(model->setData(model->index(3, 3), QStringLiteral("<b>2,500</b>"), Qt::EditRole)); // row 4
    ASSERT_TRUE(model->setData(model->index(6, 5), QStringLiteral("many"), Qt::EditRole));         // row 7
    chart = charts->ShownChart("phraseAverages");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->sets[0].values, (std::vector<double>{2500, 900}));
    EXPECT_EQ(chart->sets[2].values, (std::vector<double>{4, 0}));
    EXPECT_EQ(grid_->Cell(5, 7), "many");
}

TEST_F(MainWindowTest, OnlyThePhrasesHeaderAndAveragesRenderBold) {
    // A search service's title holds a page's "<b>" as text, the same bytes as the bold the
    // window writes around the phrase and the averages.
    SearchAnswer answer;
    answer.total = 1230;
    answer.results = {{1, "<b>x</b> tools", "http://a.localhost/"}};
    ASSERT_TRUE(HarvestSearchAnswer(
        answer, "seo tools", [](std::string_view) { return AuthorityFigureOf("4"); },
        [&](const GridRow& row) { AddRow(row); }));
    const auto rowWith = [&](int col, const std::string& text) {
        for (int row = 1; row < grid_->RowCount(); ++row)
            if (grid_->Cell(col, row) == text) return row;
        return -1;
    };
    const auto kind = [&](int col, int row) {
        return grid_->model()->index(row - 1, col).data(ResultsGridModel::CellKindRole).toInt();
    };
    const int result = rowWith(1, "<b>x</b> tools");
    const int header = rowWith(1, "<b>seo tools</b>");
    const int averages = rowWith(2, "<b>Averages:</b>");
    ASSERT_GT(result, 0);
    ASSERT_GT(header, 0);
    ASSERT_GT(averages, 0);
    EXPECT_EQ(kind(1, result), ResultsGridModel::PlainCell);
    EXPECT_EQ(kind(1, header), ResultsGridModel::HtmlCell);
    EXPECT_EQ(kind(2, header), ResultsGridModel::HtmlCell);
    EXPECT_EQ(kind(2, averages), ResultsGridModel::HtmlCell);
}

TEST_F(MainWindowTest, ExportErrorIsShownInTheErrorBox) {
    script_.pathAnswers.push_back("/nonexistent/folder/results.csv");
    Click("TBXButton3");
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Error);
    // The wording may vary, but the message has to name the path that failed.
    EXPECT_NE(script_.shown[0].text.find("/nonexistent/folder/results.csv"), std::string::npos);
}

// The worker's search page request reaches the browser the window was given, on the given
// search host, with the keyword analysis's navigation wait; tearing the window down then
// abandons the run, which is still polling for the page.
TEST_F(MainWindowTest, TimerLoadsTheSearchPageThroughTheGivenBrowser) {
    Child<QPlainTextEdit>("Memo1")->setPlainText("green tea\n");
    Click("bStart");
    ASSERT_TRUE(window_->AnalysisRunning());
    // Waiting this way keeps the event loop running, without which the window's timer could not
    // fire. It returns as soon as a navigation is recorded and gives up after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !browser_.navigations.empty(); }, 10000));
    ASSERT_EQ(browser_.navigations.size(), 1u);
    EXPECT_EQ(browser_.navigations[0].url, SearchUrl(kHosts.search, "green tea"));
    EXPECT_EQ(browser_.navigations[0].waitMs, kKeywordPageTimings.navigationWaitMs);
    EXPECT_TRUE(window_->AnalysisRunning());
    EXPECT_TRUE(script_.shown.empty());
}

// The temp folder is redirected to a fresh directory for each test.
class GuideDocument : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folders.
        // Leftovers under the same name are removed first.
        root_ = fs::path(testing::TempDir()) / ("guide-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        oldTmp_ = qgetenv("TMPDIR");
        // Set after the window was built, so the tests pass only if the folder is worked out when
        // the button is pressed.
        qputenv("TMPDIR", QByteArray::fromStdString(root_.string()));
        folder_ = root_ / ("veltrane-" + std::to_string(::getuid()));
        // Records what would be opened, so no viewer starts.
        Shell::SetHandler([this](const std::string& target) { opened_.push_back(target); });
    }
    void TearDown() override {
        Shell::SetHandler({});
        qputenv("TMPDIR", oldTmp_);
        fs::remove_all(root_);
        MainWindowTest::TearDown();
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::string Resource() {
        QFile file(kGuideResource);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    static unsigned Mode(const fs::path& path) {
        // lstat describes a symlink itself rather than its target, so a link in place of the
        // folder would not pass for one.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        // The mask keeps the setuid, setgid and sticky bits as well, so a comparison with 0700
        // fails if any of them is set.
        return st.st_mode & 07777;
    }

    fs::path root_, folder_;
    QByteArray oldTmp_;
    std::vector<std::string> opened_;
};

TEST_F(GuideDocument, IsWrittenUnchangedAndOpened) {
    const std::string pdf = Resource();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_GT(pdf.size(), 2000u);

    Click("TBXButton5");
    EXPECT_TRUE(script_.shown.empty());
    EXPECT_EQ(Mode(folder_), 0700u);
    EXPECT_EQ(Read(folder_ / "Veltrane-Guide.pdf"), pdf);
    EXPECT_EQ(opened_, std::vector<std::string>{"file://" + (folder_ / "Veltrane-Guide.pdf").string()});
    EXPECT_EQ(TempFolderPath(), folder_.string() + "/");

    // A second press replaces the file and leaves no temporary files behind.
    Click("TBXButton5");
    // Counts the folder's entries: just the guide itself may remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(GuideDocument, ReplacesASymlinkInsteadOfWritingThroughIt) {
    fs::create_directory(folder_);
    // Widens the folder to 0755, so the mode check at the end has something to narrow.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path victim = root_ / "victim.txt";
    std::ofstream(victim) << "precious";
    // The link occupies the guide's own file name. Opening that name for writing would overwrite
    // the victim, whereas moving a finished file onto it replaces just the link.
    fs::create_symlink(victim, folder_ / "Veltrane-Guide.pdf");

    Click("TBXButton5");
    EXPECT_TRUE(script_.shown.empty());
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(folder_ / "Veltrane-Guide.pdf"));
    EXPECT_EQ(Read(folder_ / "Veltrane-Guide.pdf"), Resource());
    EXPECT_EQ(Mode(folder_), 0700u); // the wider mode was narrowed
}

TEST_F(GuideDocument, RefusesAFolderThatIsNotPlainlyTheUsersOwn) {
    // A symlink where the folder should be.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, folder_);
    Click("TBXButton5");
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Error);
    EXPECT_NE(script_.shown[0].text.find(folder_.string()), std::string::npos);
    // Nothing may be written through the link, and the guide must not be opened either.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(opened_.empty());

    // A folder that belongs to someone else (only root can make one to test with).
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    // Removes the link and leaves its target alone, making room for a real folder under the same
    // name.
    fs::remove(folder_);
    fs::create_directory(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), 4242, 4242), 0);
    // Drops the first error, so the count below covers the second press alone.
    script_.shown.clear();
    Click("TBXButton5");
    ASSERT_EQ(script_.shown.size(), 1u);
    // Root could write into this folder regardless, so the refusal has to come from comparing
    // owners and not from a failed write.
    EXPECT_NE(script_.shown[0].text.find("another user"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace

} // namespace veltrane
