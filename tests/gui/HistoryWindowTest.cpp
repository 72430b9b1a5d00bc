// The History window as the deep link window opens it: beside its owner, not modally; the
// run list's ten rows; Open naming the run in the owner's title; a long summary that wraps
// instead of widening the window; the chart drawn as its page opens.

#include "FakePageBrowser.h"
#include "WidgetLookup.h"

#include "deeplink/DeepLinkWindow.h"
#include "gui/Dialogs.h"
#include "gui/HistoryWindow.h"
#include "gui/ResultsGrid.h"
#include "store/DataServices.h"
#include "store/HistoryStore.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace veltrane {

namespace {

const std::string kSite = "garden-tools-3.com";
// Sites whose names make the comparison's summary far wider than the window.
const std::string kLongSite = std::string(90, 'a') + ".example";
// Each long name is 98 characters, 90 letters and .example; two different ones let a comparison's
// summary carry both.
const std::string kOtherLongSite = std::string(90, 'b') + ".example";

// Checked and OK, so that each row counts in the charts' OK links.
CheckedLink Found(const std::string& url) {
    CheckedLink link;
    link.url = url;
    link.checked = true;
    link.status = LinkStatus::OK;
    link.linkText = "garden tools";
    return link;
}

// Each test gets a new folder, store and owner window. Runs are picked by number below, which
// relies on a new store numbering them in the order they are recorded: the first twelve belong to
// kSite, the two long-named sites follow.
class HistoryWindowTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_);
        // The dialogs take their answers from this script and note in it what they would have
        // shown, so no test stops at a message or file dialog.
        Dialogs::InstallScript(&script_);
        services_.history = (folder_ / "history.sqlite").string();
        HistoryStore store(services_.history);
        // Twelve checks of one site, then one each of two long-named sites.
        for (int run = 0; run < 12; ++run) Record(store, kSite, run < 11 ? 2 : 1);
        longRun_ = Record(store, kLongSite, 1);
        otherLongRun_ = Record(store, kOtherLongSite, 1);
        window_ = std::make_unique<DeepLinkWindow>(browser_, ServiceHosts{});
        // The window gets a pointer to the fixture's own services, so it must be gone before they
        // are.
        window_->SetDataServices(&services_);
    }
    void TearDown() override {
        // The window goes first, since it still refers to the browser, the services and the
        // history file; the script is taken out before the fixture that owns it ends, and the
        // folder is removed last.
        window_.reset();
        Dialogs::InstallScript(nullptr);
        std::filesystem::remove_all(folder_);
    }
    // Writes one finished run through the store's own functions and returns its id. The rows go in
    // before the run is marked complete.
    static long long Record(HistoryStore& store, const std::string& site, int found) {
        const long long id = store.BeginRun(RunKind::Backlinks, site, "authority=toolbar", "", false);
        std::vector<CheckedLink> rows;
        // The pages are numbered from 0, so a run with two links has linking-0 and linking-1 and a
        // run with one has only linking-0. That is how the twelfth run loses linking-1.
        for (int page = 0; page < found; ++page)
            rows.push_back(Found("http://linking-" + std::to_string(page) + ".test/?to=" + site));
        store.AddLinkRows(id, rows);
        store.FinishRun(id, RunState::Complete);
        return id;
    }
    // Clicks the owner's button and looks the window up among its children by object name; null
    // when none was opened.
    HistoryWindow* OpenHistory() {
        // A modal window would hold the click until it closed.
        QTimer::singleShot(3000, [] {
            // If the click is held in a modal window's event loop, the timer fires inside that
            // loop, fails the test and closes the window so that the click can return. It captures
            // nothing, as it may fire after its test has ended.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a modal window: " << modal->objectName().toStdString();
                modal->close();
            }
        });
        NamedChild<QPushButton>(*window_, "bHistory")->click();
        return window_->findChild<HistoryWindow*>("HistoryWindow");
    }

    // The process id keeps test programs running side by side out of each other's folders.
    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("veltrane-history-window-" + std::to_string(::getpid()));
    Dialogs::Script script_;
    DataServices services_;
    FakePageBrowser browser_;
    std::unique_ptr<DeepLinkWindow> window_;
    long long longRun_ = 0;
    long long otherLongRun_ = 0;
};

// The title takes the date and the hour and minute from the start time and drops the seconds. A
// text of another form is shown as it is, and an empty one leaves out the "of" part.
TEST(TitleShowingRunTest, NamesTheRunByIdDateAndMinute) {
    RunRecord run;
    run.id = 3;
    run.started = "2027-01-01T14:41:05Z";
    EXPECT_EQ(TitleShowingRun("Deep Link Analysis", run), "Deep Link Analysis, run 3 of 2027-01-01 14:41");
    run.started = "yesterday";
    EXPECT_EQ(TitleShowingRun("Veltrane", run), "Veltrane, run 3 of yesterday");
    run.started.clear();
    EXPECT_EQ(TitleShowingRun("Veltrane", run), "Veltrane, run 3");
}

TEST_F(HistoryWindowTest, OpensBesideItsOwnerAndOpenNamesTheRunInTheOwnersTitle) {
    HistoryWindow* history = OpenHistory(); // a modal window would not return here
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    EXPECT_FALSE(history->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A second "History..." brings the same window forward.
    EXPECT_EQ(OpenHistory(), history);
    EXPECT_EQ(window_->findChildren<HistoryWindow*>().size(), 1);

    HistoryStore store(services_.history, HistoryAccess::Read);
    const RunRecord run = *store.Run(5);
    ASSERT_TRUE(history->SelectRuns({run.id}));
    NamedChild<QPushButton>(*history, "bOpenRun")->click();
    // Characters 0 to 9 are the date and 11 to 15 the time; the T at 10 gives way to a space.
    EXPECT_EQ(window_->windowTitle().toStdString(),
              "Deep Link Analysis, run 5 of " + run.started.substr(0, 10) + " " + run.started.substr(11, 5));
    EXPECT_EQ(window_->ResultsTable()->Table().Cell(0, 1), "http://linking-0.test/?to=" + kSite);

    // A list imported over it: the table shows no recorded run any more.
    const auto list = folder_ / "plain.txt";
    std::ofstream(list) << "http://elsewhere.test/page\n";
    // The answer to the file dialog that the import button asks for; it has to be in place before
    // the click.
    script_.pathAnswers.push_back(list.string());
    NamedChild<QPushButton>(*window_, "bImportBacklinks")->click();
    EXPECT_EQ(window_->windowTitle(), kDeepLinkWindowTitle);

    NamedChild<QPushButton>(*history, "bClose")->click();
    // The closed window may be deleted only when the event loop runs again, so its absence is
    // polled for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->findChildren<HistoryWindow*>().empty(); }));
}

TEST_F(HistoryWindowTest, TheRunListShowsTenRowsAtTheSmallestSize) {
    HistoryWindow* history = OpenHistory();
    ASSERT_NE(history, nullptr);
    history->resize(history->minimumSizeHint());
    // Lets the layout settle at the new size before any row is measured.
    QApplication::processEvents();
    const QTableWidget* runs = history->RunsTable();
    ASSERT_GE(runs->rowCount(), 10);
    // Row 9 is the tenth, and its top plus its height is its lower edge. With rows of 24 px, for
    // example, that is 216 + 24 = 240, so the viewport must be at least 240 px high.
    EXPECT_LE(runs->rowViewportPosition(9) + runs->rowHeight(9), runs->viewport()->height())
        << "rows of " << runs->rowHeight(9) << " px in " << runs->viewport()->height() << " px";
}

TEST_F(HistoryWindowTest, ALongSummaryWrapsWithoutWideningTheWindow) {
    HistoryWindow* history = OpenHistory();
    ASSERT_NE(history, nullptr);
    QApplication::processEvents();
    // Taken before the comparison, as the measure for everything after it.
    const int width = history->width();
    ASSERT_TRUE(history->SelectRuns({longRun_, otherLongRun_}));
    NamedChild<QPushButton>(*history, "bCompare")->click();
    QApplication::processEvents();
    const QLabel* summary = NamedChild<QLabel>(*history, "lblChanges");
    ASSERT_NE(summary->text().indexOf(QString::fromStdString(kOtherLongSite)), -1) << summary->text().toStdString();
    // Makes sure the test has something to prove: on one line the summary would be wider than the
    // window.
    ASSERT_GT(summary->fontMetrics().horizontalAdvance(summary->text()), width);
    EXPECT_EQ(history->width(), width);
    // The smallest allowed width must not grow either, or the layout could force the window wider
    // later.
    EXPECT_LE(history->minimumSizeHint().width(), width);
    // All of it is on show, on more lines.
    EXPECT_GT(summary->height(), summary->fontMetrics().height() * 2);
}

TEST_F(HistoryWindowTest, TheChartOfTheChosenRunsSiteIsDrawnAsItsPageOpens) {
    HistoryWindow* history = OpenHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->SelectRuns({3}));
    // Only the page is changed and no button clicked, so the chart must draw itself.
    NamedChild<QTabWidget>(*history, "tabsHistory")->setCurrentIndex(1);
    const QList<QAbstractSeries*> series = history->ChartView()->chart()->series();
    ASSERT_EQ(series.size(), 2);
    const auto* ok = static_cast<QLineSeries*>(series.front());
    EXPECT_EQ(ok->name(), "OK links");
    // One point for each of the site's twelve runs; the runs of the two long-named sites stay out.
    ASSERT_EQ(ok->count(), 12);
    EXPECT_EQ(ok->at(0).y(), 2);
    EXPECT_EQ(ok->at(11).y(), 1);
    // No dialog came up on the way. The text after << is evaluated only on failure, so front()
    // isn't called on an empty list.
    EXPECT_TRUE(script_.shown.empty()) << script_.shown.front().text;
}

TEST_F(HistoryWindowTest, TheLinkVelocityChartHasBarsOfNewAndLostAndLinesOfLinksAndDomains) {
    HistoryWindow* history = OpenHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->SelectRuns({3}));
    NamedChild<QTabWidget>(*history, "tabsHistory")->setCurrentIndex(1);
    NamedChild<QComboBox>(*history, "cbChartKind")->setCurrentIndex(1);
    NamedChild<QPushButton>(*history, "bDrawChart")->click();
    // Read after the click, since drawing may replace the series the page opened with.
    const QList<QAbstractSeries*> series = history->ChartView()->chart()->series();
    ASSERT_EQ(series.size(), 3);
    const auto* bars = qobject_cast<QBarSeries*>(series[0]);
    ASSERT_NE(bars, nullptr);
    ASSERT_EQ(bars->count(), 2);
    const QBarSet* gained = bars->barSets()[0];
    const QBarSet* lost = bars->barSets()[1];
    EXPECT_EQ(gained->label(), "New links");
    // One value per run, so index 11 is the twelfth run here and in the lines below.
    ASSERT_EQ(lost->count(), 12);
    // The last run found one page of the two: linking-1.test went, with its domain.
    EXPECT_EQ(lost->at(11), 1);
    // The eleventh run found the same two pages as the tenth, so nothing was lost.
    EXPECT_EQ(lost->at(10), 0);
    EXPECT_EQ(gained->at(11), 0);
    const auto* ok = static_cast<QLineSeries*>(series[1]);
    const auto* domains = static_cast<QLineSeries*>(series[2]);
    EXPECT_EQ(ok->name(), "OK links");
    EXPECT_EQ(domains->name(), "Referring domains");
    // Each linking page has a host of its own, so the domains fall from 2 to 1 together with the
    // links.
    EXPECT_EQ(domains->at(10).y(), 2);
    EXPECT_EQ(domains->at(11).y(), 1);
    EXPECT_TRUE(script_.shown.empty()) << script_.shown.front().text;
    // VELTRANE_SCREENSHOT=PATH keeps a picture of the window to look at.
    if (const char* path = std::getenv("VELTRANE_SCREENSHOT")) {
        // Comes after all the checks, so the new size can't affect them; the wait gives the chart
        // time to repaint before it is grabbed.
        history->resize(900, 640);
        QTest::qWait(300);
        EXPECT_TRUE(history->grab().save(path));
    }
}

} // namespace

} // namespace veltrane
