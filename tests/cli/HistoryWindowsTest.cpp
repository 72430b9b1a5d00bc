// The history from the windows: the deep link window and a veltrane command recording into
// one store at the same time, the History window's runs, changes, export and chart, a run
// opened back into the table, and the keyword window's runs with a position chart. On SQLite
// and on a throwaway PostgreSQL server.

#include "ChildProcess.h"
#include "FakePageBrowser.h"
#include "HistoryBackends.h"
#include "StandinProcess.h"
#include "WidgetLookup.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "core/UrlHelpers.h"
#include "deeplink/DeepLinkWindow.h"
#include "gui/Dialogs.h"
#include "gui/HistoryWindow.h"
#include "gui/ResultsGrid.h"
#include "keywords/MainWindow.h"
#include "net/Download.h"
#include "standin/ApiRoutes.h"
#include "standin/BacklinkContent.h"
#include "store/DataServices.h"
#include "store/KeyStore.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>

#include <fstream>

namespace veltrane {

namespace {

constexpr unsigned kSeed = 1;
const std::string kSite = "garden-tools-3.com";

// Starts at row 1 because row 0 holds the titles, so a table of 43 rows gives 42. The rows are
// copies and keep their text when the window's table changes later.
std::vector<std::vector<std::string>> TableRows(const StringTable& table) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r < table.RowCount(); ++r)
        rows.push_back(table.Row(r));
    return rows;
}

// Turns stored links into cells with the formatter the link checks use, so they compare directly
// with TableRows. Pass the run's own details flag, since it decides which cells a row has.
std::vector<std::vector<std::string>> StoredRows(const std::vector<CheckedLink>& links, bool details) {
    std::vector<std::vector<std::string>> rows;
    for (const CheckedLink& link : links)
        rows.push_back(LinkCheckCells(link, details));
    return rows;
}

// The rows the table widget shows, hidden ones left out.
std::vector<std::vector<std::string>> ShownRows(const QTableWidget& table) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        // The change filter is seen here as hidden rows, so counting rowCount() alone would
        // include changes the user cannot see.
        if (table.isRowHidden(r)) continue;
        std::vector<std::string> cells;
        // A cell without an item becomes an empty text, which keeps later cells in their columns
        // and avoids reading through a null pointer.
        for (int c = 0; c < table.columnCount(); ++c)
            cells.push_back(table.item(r, c) ? table.item(r, c)->text().toStdString() : std::string());
        rows.push_back(cells);
    }
    return rows;
}

// A picture of the window for a person to look at, when VELTRANE_SCREENSHOT_DIR names a folder.
void Grab(QWidget& window, const QString& name) {
    if (const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // The window has to be shown, and the event loop run for a moment, so that layout and
        // drawing are done before the picture is taken.
        window.show();
        QTest::qWait(200);
        window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
    }
}

// Returns the points of the first series with this name, or none if there is no such series;
// callers check the size before they index. The cast is unchecked, so a matching series must be a
// QLineSeries.
std::vector<QPointF> SeriesPoints(QChartView& view, const QString& name) {
    for (QAbstractSeries* series : view.chart()->series())
        if (series->name() == name) {
            const QList<QPointF> points = static_cast<QLineSeries*>(series)->points();
            return {points.begin(), points.end()};
        }
    return {};
}

class HistoryWindowsTest : public HistoryBackendTest {
protected:
    void SetUp() override {
        // The base goes first because folder_ and location_, used below, come from it.
        HistoryBackendTest::SetUp();
        // Only the SQLite location is a file path that can be moved under another home; on
        // PostgreSQL location_ stays as the base set it.
        if (!qEnvironmentVariableIsEmpty("VELTRANE_SCREENSHOT_DIR") && GetParam() == Backend::Sqlite) {
            // The pictures show the history where a user's is, under a home of their own.
            const auto home = folder_ / "home";
            std::filesystem::create_directories(home / ".local/share/veltrane");
            qputenv("HOME", QByteArray::fromStdString(home.string()));
            location_ = (home / ".local/share/veltrane/history.sqlite").string();
        }
        Dialogs::InstallScript(&script);
        // Has to follow the block above, which may replace location_.
        services.history = location_;
        hosts.pageRank = standin.hostPort();
    }
    void TearDown() override {
        Dialogs::InstallScript(nullptr);
        HistoryBackendTest::TearDown();
    }
    std::vector<std::string> Backlinks(const std::filesystem::path& list) const {
        return {"backlinks", list.string(), "--site", kSite, "--db", location_, "-q",
                "--pagerank-host", standin.hostPort(), "-o", (folder_ / "command.csv").string()};
    }
    void Change(const std::string& page, const std::string& to) const {
        const std::string answer =
            DownloadPage(standin.url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        // rfind with position 0 tests for a prefix: the answer must begin with "changed".
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

    StandinProcess standin{kSeed, {"--latency-ms", "20"}};
    Dialogs::Script script;
    DataServices services;
    ServiceHosts hosts;
    FakePageBrowser browser;
};

TEST_P(HistoryWindowsTest, AWindowAndACommandRecordAtOnceAndTheHistoryWindowShowsWhatChanged) {
    const auto rows = standin::SampleBacklinks(kSeed, kSite, standin.hostPort());
    const auto exportFile = folder_ / "ahrefs.csv";
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // the import or the command reads it.
    std::ofstream(exportFile, std::ios::binary) << standin::RenderSampleExport("ahrefs.csv", rows);

    DeepLinkWindow window(browser, hosts);
    window.SetDataServices(&services);
    NamedChild<QSpinBox>(window, "edNum")->setValue(100);
    script.pathAnswers.push_back(exportFile.string());
    NamedChild<QPushButton>(window, "bImportBacklinks")->click();
    // One title row and 42 links; the recorded runs are checked for 42 rows below.
    ASSERT_EQ(window.ResultsTable()->RowCount(), 43);
    script.shown.clear(); // the import's own message

    // The command checks the same list while the window does.
    ChildProcess command(VELTRANE_PROGRAM_PATH, Backlinks(exportFile), folder_, "command",
                         {"XDG_CONFIG_HOME=" + (folder_ / "config").string(), "VELTRANE_DB"});
    NamedChild<QPushButton>(window, "bCheckList")->click();
    // qWaitFor keeps the event loop turning, which the window's check needs. The command is a
    // separate process and goes on meanwhile, so it can be waited for afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.RunInProgress(); }, 90000));
    ASSERT_EQ(command.Wait(), 0) << command.Stderr();
    // Taken before any page changes; it is the expected content for both first runs and for the
    // run reopened at the end.
    const auto firstTable = TableRows(window.ResultsTable()->Table());

    std::vector<RunRecord> runs;
    {
        HistoryStore store(location_);
        runs = store.Runs();
        ASSERT_EQ(runs.size(), 2u);
        for (const RunRecord& run : runs) {
            EXPECT_EQ(run.kind, RunKind::Backlinks);
            EXPECT_EQ(run.state, RunState::Complete);
            EXPECT_EQ(run.target, kSite);
            EXPECT_EQ(run.rows, 42);
        }
        // Each run's rows are the window's table, in the list's order.
        for (const RunRecord& run : runs) {
            const auto stored = StoredRows(store.LinkRows(run.id), run.details);
            EXPECT_EQ(stored, firstTable) << "run " << run.id;
        }
    }
    // The streamed text is evaluated only if the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_EQ(script.shown.size(), 0u) << script.shown.front().text;

    // A page loses its link; the window checks the list again.
    std::string lostPage;
    // Only a page whose link was OK can turn up as lost, so the first such row is picked: cell 0
    // is the page, cell 1 its status.
    for (const auto& row : firstTable)
        if (row[1] == "OK") {
            lostPage = row[0];
            break;
        }
    ASSERT_FALSE(lostPage.empty());
    Change(lostPage, "nolink");
    NamedChild<QPushButton>(window, "bCheckList")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.RunInProgress(); }, 90000));
    // Runs come newest first and ids go up by one: with runs 2 and 1 in the list, the window's
    // second check is run 3.
    const long long newest = runs[0].id + 1;

    HistoryWindow::Setup setup;
    setup.kind = HistoryWindow::Kind::Links;
    setup.location = location_;
    // Holds the window by reference, so the window must outlive the history window. It does, being
    // declared first; the child is also destroyed before its parent and so is not deleted twice.
    setup.openRun = [&window](HistoryStore& store, const RunRecord& run) { window.ShowRecordedRun(store, run); };
    HistoryWindow history(setup, &window);
    ASSERT_EQ(history.RunsTable()->rowCount(), 3);
    EXPECT_EQ(history.RunsTable()->item(0, 0)->text().toStdString(), std::to_string(newest));
    // The last run before the page changed against the one after it, so the change reads from "OK"
    // to "Link Not Found".
    ASSERT_TRUE(history.SelectRuns({runs[0].id, newest}));
    NamedChild<QPushButton>(history, "bCompare")->click();
    // The cells are the kind of change, the page, the status before and the status after.
    const std::vector<std::vector<std::string>> lost = {{"lost", lostPage, "OK", "Link Not Found"}};
    const auto changes = ShownRows(*history.ChangesTable());
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), lost.front());
    // The filter shows one kind; the export writes what is shown, as the command writes it.
    NamedChild<QComboBox>(history, "cbChangeKind")->setCurrentText("lost");
    EXPECT_EQ(ShownRows(*history.ChangesTable()), lost);
    // Back to the unfiltered list: the export writes only what is shown, while the command below
    // writes the changes of every kind.
    NamedChild<QComboBox>(history, "cbChangeKind")->setCurrentIndex(0);
    Grab(history, "history-changes");
    const auto exported = folder_ / "changes.csv";
    script.pathAnswers.push_back(exported.string());
    NamedChild<QPushButton>(history, "bExportChanges")->click();
    ChildProcess changesCommand(VELTRANE_PROGRAM_PATH, {"history", "changes", std::to_string(runs[0].id),
                                 std::to_string(newest), "--db", location_, "-o", (folder_ / "cmd-changes.csv").string()},
                                folder_, "changes", {"VELTRANE_DB"});
    ASSERT_EQ(changesCommand.Wait(), 0) << changesCommand.Stderr();
    EXPECT_EQ(Slurp(exported), Slurp(folder_ / "cmd-changes.csv"));

    // The chart over time: the site's OK links per run, and one lost in the last.
    NamedChild<QComboBox>(history, "cbChartTarget")->setCurrentText(QString::fromStdString(kSite));
    NamedChild<QPushButton>(history, "bDrawChart")->click();
    const auto ok = SeriesPoints(*history.ChartView(), "OK links");
    const auto lostPoints = SeriesPoints(*history.ChartView(), "Lost links");
    ASSERT_EQ(ok.size(), 3u);
    ASSERT_EQ(lostPoints.size(), 3u);
    // Adds 1 for each OK row of the first table. If that gives 30, the chart must show 30 for the
    // first run and 29 for the third, with one lost link there.
    std::size_t okLinks = 0;
    for (const auto& row : firstTable)
        okLinks += row[1] == "OK";
    EXPECT_EQ(ok[0].y(), static_cast<double>(okLinks));
    EXPECT_EQ(ok[2].y(), static_cast<double>(okLinks - 1));
    EXPECT_EQ(lostPoints[2].y(), 1.0);
    // Not strictly less, because the first two runs were made at the same time and may share a
    // start time.
    EXPECT_LE(ok[0].x(), ok[1].x());
    Grab(history, "history-links-chart");

    // An earlier run opened back into the table.
    ASSERT_TRUE(history.SelectRuns({runs[0].id}));
    NamedChild<QPushButton>(history, "bOpenRun")->click();
    // The table showed the third run until now, with the lost link in it; equality proves that the
    // older rows replaced it.
    EXPECT_EQ(TableRows(window.ResultsTable()->Table()), firstTable);
    EXPECT_TRUE(script.shown.empty()) << script.shown.front().text;
}

TEST_P(HistoryWindowsTest, KeywordWindowRunsAreRecordedAndChartedByPosition) {
    const std::string demoKey(standin::kStandinDemoKey);
    const std::string base = "http://" + standin.hostPort();
    KeyStore keys(false);
    keys.Store(KeyedService::SerpApi, demoKey);
    services.sources = {AuthoritySource::Toolbar, SearchSource::SerpApi, base, base, base};
    services.keys = &keys;
    MainWindow window(browser, ServiceHosts{standin.hostPort(), standin.hostPort(), standin.hostPort()},
                      [](const std::string&) {});
    window.SetDataServices(&services);
    NamedChild<QPlainTextEdit>(window, "Memo1")->setPlainText("garden tools\nbest pizza\n");
    // The second click waits for the first analysis to end, which gives two separate runs of the
    // same phrases.
    for (int run = 0; run < 2; ++run) {
        NamedChild<QPushButton>(window, "bStart")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.AnalysisRunning(); }, 120000));
    }
    // A reference to the window's live table, read again after a run is reopened; the rows in
    // table below are a copy that stays as it is.
    const StringTable& grid = NamedChild<ResultsGrid>(window, "gRes")->Table();
    const auto table = TableRows(grid);
    // A result's domain, to chart.
    std::string domain;
    int position = 0;
    for (const auto& row : table)
        if (!row[0].empty() && row[2].starts_with("http")) {
            domain = SiteTarget(row[2]);
            position = std::stoi(row[0]);
            break;
        }
    ASSERT_FALSE(domain.empty());

    HistoryWindow::Setup setup;
    setup.kind = HistoryWindow::Kind::Keywords;
    setup.location = location_;
    setup.openRun = [&window](HistoryStore& store, const RunRecord& run) { window.ShowRecordedRun(store, run); };
    HistoryWindow history(setup, &window);
    ASSERT_EQ(history.RunsTable()->rowCount(), 2);
    EXPECT_EQ(history.RunsTable()->item(0, 6)->text(), "complete");
    EXPECT_EQ(history.RunsTable()->item(0, 4)->text(), "garden tools;best pizza");

    // The newest run is in row 0, so the older of the two is in row 1.
    const long long older = history.RunsTable()->item(1, 0)->text().toLongLong();
    const long long newer = history.RunsTable()->item(0, 0)->text().toLongLong();
    // The same results both times: nothing changed.
    ASSERT_TRUE(history.SelectRuns({older, newer}));
    NamedChild<QPushButton>(history, "bCompare")->click();
    EXPECT_EQ(history.ChangesTable()->rowCount(), 0);

    NamedChild<QComboBox>(history, "cbChartTarget")->setCurrentText("garden tools");
    NamedChild<QLineEdit>(history, "edChartPage")->setText(QString::fromStdString(domain));
    NamedChild<QPushButton>(history, "bDrawChart")->click();
    // The series carries the name of the domain typed into edChartPage.
    const auto points = SeriesPoints(*history.ChartView(), QString::fromStdString(domain));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].y(), position);
    EXPECT_EQ(points[1].y(), position);
    // Position 1 at the top.
    const auto axes = history.ChartView()->chart()->axes(Qt::Vertical);
    // Checked before front() is used; the cast below also relies on this single vertical axis
    // being a QValueAxis.
    ASSERT_EQ(axes.size(), 1);
    EXPECT_TRUE(static_cast<QValueAxis*>(axes.front())->isReverse());
    Grab(history, "history-position-chart");

    // Opening the older run shows its rows alone.
    ASSERT_TRUE(history.SelectRuns({older}));
    NamedChild<QPushButton>(history, "bOpenRun")->click();
    const auto reopened = TableRows(grid);
    ASSERT_FALSE(reopened.empty());
    EXPECT_EQ(reopened, table);
    EXPECT_TRUE(script.shown.empty()) << script.shown.front().text;
}

// A store that is no history: the window says so, naming it, checks the list all the same and
// leaves the file as it was.
TEST(HistoryWindowsBadStoreTest, ARunIsCheckedButNotRecordedAndTheFileIsKept) {
    const auto file = std::filesystem::temp_directory_path() / ("veltrane-not-history-" + std::to_string(::getpid()));
    // Plain CSV text, neither an SQLite file nor a server address; it is compared byte for byte at
    // the end.
    const std::string bytes = "name,phone\nAda,123\n";
    std::ofstream(file, std::ios::binary) << bytes;
    Dialogs::Script script;
    // There is no fixture here, so the script is installed and removed by hand. The inner block
    // destroys the window first, so the script is still there for a message during closing.
    Dialogs::InstallScript(&script);
    FakePageBrowser browser;
    DataServices services;
    services.history = file.string();
    {
        DeepLinkWindow window(browser, ServiceHosts{});
        window.SetDataServices(&services);
        StringTable& table = window.ResultsTable()->Table();
        // Row 0 is for the titles and rows 1 and 2 hold the pages. Names under .invalid are
        // reserved and do not resolve, so the check ends in "Download Error" without a server.
        table.SetRowCount(3);
        table.SetCell(0, 1, "http://one.invalid/\x01");
        table.SetCell(0, 2, "http://two.invalid/\x01");
        NamedChild<QLineEdit>(window, "cbURL")->setText("garden-tools.example");
        NamedChild<QPushButton>(window, "bCheckList")->click();
        // Waits for both the end of the run and the message, so the checks below do not depend on
        // which comes first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.RunInProgress() && !script.shown.empty(); }, 30000));
        EXPECT_EQ(table.Cell(1, 1), "Download Error");
        // One message for the run, though two pages were checked.
        ASSERT_EQ(script.shown.size(), 1u);
        const std::string& said = script.shown.front().text;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        EXPECT_NE(said.find("this run is not recorded"), std::string::npos) << said;
    }
    Dialogs::InstallScript(nullptr);
    EXPECT_EQ(Slurp(file), bytes);
    std::filesystem::remove(file);
}

// Runs each TEST_P once per backend; the bad store test is a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryWindowsTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace

} // namespace veltrane
