// Rank runs in the windows: the History window's positions, visibility and share of voice of
// each domain over the runs of a phrase and market, and the Projects window's Rankings page
// (moves against the run before, best positions, features, the visibility chart), over a
// store of three rank runs whose last one names a competitor the others did not track.

#include "WidgetLookup.h"

#include "gui/HistoryWindow.h"
#include "gui/ProjectsWindow.h"
#include "rank/RankFigures.h"
#include "store/HistoryStore.h"
#include "store/ProjectStore.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

namespace veltrane {

namespace {

const RankMarket kUs{"us", "en", "desktop", ""};
const RankMarket kGbMobile{"gb", "en", "mobile", ""};

// A page of ten results: the domains at the given places, other sites around them.
RankSerp Serp(const std::string& phrase, const RankMarket& market, const std::map<int, std::string>& placed) {
    RankSerp serp;
    serp.phrase = phrase;
    serp.market = market;
    for (int position = 1; position <= 10; ++position) {
        const auto found = placed.find(position);
        const std::string host =
            found != placed.end() ? "www." + found->second : "other-" + std::to_string(position) + ".example";
        serp.organic.push_back({position, "https://" + host + "/" + std::to_string(position), "Result", host});
    }
    return serp;
}

Project ProjectOf(const std::string& name, const std::string& site) {
    Project project;
    project.name = name;
    project.site = site;
    return project;
}

// One rank run of the project through the store's own writing functions.
long long RecordRankRun(HistoryStore& store, const std::string& project, const std::string& target,
                        const std::vector<RankSerp>& serps) {
    const long long run = store.BeginRun(RunKind::Rank, target, "search=serpapi", "depth=10", false, project);
    store.AddRankSerps(run, serps, static_cast<long long>(serps.size()));
    store.FinishRun(run, RunState::Complete);
    return run;
}

// Each line of the chart by its name, its points' y in order (a line broken by a gap is
// several series of one name); and the names the legend shows.
struct ChartLines {
    std::map<std::string, std::vector<std::vector<double>>> lines;
    std::vector<std::string> legend;
};
ChartLines LinesOf(QChart* chart) {
    ChartLines read;
    if (!chart) return read;
    for (QAbstractSeries* series : chart->series()) {
        auto* line = qobject_cast<QLineSeries*>(series);
        if (!line) continue;
        std::vector<double> ys;
        for (const QPointF& point : line->points())
            ys.push_back(point.y());
        read.lines[line->name().toStdString()].push_back(ys);
    }
    for (QLegendMarker* marker : chart->legend()->markers())
        if (marker->isVisible()) read.legend.push_back(marker->label().toStdString());
    return read;
}

std::vector<std::string> ComboItems(const QComboBox& box) {
    std::vector<std::string> items;
    for (int i = 0; i < box.count(); ++i)
        items.push_back(box.itemText(i).toStdString());
    return items;
}

// With VELTRANE_RANK_SHOTS=DIR (under a display with a window manager), the screen as it
// looks is written to DIR/NAME.png.
void ShootScreen(QWidget& window, const char* name) {
    const char* folder = std::getenv("VELTRANE_RANK_SHOTS");
    if (!folder) return;
    window.show();
    window.raise();
    window.activateWindow();
    QTest::qWait(1500);
    const QString path = QString::fromUtf8(folder) + "/" + name + ".png";
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", path}), 0) << path.toStdString();
}

class RankWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_);
        location_ = (folder_ / "history.sqlite").string();
        HistoryStore store(location_);
        ProjectStore projects(store);
        projects.Add(ProjectOf("shop", "shop.test"));
        projects.Add(ProjectOf("quiet", "quiet.test"));
        // shop.test: 5th, gone, 2nd; rival.test 1st, 2nd, 4th; newcomer.test, tracked by the
        // last run only, 8th, 6th, 3rd. shop.test is also 7th for the hedge trimmer in the
        // second run only; the gb market never lists any of them.
        const std::string tracked = "shop.test\nrival.test";
        RecordRankRun(store, "shop", tracked,
                      {Serp("garden shears", kUs, {{1, "rival.test"}, {5, "shop.test"}, {8, "newcomer.test"}}),
                       Serp("garden shears", kGbMobile, {}), Serp("hedge trimmer", kUs, {})});
        RecordRankRun(store, "shop", tracked,
                      {Serp("garden shears", kUs, {{2, "rival.test"}, {6, "newcomer.test"}}),
                       Serp("garden shears", kGbMobile, {}), Serp("hedge trimmer", kUs, {{7, "shop.test"}})});
        if (withOtherProject_)
            // Another project's run of the same phrase, where shop.test stood first.
            RecordRankRun(store, "elsewhere", "shop.test", {Serp("garden shears", kUs, {{1, "shop.test"}})});
        RankSerp last = Serp("garden shears", kUs, {{2, "shop.test"}, {3, "newcomer.test"}, {4, "rival.test"}});
        last.features = {{SerpFeature::AnswerBox, {"https://shop.test/answer"}}, {SerpFeature::Images, {}}};
        RecordRankRun(store, "shop", tracked + "\nnewcomer.test",
                      {last, Serp("garden shears", kGbMobile, {}), Serp("hedge trimmer", kUs, {})});
        if (std::getenv("VELTRANE_RANK_SHOTS")) SpreadRunsOverDays();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // For a picture only: the runs a day apart, as a daily schedule makes them.
    void SpreadRunsOverDays() {
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "shots");
            db.setDatabaseName(QString::fromStdString(location_));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec("UPDATE history_runs SET started = strftime('%Y-%m-%dT%H:%M:%SZ', "
                                   "'2027-01-01 09:30:00', (id - 1) || ' days')"));
        }
        QSqlDatabase::removeDatabase("shots");
    }

    std::unique_ptr<HistoryWindow> OpenHistory() {
        HistoryWindow::Setup setup;
        setup.kind = HistoryWindow::Kind::Keywords;
        setup.location = location_;
        setup.rankFigures = RankFiguresOverRuns;
        return std::make_unique<HistoryWindow>(std::move(setup), nullptr);
    }

    std::unique_ptr<ProjectsWindow> OpenProjects() {
        ProjectsWindow::Setup setup;
        setup.location = location_;
        setup.rankFigures = RankFiguresOverRuns;
        return std::make_unique<ProjectsWindow>(std::move(setup), nullptr);
    }

    bool withOtherProject_ = false;
    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("veltrane-rank-windows-" + std::to_string(::getpid()));
    std::string location_;
};

class RankWindowsOtherProjectTest : public RankWindowsTest {
protected:
    RankWindowsOtherProjectTest() { withOtherProject_ = true; }
};

using Lines = std::vector<std::vector<double>>;

} // namespace

TEST_F(RankWindowsTest, HistoryChartsEachDomainsPositionVisibilityAndShareOfVoiceOverTheRuns) {
    auto history = OpenHistory();
    auto* tabs = NamedChild<QTabWidget>(*history, "tabsHistory");
    auto* page = NamedChild<QWidget>(*history, "pageRankHistory");
    ASSERT_TRUE(tabs && page);
    tabs->setCurrentWidget(page);
    auto* phrase = NamedChild<QComboBox>(*history, "cbRankPhrase");
    auto* market = NamedChild<QComboBox>(*history, "cbRankMarket");
    auto* figure = NamedChild<QComboBox>(*history, "cbRankChart");
    auto* view = NamedChild<QChartView>(*history, "chartRankHistory");
    ASSERT_TRUE(phrase && market && figure && view);

    EXPECT_EQ(ComboItems(*phrase), (std::vector<std::string>{"garden shears", "hedge trimmer"}));
    EXPECT_EQ(ComboItems(*market), (std::vector<std::string>{"us:en:desktop", "gb:en:mobile"}));
    phrase->setCurrentIndex(1);
    EXPECT_EQ(ComboItems(*market), (std::vector<std::string>{"us:en:desktop"}));
    phrase->setCurrentIndex(0);
    market->setCurrentIndex(0);

    // Positions: newcomer.test back to the first run; shop.test's line broken where it was
    // not within the depth; the legend names each domain once, the tracked one first.
    figure->setCurrentIndex(0);
    ChartLines positions = LinesOf(view->chart());
    EXPECT_EQ(positions.lines["shop.test"], (Lines{{5}, {2}}));
    EXPECT_EQ(positions.lines["rival.test"], (Lines{{1, 2, 4}}));
    EXPECT_EQ(positions.lines["newcomer.test"], (Lines{{8, 6, 3}}));
    EXPECT_EQ(positions.legend, (std::vector<std::string>{"shop.test", "rival.test", "newcomer.test"}));
    ShootScreen(*history, "history-rank-positions");

    // Visibility over each run's three phrases x markets: weights 24/0+15/60 for shop.test,
    // 100/60/30 for rival.test, 12/19/40 for newcomer.test.
    figure->setCurrentIndex(1);
    ChartLines visibility = LinesOf(view->chart());
    EXPECT_EQ(visibility.lines["shop.test"], (Lines{{8.0, 5.0, 20.0}}));
    EXPECT_EQ(visibility.lines["rival.test"], (Lines{{33.3, 20.0, 10.0}}));
    EXPECT_EQ(visibility.lines["newcomer.test"], (Lines{{4.0, 6.3, 13.3}}));
    ShootScreen(*history, "history-rank-visibility");

    figure->setCurrentIndex(2);
    ChartLines share = LinesOf(view->chart());
    EXPECT_EQ(share.lines["shop.test"], (Lines{{17.6, 16.0, 46.2}}));
    EXPECT_EQ(share.lines["rival.test"], (Lines{{73.5, 63.8, 23.1}}));
    EXPECT_EQ(share.lines["newcomer.test"], (Lines{{8.8, 20.2, 30.8}}));

    // A market where no domain was ever found: each domain in the legend, no point.
    figure->setCurrentIndex(0);
    market->setCurrentIndex(1);
    positions = LinesOf(view->chart());
    EXPECT_EQ(positions.lines["shop.test"], (Lines{{}}));
    EXPECT_EQ(positions.legend.size(), 3u);
}

TEST_F(RankWindowsTest, ProjectsRankingsShowMovesBestAndFeaturesOfTheNewestRunAndTheVisibilityChart) {
    auto projects = OpenProjects();
    ASSERT_TRUE(projects->SelectProject("shop"));
    auto* pages = NamedChild<QTabWidget>(*projects, "tabsProject");
    auto* table = NamedChild<QTableWidget>(*projects, "gRankings");
    auto* chart = NamedChild<QChartView>(*projects, "chartRankings");
    ASSERT_TRUE(pages && table && chart);
    // A project whose runs are all rank runs has a last run all the same.
    auto* list = NamedChild<QTableWidget>(*projects, "gProjects");
    const QList<QTableWidgetItem*> shop = list->findItems("shop", Qt::MatchExactly);
    ASSERT_EQ(shop.size(), 1);
    EXPECT_TRUE(list->item(shop[0]->row(), 2)->text().startsWith("run 3 of "))
        << list->item(shop[0]->row(), 2)->text().toStdString();
    EXPECT_EQ(list->item(shop[0]->row(), 3)->text(), "complete");
    pages->setCurrentIndex(1);

    const auto row = [&](int r) {
        std::vector<std::string> cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.push_back(table->item(r, c) ? table->item(r, c)->text().toStdString() : "");
        return cells;
    };
    using Row = std::vector<std::string>;
    ASSERT_EQ(table->rowCount(), 9); // the newest run's three domains in its three phrases x markets
    EXPECT_EQ(row(0), (Row{"garden shears", "us:en:desktop", "shop.test", "2", "2", "answer_box*;images"}));
    EXPECT_EQ(row(1), (Row{"garden shears", "us:en:desktop", "rival.test", "4 \u25bc2", "1", "answer_box;images"}));
    EXPECT_EQ(row(2), (Row{"garden shears", "us:en:desktop", "newcomer.test", "3 \u25b23", "3", "answer_box;images"}));
    EXPECT_EQ(row(3), (Row{"garden shears", "gb:en:mobile", "shop.test", "\u2013", "", ""}));
    EXPECT_EQ(row(6), (Row{"hedge trimmer", "us:en:desktop", "shop.test", "\u2013 \u25bc was 7", "7", ""}));

    ChartLines visibility = LinesOf(chart->chart());
    EXPECT_EQ(visibility.lines["shop.test"], (Lines{{8.0, 5.0, 20.0}}));
    EXPECT_EQ(visibility.lines["newcomer.test"], (Lines{{4.0, 6.3, 13.3}}));
    ShootScreen(*projects, "projects-rankings");

    // A project without rank runs says what to do, and shows no table.
    ASSERT_TRUE(projects->SelectProject("quiet"));
    EXPECT_EQ(NamedChild<QLabel>(*projects, "lblRankings")->text().toStdString(),
              "No rank runs yet: give the project --domain and run it.");
    EXPECT_FALSE(table->isVisibleTo(projects.get()));
    EXPECT_FALSE(chart->isVisibleTo(projects.get()));
    ShootScreen(*projects, "projects-rankings-empty");
}

TEST_F(RankWindowsOtherProjectTest, RankingsReadOnlyTheProjectsOwnRuns) {
    auto projects = OpenProjects();
    ASSERT_TRUE(projects->SelectProject("shop"));
    auto* table = NamedChild<QTableWidget>(*projects, "gRankings");
    ASSERT_TRUE(table);
    // The other project's run, where shop.test was first, is neither its previous nor its best.
    EXPECT_EQ(table->item(0, 3)->text().toStdString(), "2");
    EXPECT_EQ(table->item(0, 4)->text().toStdString(), "2");
    EXPECT_EQ(LinesOf(NamedChild<QChartView>(*projects, "chartRankings")->chart()).lines["shop.test"],
              (Lines{{8.0, 5.0, 20.0}}));
}

TEST_F(RankWindowsTest, PagesReachedFromTheKeyboard) {
    auto projects = OpenProjects();
    ASSERT_TRUE(projects->SelectProject("shop"));
    projects->show();
    QApplication::setActiveWindow(projects.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(projects.get()));
    auto* pages = NamedChild<QTabWidget>(*projects, "tabsProject");
    ASSERT_TRUE(pages);
    QTest::keyClick(projects.get(), Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(pages->currentWidget(), NamedChild<QWidget>(*projects, "pageRankings"));
    // Tab goes from the page's tab to the rankings table.
    pages->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(NamedChild<QTableWidget>(*projects, "gRankings")->hasFocus());
}

TEST(RankWindowsEmptyTest, WithoutRankRunsBothPagesSayWhatToDo) {
    const auto folder = std::filesystem::temp_directory_path() / ("veltrane-rank-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string location = (folder / "history.sqlite").string();
    {
        HistoryStore store(location);
        ProjectStore(store).Add(ProjectOf("shop", "shop.test"));
        Project tracked = ProjectOf("tracked", "tracked.test");
        tracked.rankDomain = "tracked.test";
        ProjectStore(store).Add(tracked);
    }
    {
        // A project that tracks a domain but has not run yet is told to run, not to get one.
        ProjectsWindow::Setup projectsSetup;
        projectsSetup.location = location;
        projectsSetup.rankFigures = RankFiguresOverRuns;
        ProjectsWindow projects(std::move(projectsSetup), nullptr);
        ASSERT_TRUE(projects.SelectProject("tracked"));
        EXPECT_EQ(NamedChild<QLabel>(projects, "lblRankings")->text().toStdString(),
                  "No rank runs yet: Run now tracks the ranks of tracked.test.");
    }
    HistoryWindow::Setup setup;
    setup.kind = HistoryWindow::Kind::Keywords;
    setup.location = location;
    setup.rankFigures = RankFiguresOverRuns;
    HistoryWindow history(std::move(setup), nullptr);
    NamedChild<QTabWidget>(history, "tabsHistory")->setCurrentWidget(NamedChild<QWidget>(history, "pageRankHistory"));
    EXPECT_TRUE(NamedChild<QLabel>(history, "lblRankChart")->text().startsWith("No rank runs yet"));
    EXPECT_EQ(NamedChild<QComboBox>(history, "cbRankPhrase")->count(), 0);
    ShootScreen(history, "history-rank-empty");
    std::filesystem::remove_all(folder);
}

} // namespace veltrane
