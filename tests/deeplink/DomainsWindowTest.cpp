// The deep link window's referring domains: the table beside the occurrences, its refresh as
// rows come in, the pages of a domain, the disavow file written from the context menus and
// the charts' top domains.

#include "DeepLinkWindowFixture.h"

#include "LinkingPagesServer.h"

#include "core/CheckedLink.h"
#include "gui/ChartsWindow.h"
#include "store/DataServices.h"
#include "store/HistoryStore.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace veltrane {

namespace {

using Table = std::vector<std::vector<std::string>>;

class DomainsWindowTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        DeepLinkWindowTest::SetUp();
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("http://www.mysite.example/"));
    }
    StringTable& Domains() const { return window->DomainTable()->Table(); }
    std::filesystem::path TempFile(const std::string& name) const {
        auto dir = std::filesystem::temp_directory_path() / ("veltrane-domains-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / name;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void Import(const std::string& csv) {
        const auto path = TempFile("import.csv");
        std::ofstream(path, std::ios::binary) << csv;
        script.pathAnswers.push_back(path.string());
        Click("TBXButton4");
    }
    void ImportFourRows() {
        Import("URL,Status,Link Text,PageRank\r\n"
               "http://www.spam.example/a,OK,cheap,3\r\n"
               "http://blog.spam.example/b,OK,cheap,5\r\n"
               "http://www.mysite.example/self,OK,home,7\r\n"
               "http://friend.example/,Link Not Found,\"\",-\r\n");
    }
    void SelectRows(ResultsGrid* grid, std::initializer_list<int> tableRows) {
        grid->selectionModel()->clearSelection();
        for (const int row : tableRows)
            grid->selectionModel()->select(grid->model()->index(row - 1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QAction* Action(const char* name) const { return NamedChild<QAction>(*window, name); }
    QMenu* Menu(const char* name) const { return NamedChild<QMenu>(*window, name); }
};

TEST_F(DomainsWindowTest, ATabBesideTheOccurrencesFilledAtOnceByAnImport) {
    auto* tabs = Child<QTabWidget>("tabCounts");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->widget(0), window->OccurrenceTable());
    EXPECT_EQ(tabs->widget(1), Child<ResultsGrid>("gDomains"));
    EXPECT_EQ(tabs->tabText(1), "Referring Domains");
    EXPECT_EQ(tabs->parent()->objectName(), "Panel2");
    EXPECT_EQ(Domains().Row(0), (std::vector<std::string>{"domain", "pages", "ok", "follow", "authority", "first_seen"}));

    ImportFourRows();
    // No wait: an import redraws the table itself.
    EXPECT_EQ(Rows(Domains()), (Table{{"spam.example", "2", "2", "", "5", ""},
                                      {"mysite.example", "1", "1", "", "7", ""},
                                      {"friend.example", "1", "0", "", "", ""}}));
    EXPECT_EQ(Rows(Occurrences()), (Table{{"cheap", "2"}, {"home", "1"}}));
}

// Results streaming in (as Start's workers and Check List hand them) redraw the table at most
// once a second, and the last of them is shown within a second of its arrival.
TEST_F(DomainsWindowTest, RowsComingInRedrawTheTableAtMostOnceASecond) {
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i)
        Results().AddResultRow({"http://page" + std::to_string(i) + ".site" + std::to_string(i % 4) + ".example/"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return Domains().RowCount() == 5; }, 3000)); // the listed pages' four
    int redraws = 0;
    QObject::connect(window->DomainTable()->model(), &QAbstractItemModel::modelReset, [&] { ++redraws; });
    QElapsedTimer clock;
    clock.start();
    for (int row = 1; row <= kRows; ++row) {
        CheckedLink link;
        link.url = Results().Cell(0, row);
        link.checked = true;
        link.status = row % 2 ? LinkStatus::OK : LinkStatus::DownloadError;
        link.pageRank = row;
        window->ShowLinkCheckResult(row, link);
        QTest::qWait(60);
    }
    const qint64 streamed = clock.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Domains().Cell(4, 1) == "37"; }, 1500));
    EXPECT_GE(redraws, 2);
    EXPECT_LE(redraws, static_cast<int>(streamed / 1000) + 2);
    // The odd rows are OK: those of site0 (1, 5, ..., 37) and site2 (3, 7, ..., 39).
    EXPECT_EQ(Rows(Domains()), (Table{{"site0.example", "10", "10", "", "37", ""},
                                      {"site2.example", "10", "10", "", "39", ""},
                                      {"site1.example", "10", "0", "", "", ""},
                                      {"site3.example", "10", "0", "", "", ""}}));
}

TEST_F(DomainsWindowTest, DoubleClickOnADomainShowsItsPagesInTheFilteredResults) {
    ImportFourRows();
    window->show();
    auto* grid = window->DomainTable();
    Child<QTabWidget>("tabCounts")->setCurrentWidget(grid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Table shown;
    std::string heading;
    QTimer::singleShot(0, filtered, [&] {
        shown = Rows(filtered->Grid()->Table());
        heading = filtered->Heading()->text().toStdString();
        filtered->findChild<QPushButton*>("TBXButton2")->click();
    });
    // The second press of a double click, as the platform delivers it.
    const QPoint cell = grid->visualRect(grid->model()->index(0, 3)).center();
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(heading, "Filtered Links From Referring Domain \"spam.example\"");
    EXPECT_EQ(shown, (Table{{"http://www.spam.example/a", "cheap", "3"}, {"http://blog.spam.example/b", "cheap", "5"}}));
    EXPECT_EQ(Domains().Cell(0, 1), "spam.example"); // the table is not for typing into
}

TEST_F(DomainsWindowTest, TheMenuKeyOpensTheMenuOnBothTablesARightClickOnlyOnTheDomains) {
    ImportFourRows();
    auto* results = window->ResultsTable();
    auto* domains = window->DomainTable();
    const auto menuEvent = [](QWidget* target, QContextMenuEvent::Reason reason) {
        QContextMenuEvent event(reason, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(target, &event);
    };
    EXPECT_TRUE(Menu("mnuResults")->actions().contains(Action("actDisavowResults")));
    EXPECT_EQ(Action("actDisavowResults")->text(), "Disavow domains of the selected rows...");

    menuEvent(results->viewport(), QContextMenuEvent::Mouse);
    EXPECT_FALSE(Menu("mnuResults")->isVisible()); // a right click there edits the cell
    menuEvent(results, QContextMenuEvent::Keyboard);
    EXPECT_TRUE(Menu("mnuResults")->isVisible());
    Menu("mnuResults")->hide();
    menuEvent(domains->viewport(), QContextMenuEvent::Mouse);
    EXPECT_TRUE(Menu("mnuDomains")->isVisible());
    EXPECT_TRUE(Menu("mnuDomains")->actions().contains(Action("actDisavowDomains")));
    Menu("mnuDomains")->hide();
}

TEST_F(DomainsWindowTest, DisavowTheSelectedResultsMergesIntoTheFileAfterAConfirmation) {
    ImportFourRows();
    const auto path = TempFile("disavow.txt");
    const std::string mine = "# my own notes\nhttp://old.example/page\ndomain:old.example\n";
    std::ofstream(path, std::ios::binary) << mine;

    // Rows 1 and 2 are on one domain; row 3 is the site's own.
    SelectRows(window->ResultsTable(), {1, 2, 3});
    script.pathAnswers.push_back(path.string());
    script.confirmAnswers.push_back(true);
    Action("actDisavowResults")->trigger();
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Confirmation);
    EXPECT_EQ(script.shown[0].text, "Add 1 domain to the disavow file " + path.string() +
                                        "? Nothing in the file is removed.\n\ndomain:spam.example\n\nLeft out:\n"
                                        "cannot disavow mysite.example is the site's own domain");
    EXPECT_EQ(script.pathFilters.back(), "Disavow files (*.txt);;All files (*)");
    const std::string merged = Read(path);
    EXPECT_TRUE(merged.starts_with(mine)) << merged;
    EXPECT_TRUE(merged.ends_with("\ndomain:spam.example\n")) << merged;
    EXPECT_EQ(script.shown[1].text, "The disavow file " + path.string() + " now names 2 domains.");

    // From the domains table, the same domain and a new one: only the new one is added.
    ASSERT_EQ(Domains().Cell(0, 3), "friend.example");
    SelectRows(window->DomainTable(), {1, 3});
    script.pathAnswers.push_back(path.string());
    script.confirmAnswers.push_back(true);
    Action("actDisavowDomains")->trigger();
    const std::string again = Read(path);
    EXPECT_TRUE(again.starts_with(merged));
    EXPECT_TRUE(again.ends_with("\ndomain:friend.example\n")) << again;
    EXPECT_EQ(again.find("domain:spam.example"), again.rfind("domain:spam.example"));

    // Cancel at the confirmation leaves the file as it is.
    SelectRows(window->ResultsTable(), {4});
    script.shown.clear();
    script.pathAnswers.push_back(TempFile("new.txt").string());
    script.confirmAnswers.push_back(false);
    Action("actDisavowResults")->trigger();
    EXPECT_EQ(script.shown.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(TempFile("new.txt")));
}

TEST_F(DomainsWindowTest, OnlyTheSitesOwnDomainOrNothingSelectedAsksForNoFile) {
    ImportFourRows();
    script.pathAnswers.push_back(TempFile("unused.txt").string());
    SelectRows(window->ResultsTable(), {3});
    Action("actDisavowResults")->trigger();
    window->ResultsTable()->selectionModel()->clearSelection();
    Action("actDisavowResults")->trigger();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"cannot disavow mysite.example is the site's own domain",
                                                    "Select the rows whose domains are to be disavowed first."}));
    EXPECT_EQ(script.pathAnswers.size(), 1u);
}

TEST_F(DomainsWindowTest, TheChartsListTheFifteenDomainsWithTheMostOkRows) {
    std::string csv = "URL,Status,Link Text,PageRank\r\n";
    // Domain k has k OK rows (k = 1..17) and one row that found no link.
    for (int k = 1; k <= 17; ++k) {
        for (int n = 0; n < k; ++n)
            csv += "http://p" + std::to_string(n) + ".d" + std::to_string(k) + ".example/,OK,x,1\r\n";
        csv += "http://q.d" + std::to_string(k) + ".example/,Link Not Found,\"\",-\r\n";
    }
    Import(csv);
    Click("bCharts");
    const Chart* chart = NamedChild<ChartsWindow>(*window, "ChartsWindow")->ShownChart("referringDomains");
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->categories.size(), 15u);
    EXPECT_EQ(chart->categories.front(), "d17.example");
    EXPECT_EQ(chart->categories.back(), "d3.example");
    EXPECT_EQ(chart->sets.at(0).values.front(), 17);
    EXPECT_EQ(chart->sets.at(0).values.back(), 3);
    EXPECT_EQ(Domains().RowCount(), 18);
}

// first_seen of a run in the window comes from the site's complete runs in the history: a domain
// that had an OK row there keeps that run's date, one new in the window run gets its date
// (today), one without OK rows none. Another site's runs and unfinished runs do not count.
class FirstSeenWindowTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        hosts.pageRank = server.hostPort();
        DeepLinkWindowTest::SetUp();
        std::filesystem::remove(historyPath);
        services.history = historyPath.string();
        window->SetDataServices(&services);
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("site.test"));
        server.SetPage("old.localhost", {kLinkPage});
        server.SetPage("new.localhost", {kLinkPage});
        server.SetPage("none.localhost", {"<html><body>no link here</body></html>"});
    }
    void TearDown() override {
        window->SetDataServices(nullptr);
        DeepLinkWindowTest::TearDown();
        std::filesystem::remove(historyPath);
    }
    // A run of target with OK rows from the pages, started at started.
    void StoreRun(const std::string& target, const std::vector<std::string>& okPages, RunState state,
                  const std::string& started) {
        long long run = 0;
        {
            HistoryStore store(historyPath.string());
            run = store.BeginRun(RunKind::Backlinks, target, "authority=toolbar", "", false);
            std::vector<CheckedLink> rows;
            for (const std::string& page : okPages) {
                CheckedLink& row = rows.emplace_back();
                row.url = page;
                row.checked = true;
                row.status = LinkStatus::OK;
            }
            store.AddLinkRows(run, rows);
            store.FinishRun(run, state);
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("backdate"));
            db.setDatabaseName(QString::fromStdString(historyPath.string()));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE history_runs SET started = ? WHERE id = ?")));
            query.addBindValue(QString::fromStdString(started));
            query.addBindValue(run);
            ASSERT_TRUE(query.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("backdate"));
    }
    StringTable& Domains() const { return window->DomainTable()->Table(); }
    std::string FirstSeenOf(const std::string& domain) const {
        for (int row = 1; row < Domains().RowCount(); ++row)
            if (Domains().Cell(0, row) == domain) return Domains().Cell(5, row);
        return "(not listed)";
    }

    static constexpr const char* kLinkPage = "<html><body><a href=\"http://site.test/\">Site</a></body></html>";
    LinkingPagesServer server;
    DataServices services;
    std::filesystem::path historyPath =
        std::filesystem::temp_directory_path() / ("veltrane-first-seen-" + std::to_string(::getpid()) + ".sqlite");
};

TEST_F(FirstSeenWindowTest, EarlierRunsOfTheSiteGiveTheirDateANewDomainTheWindowRunsDate) {
    const std::string oldPage = server.PageUrl("old.localhost", "/a");
    const std::string newPage = server.PageUrl("new.localhost", "/b");
    StoreRun("site.test", {oldPage}, RunState::Complete, "2026-03-04T22:15:00Z");
    // new.localhost linked before only from an unfinished run and from another site's.
    StoreRun("site.test", {oldPage, newPage}, RunState::Interrupted, "2026-03-05T08:00:00Z");
    StoreRun("other.test", {newPage}, RunState::Complete, "2026-03-01T08:00:00Z");
    for (const std::string& url : {oldPage, newPage, server.PageUrl("none.localhost", "/c")})
        Results().AddResultRow({url});
    Click("bCheckList");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 30000));
    const std::string today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstSeenOf("old.localhost") == "2026-03-04"; }, 10000))
        << FirstSeenOf("old.localhost");
    EXPECT_EQ(FirstSeenOf("new.localhost"), today);
    EXPECT_EQ(FirstSeenOf("none.localhost"), "");

    // The unfinished run opened from the history: the window's run came after it and does not
    // count, so new.localhost was first seen in the run shown. Until the history is read every
    // domain with OK rows shows the run's date; old.localhost's tells when it is in.
    HistoryStore store(historyPath.string(), HistoryAccess::Read);
    std::optional<RunRecord> interrupted;
    for (const RunRecord& run : store.Runs({true, "site.test", {}}))
        if (run.state == RunState::Interrupted) interrupted = run;
    ASSERT_TRUE(interrupted);
    window->ShowRecordedRun(store, *interrupted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FirstSeenOf("old.localhost") == "2026-03-04"; }, 10000))
        << FirstSeenOf("old.localhost");
    EXPECT_EQ(FirstSeenOf("new.localhost"), "2026-03-05");

    // Rows imported from a file come from no run: no date, the last run's neither.
    const auto csv = historyPath.string() + ".csv";
    std::ofstream(csv, std::ios::binary) << "URL,Status,Link Text,PageRank\r\n" << oldPage << ",OK,Site,3\r\n";
    script.pathAnswers.push_back(csv);
    Click("TBXButton4");
    EXPECT_EQ(FirstSeenOf("old.localhost"), "");
    std::filesystem::remove(csv);
}

} // namespace

} // namespace veltrane
