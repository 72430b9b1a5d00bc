// The main window driven as a user would, against a real veltrane-standin: phrases in,
// Start, rows, PageRank, counts and averages out; Stop in either phase; the guards of a
// running analysis; export and import.

#include "ExpectedRun.h"
#include "StandinProcess.h"
#include "WidgetLookup.h"

#include "core/ServiceHosts.h"
#include "gui/ChartsWindow.h"
#include "gui/Dialogs.h"
#include "store/DataServices.h"
#include "gui/HiddenBrowserWindow.h"
#include "store/KeyStore.h"
#include "standin/ApiRoutes.h"
#include "gui/Messages.h"
#include "gui/ResultsGrid.h"
#include "keywords/Harvest.h"
#include "keywords/MainWindow.h"
#include "keywords/Metrics.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;
constexpr int kRunTimeoutMs = 120000;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class KeywordRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        standin_ = new StandinProcess(kSeed);
        browser_ = new HiddenBrowserWindow;
    }
    static void TearDownTestSuite() {
        delete browser_;
        browser_ = nullptr;
        delete standin_;
        standin_ = nullptr;
    }

    // The script goes in before the window exists and comes out after it is gone, so a dialog
    // raised at any point of the window's life is recorded or answered rather than waiting for a
    // user.
    void SetUp() override {
        Dialogs::InstallScript(&script_);
        OpenWindow(standin_->hostPort());
    }
    // A window whose searches go to searchHost; the link index and PageRank stay on the
    // stand-in's own address.
    void OpenWindow(const std::string& searchHost) {
        // A test may call this again to replace the window from SetUp. The old window dies at the
        // assignment, so the grid and bar pointers have to be looked up afresh, and progress_ is
        // cleared before connecting so that it holds the new window's values only.
        const std::string host = standin_->hostPort();
        window_ = std::make_unique<MainWindow>(*browser_, ServiceHosts{searchHost, host, host}, [](const std::string&) {});
        window_->show();
        grid_ = Child<ResultsGrid>("gRes");
        progressBar_ = Child<QProgressBar>("barProgress");
        progress_.clear();
        QObject::connect(progressBar_, &QProgressBar::valueChanged, [this](int v) { progress_.push_back(v); });
    }
    void TearDown() override {
        // window_ is null here when a test has already destroyed it. Waiting for the run to end,
        // not just pressing Stop, keeps the teardown from cutting a worker off in the middle of a
        // row.
        if (window_ && window_->AnalysisRunning()) {
            Stop();
            EXPECT_TRUE(QTest::qWaitFor([this] { return !window_->AnalysisRunning(); }, kRunTimeoutMs));
        }
        window_.reset();
        Dialogs::InstallScript(nullptr);
    }

    template <typename W> W* Child(const char* objectName) const { return NamedChild<W>(*window_, objectName); }
    void Click(const char* buttonName) { QTest::mouseClick(Child<QPushButton>(buttonName), Qt::LeftButton); }
    // Stop, pressed from inside a handler as well: click() emits at once.
    void Stop() { Child<QPushButton>("bStop")->click(); }
    QPlainTextEdit* Phrases() const { return Child<QPlainTextEdit>("Memo1"); }

    // A failed assertion in here returns from this helper only; the calling test goes on, and
    // WaitForEnd then returns at once because nothing is running.
    void Start(const std::string& memo) {
        Phrases()->setPlainText(QString::fromStdString(memo));
        Click("bStart");
        ASSERT_TRUE(window_->AnalysisRunning());
    }
    // qWaitFor keeps processing events while it waits, so the progress handlers and timers that
    // tests connect fire inside this call. It gives false if the run outlasts the timeout.
    bool WaitForEnd() {
        return QTest::qWaitFor([this] { return !window_->AnalysisRunning(); }, kRunTimeoutMs);
    }
    // Row 0 of the result is the title row, so expected tables have to begin with kTitles.
    std::vector<Row> GridRows() const {
        std::vector<Row> rows;
        for (int r = 0; r < grid_->RowCount(); ++r)
            rows.push_back(grid_->Table().Row(r));
        return rows;
    }
    ExpectedPhrase Expect(const std::string& phrase, const std::string& searchHost = {}) const {
        return ExpectPhrase(kSeed, phrase, searchHost.empty() ? standin_->hostPort() : searchHost);
    }
    std::vector<Dialogs::Script::Shown::Kind> ShownKinds() const {
        std::vector<Dialogs::Script::Shown::Kind> kinds;
        for (const auto& s : script_.shown)
            kinds.push_back(s.kind);
        return kinds;
    }

    static inline StandinProcess* standin_ = nullptr;
    static inline HiddenBrowserWindow* browser_ = nullptr;
    // Holds the answers queued for path and confirmation dialogs and the list of what was shown.
    // shown keeps growing within a test, so it is cleared before a step that counts messages.
    Dialogs::Script script_;
    std::unique_ptr<MainWindow> window_;
    ResultsGrid* grid_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    // Every value the bar has signalled, in order. QProgressBar signals only when its value
    // changes, so equal neighbours never appear.
    std::vector<int> progress_;
};

const Row kTitles = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};

// Each search source with each authority source gives the table the stand-in's content
// says; a refused key leaves its cells empty, says so once, and the key shows nowhere.
TEST_F(KeywordRun, TodaysServicesFillTheSameTable) {
    using Search = ExpectedSources::Search;
    const std::string demoKey(standin::kStandinDemoKey);
    const std::string wrongKey = "wrong-key-31337";
    struct Case {
        SearchSource search;
        AuthoritySource authority;
        std::string authorityKey;
        ExpectedSources expected;
        std::string message;
    } cases[] = {
        {SearchSource::Page, AuthoritySource::OpenPageRank, demoKey, {Search::Page, true, false}, ""},
        {SearchSource::SerpApi, AuthoritySource::Toolbar, demoKey, {Search::SerpApi, false, false}, ""},
        {SearchSource::Serper, AuthoritySource::OpenPageRank, demoKey, {Search::Serper, true, false}, ""},
        {SearchSource::SerpApi, AuthoritySource::OpenPageRank, wrongKey, {Search::SerpApi, true, true},
         "Open PageRank: the key was refused (HTTP 401)"},
    };
    const std::string base = "http://" + standin_->hostPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.search) * 10 + static_cast<int>(c.authority));
        KeyStore keys(false);
        keys.Store(KeyedService::OpenPageRank, c.authorityKey);
        keys.Store(KeyedService::SerpApi, demoKey);
        keys.Store(KeyedService::Serper, demoKey);
        // services points at keys, and both last for one pass of the loop. The window outlives
        // them, which is why it is given null again at the end of the pass.
        DataServices services{{c.authority, c.search, base, base, base}, &keys, nullptr};
        window_->SetDataServices(&services);
        script_.shown.clear();
        Start("garden tools\n");
        ASSERT_TRUE(WaitForEnd());

        // A run fills the grid from row 2, below the titles and one blank row. Each pass expects
        // exactly this one phrase, so rows left over from the previous pass would show up as a
        // wrong size.
        std::vector<Row> rows = {kTitles, Row(6)};
        const auto expected = ExpectPhrase(kSeed, "garden tools", standin_->hostPort(), c.expected);
        rows.insert(rows.end(), expected.rows.begin(), expected.rows.end());
        const std::vector<Row> grid = GridRows();
        // The sizes must agree before the loop, which indexes both tables with the same r.
        ASSERT_EQ(grid.size(), rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(grid[r], rows[r]) << "row " << r;
        if (c.message.empty()) {
            EXPECT_TRUE(script_.shown.empty());
        } else {
            // Exactly one message, although every result row of the phrase goes without its
            // PageRank.
            ASSERT_EQ(script_.shown.size(), 1u);
            EXPECT_EQ(script_.shown[0].text, c.message);
        }

        // The key in no cell, message or exported byte.
        const auto path = std::filesystem::temp_directory_path() / "veltrane-services-e2e.csv";
        // With the file gone beforehand the export has nothing to overwrite and asks no question,
        // so only a path answer is queued.
        std::filesystem::remove(path);
        script_.pathAnswers.push_back(path.string());
        Click("TBXButton3");
        const std::string exported = ReadFile(path.string());
        // An empty export would pass the key search below without proving anything.
        EXPECT_FALSE(exported.empty());
        std::filesystem::remove(path);
        // Both keys are looked for in every case, since the demo key is also stored for the search
        // services when the PageRank key is the wrong one.
        for (const std::string& key : {demoKey, wrongKey}) {
            EXPECT_EQ(exported.find(key), std::string::npos);
            for (const auto& shown : script_.shown)
                EXPECT_EQ(shown.text.find(key), std::string::npos);
            for (const Row& row : grid)
                for (const std::string& cell : row)
                    EXPECT_EQ(cell.find(key), std::string::npos);
        }
        window_->SetDataServices(nullptr);
    }
}

// On the odd-counts sites, so the averages meet counts with letters, blanks and values
// beyond 2147483647, and pages without a count.
TEST_F(KeywordRun, ThreePhrasesFillTheGridAndSurviveExportAndImport) {
    const std::vector<std::string> phrases = {"espresso beans", "mountain bikes", "garden tools"};
    const std::string searchHost = OddCountsHostPort(standin_->hostPort());
    // Checks the premise of the test: if the seed's content stopped holding one of the three odd
    // kinds, the averages would still match but would no longer cover it.
    ASSERT_EQ(OddCountsMet(kSeed, phrases, searchHost), (std::set<std::string>{"blank", "huge", "letters"}));
    OpenWindow(searchHost);
    Click("bCharts"); // open through the run: the end of the run redraws it
    Start("espresso beans\nmountain bikes\ngarden tools\n");
    EXPECT_TRUE(Phrases()->isReadOnly());

    // While it runs: closing, a second Start and the export are refused with the message.
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());
    Click("bStart");
    Click("TBXButton3");
    ASSERT_EQ(script_.shown.size(), 3u);
    for (const auto& shown : script_.shown) {
        EXPECT_EQ(shown.kind, Dialogs::Script::Shown::Information);
        EXPECT_EQ(shown.text, kAnalysisRunningMessage);
    }

    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(Phrases()->isReadOnly());

    std::vector<ExpectedPhrase> expected;
    std::vector<Row> rows = {kTitles, Row(6)};
    for (const auto& p : phrases) {
        expected.push_back(Expect(p, searchHost));
        rows.insert(rows.end(), expected.back().rows.begin(), expected.back().rows.end());
    }
    const std::vector<Row> grid = GridRows();
    ASSERT_EQ(grid.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(grid[r], rows[r]) << "row " << r;

    // The charts show each phrase's averages row.
    const Chart* chart = Child<ChartsWindow>("ChartsWindow")->ShownChart("phraseAverages");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->categories, phrases);
    for (std::size_t p = 0; p < expected.size() && p < chart->categories.size(); ++p) {
        // Dereferencing without a check for end is fine because ExpectPhrase puts one averages row
        // into every phrase, even when no count was usable.
        const Row& averages = *std::find_if(expected[p].rows.begin(), expected[p].rows.end(),
                                            [](const Row& row) { return row[2] == "<b>Averages:</b>"; });
        // Sets 0, 1 and 2 stand for grid columns 3, 4 and 5: backlinks, site links and PageRank.
        for (int set = 0; set < 3; ++set) {
            const std::string cell = StripTags(averages[static_cast<std::size_t>(3 + set)]);
            const auto value = static_cast<std::int64_t>(chart->sets[static_cast<std::size_t>(set)].values[p]);
            // The two count columns are grouped with commas and PageRank is plain. A PageRank
            // value of 0 in the chart matches either a cell reading "0" or an empty one, since a
            // chart has no way to leave a value out.
            EXPECT_EQ(cell, set < 2 ? FormatGrouped(value) : (cell.empty() && value == 0 ? "" : std::to_string(value)))
                << phrases[p] << " set " << set;
        }
    }

    // Three phrases put phase one at 5, 10 and 15, below the 20 from which phase two counts on.
    // MetricsPositions gets 2 as its first row because of the titles and the blank row, and the
    // closing 0 is the bar being reset at the end.
    std::vector<int> positions = {5, 10, 15};
    for (int p : MetricsPositions(expected, 2))
        positions.push_back(p);
    positions.push_back(0);
    EXPECT_EQ(progress_, positions);

    // Export writes the file without markup; importing it puts the bold back.
    const std::string path = testing::TempDir() + "keywords-roundtrip.csv";
    std::filesystem::remove(path);
    // Drops the three refusal messages from above, so that the later checks see only what export
    // and import show.
    script_.shown.clear();
    script_.pathAnswers.push_back(path);
    Click("TBXButton3");
    const std::string file = ReadFile(path);
    // Finding the text at position 0 with rfind means the file starts with it. The empty first
    // title is written as a quoted pair while plain titles stay unquoted, and lines end in CR LF.
    EXPECT_EQ(file.rfind("\"\",Page Title,URL,Backlinks,Site Links,PageRank\r\n", 0), 0u);
    EXPECT_EQ(file.find("<b>"), std::string::npos);
    EXPECT_NE(file.find("\r\n\"\",\"\",Averages:,"), std::string::npos);

    // The grid is emptied first, so the comparison can succeed only with rows that came from the
    // file.
    grid_->Reset();
    script_.pathAnswers.push_back(path);
    Click("TBXButton4");
    EXPECT_EQ(GridRows(), grid);
    EXPECT_TRUE(script_.shown.empty());

    // Onto an existing file, Cancel leaves it as it was.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "keep me";
    script_.pathAnswers.push_back(path);
    script_.confirmAnswers.push_back(false);
    Click("TBXButton3");
    EXPECT_EQ(ReadFile(path), "keep me");
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Confirmation);
    EXPECT_EQ(script_.shown[0].text, kOverwriteQuestion);

    // And Yes replaces it.
    script_.pathAnswers.push_back(path);
    script_.confirmAnswers.push_back(true);
    Click("TBXButton3");
    // The grid now holds imported rows, so equal bytes also show that a table survives export,
    // import and export again unchanged.
    EXPECT_EQ(ReadFile(path), file);

    // After the run the window closes.
    EXPECT_TRUE(window_->close());
}

TEST_F(KeywordRun, StopInPhaseOneEndsAfterTheCurrentPhrase) {
    // Pressed during the pause after the first phrase: the second phrase is the current one.
    QObject::connect(progressBar_, &QProgressBar::valueChanged, window_.get(), [this](int v) {
        // With three phrases, 5 is the position of the first one. The connection has the window as
        // its context and ends with it.
        if (v == 5) QTimer::singleShot(200, window_.get(), [this] { Stop(); });
    });
    Start("espresso beans\nmountain bikes\ngarden tools");
    ASSERT_TRUE(WaitForEnd());

    std::vector<Row> rows = {kTitles, Row(6)};
    for (const char* p : {"espresso beans", "mountain bikes"}) {
        const auto harvested = WithoutMetrics(Expect(p));
        rows.insert(rows.end(), harvested.begin(), harvested.end());
    }
    EXPECT_EQ(GridRows(), rows);
    // The second phrase is completed and reports 10. The third never starts, so there is no 15,
    // and no phase-two position comes before the reset to 0.
    EXPECT_EQ(progress_, (std::vector<int>{5, 10, 0}));
}

TEST_F(KeywordRun, StopInPhaseTwoEndsAfterTheCurrentRow) {
    QObject::connect(progressBar_, &QProgressBar::valueChanged, window_.get(), [this](int v) {
        // A single phrase puts phase one at 10, so the first value above 20 belongs to the first
        // row whose counts are looked up.
        if (v > 20) Stop(); // while the worker waits on this very step
    });
    // Kept rows of an earlier run stay as they are.
    Child<QCheckBox>("CheckBox1")->setChecked(true);
    grid_->SetCell(1, 1, "kept");
    Start("garden tools");
    ASSERT_TRUE(WaitForEnd());

    const ExpectedPhrase full = Expect("garden tools");
    std::vector<Row> rows = WithoutMetrics(full);
    // rows and httpResult run in parallel, so the index of the first true is also that row's
    // index. If there were none, the index would equal the size, which the next assertion rules
    // out.
    const auto firstHttp = std::find(full.httpResult.begin(), full.httpResult.end(), true) - full.httpResult.begin();
    ASSERT_LT(static_cast<std::size_t>(firstHttp), rows.size());
    // Only the row in progress when Stop came has its counts; the others and the averages stay as
    // phase one left them. This must come before the two leading rows are inserted, since they
    // would shift the index.
    rows[firstHttp] = full.rows[firstHttp];
    rows.insert(rows.begin(), {kTitles, {"", "kept", "", "", "", ""}});
    EXPECT_EQ(GridRows(), rows);
    ASSERT_EQ(progress_.size(), 3u);
    EXPECT_EQ(progress_[0], 10);
    EXPECT_GT(progress_[1], 20);
    EXPECT_EQ(progress_[2], 0);
}

TEST_F(KeywordRun, WindowTornDownDuringARunAbandonsItPromptly) {
    Start("espresso beans\nmountain bikes\ngarden tools");
    // More than four rows means that the titles, the blank row, the phrase's header and at least
    // two further rows are in, so the harvest is under way.
    ASSERT_TRUE(QTest::qWaitFor([this] { return grid_->RowCount() > 4; }, kRunTimeoutMs));
    const auto begin = std::chrono::steady_clock::now();
    window_.reset(); // the worker is mid-harvest, possibly inside a hand-off
    // The limit is far below the time allowed for a whole run, so a destructor that waited for all
    // three phrases would be noticed if they took longer than this.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

} // namespace

} // namespace veltrane
