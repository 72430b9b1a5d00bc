// The link-check workers and their scheduler, driven by the window's scheduler timer
// ("Timer3") against a loopback server, as the inlink list hands over to them; and one
// worker on its own, reporting to a sink of the test's.

#include "DeepLinkWindowFixture.h"
#include "LinkingPagesServer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <chrono>

namespace veltrane {

using namespace std::chrono_literals;

namespace {

// The capitals, the entity and the bold tag are there to be undone: checks in these tests expect
// the link text "site & link", so it has to arrive decoded, without tags and in lower case. The
// link goes to a page below site.test, which shows that the site alone in cbURL is enough for a
// match.
const std::string kLinkPage =
    "<html><body><p>Friends</p><a href=\"http://site.test/deep\">Site &amp; <b>Link</b></a></body></html>";

class WorkersTest : public DeepLinkWindowTest {
protected:
    void SetUp() override {
        // The address goes in before the base fixture's set-up, so anything built there from hosts
        // already sends rank lookups to the loopback server.
        hosts.pageRank = server.hostPort();
        DeepLinkWindowTest::SetUp();
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("site.test"));
    }
    // Row 0 of the results is the header, so urls[k] lands in row k + 1; the tests count rows from
    // 1 and index urls with row - 1.
    void List(const std::vector<std::string>& urls) {
        for (const auto& url : urls)
            Results().AddResultRow({url});
    }
    // What DownloadInlinkExport does once the list is in place.
    void RunChecks(int workerLimit) {
        // The limit is in place before the first tick can start a worker. Starting the timer runs
        // nothing yet: ticks come only once the test lets the event loop run, as WaitForTheEnd
        // does.
        Child<QSpinBox>("edNum")->setValue(workerLimit);
        timer3()->start();
    }
    // The scheduler stopping its own timer is the sign that a run is over. qWaitFor keeps handling
    // events meanwhile, without which neither ticks nor results would get through; false means the
    // time ran out.
    bool WaitForTheEnd(int timeoutMs = 30000) {
        return QTest::qWaitFor([&] { return !timer3()->isActive(); }, timeoutMs);
    }
    QTimer* timer3() const { return Child<QTimer>("Timer3"); }

    LinkingPagesServer server;
};

TEST_F(WorkersTest, EveryRowGetsStatusTextAndRankWithinTheWorkerLimit) {
    std::vector<std::string> urls;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        // Each page has its own host, or the same-domain rule would make duplicates of the later
        // rows. The long delay keeps one page in flight while the next worker starts.
        server.SetPage(std::string(name) + ".localhost", {kLinkPage, 1200ms});
        urls.push_back(server.PageUrl(std::string(name) + ".localhost", "/page"));
    }
    List(urls);
    RunChecks(2);
    ASSERT_TRUE(WaitForTheEnd());

    // Exactly 2: more would break the limit, and 1 would mean the workers never ran side by side.
    EXPECT_EQ(server.MaxInFlight(), 2);
    for (int row = 1; row <= 6; ++row)
        EXPECT_EQ(Results().Row(row), (std::vector<std::string>{urls[row - 1], "OK", "site & link", "3"})) << row;
    EXPECT_EQ(Rows(Occurrences()), (std::vector<std::vector<std::string>>{{"site & link", "6"}}));
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
}

TEST_F(WorkersTest, LoweringTheLimitDuringARunTakesEffectOnceEnoughHaveFinished) {
    std::vector<std::string> urls;
    for (int i = 0; i < 7; ++i) {
        const std::string host = "p" + std::to_string(i) + ".localhost";
        server.SetPage(host, {kLinkPage, 600ms});
        urls.push_back(server.PageUrl(host));
    }
    List(urls);
    RunChecks(4);
    // All four workers of the old limit must have reached the server before the limit drops, or
    // the first four requests would not be the group measured below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.PageRequests() >= 4; }, 5000));
    Child<QSpinBox>("edNum")->setValue(1);
    ASSERT_TRUE(WaitForTheEnd());

    const auto served = server.ServedPages();
    ASSERT_EQ(served.size(), 7u);
    // The four may end in any order, so the latest end counts. With the limit at 1, three finished
    // workers still leave one running, which fills the limit; the fifth request has to wait for
    // the last of them.
    auto firstFourEnd = served[0].end;
    for (int i = 1; i < 4; ++i)
        firstFourEnd = std::max(firstFourEnd, served[static_cast<std::size_t>(i)].end);
    for (std::size_t i = 4; i < served.size(); ++i) {
        EXPECT_GE(served[i].start, firstFourEnd) << "request " << i;
        // Request 4 is already held against the end of all the first four; from request 5 on, each
        // must wait for its single predecessor.
        if (i > 4) {
            EXPECT_GE(served[i].start, served[i - 1].end) << "request " << i << " overlaps the one before";
        }
    }
    for (int row = 1; row <= 7; ++row)
        EXPECT_EQ(Results().Cell(1, row), "OK");
}

TEST_F(WorkersTest, StopLetsTheRunningWorkersReportAndStartsNoMore) {
    std::vector<std::string> urls;
    for (int i = 0; i < 8; ++i) {
        const std::string host = "s" + std::to_string(i) + ".localhost";
        server.SetPage(host, {kLinkPage, 800ms});
        urls.push_back(server.PageUrl(host));
    }
    List(urls);
    RunChecks(2);
    // Stop has to fall while both pages are being served; the 800 ms delay leaves time for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.PageRequests() >= 2; }, 5000));
    Click("bStop");
    ASSERT_TRUE(WaitForTheEnd());

    EXPECT_EQ(server.PageRequests(), 2);
    EXPECT_EQ(Results().Cell(1, 1), "OK");
    EXPECT_EQ(Results().Cell(1, 2), "OK");
    for (int row = 3; row <= 8; ++row)
        EXPECT_EQ(Results().Cell(1, row), "") << row;
    EXPECT_EQ(Rows(Occurrences()), (std::vector<std::vector<std::string>>{{"site & link", "2"}}));
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());
}

// The limit of 50 does not multiply the workers when there is nothing to check: one still runs,
// for row 1 with its empty address, and fails without asking the server for a page.
TEST_F(WorkersTest, EmptyListStartsOneWorkerThatReportsDownloadError) {
    RunChecks(50);
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(Results().RowCount(), 2);
    EXPECT_EQ(Results().Row(1), (std::vector<std::string>{"", "Download Error", "", "-"}));
    EXPECT_TRUE(Occurrences().IsEmpty());
    EXPECT_EQ(server.PageRequests(), 0);
}

TEST_F(WorkersTest, StatusesAndTheSameDomainRule) {
    server.SetPage("a.localhost", {kLinkPage});
    server.SetPage("nolink.localhost", {"<html><body><a href=\"http://elsewhere.test/\">x</a></body></html>"});
    server.SetPage("img.localhost", {"<a href=\"http://site.test/\"><img src=\"b.png\" alt=\"Site\"></a>"});
    server.SetPage("www.a.localhost", {kLinkPage});
    server.SetPageRank("Rank_1:1:x"); // reduces to "x", which is no number
    List({server.PageUrl("a.localhost", "/1"), server.PageUrl("a.localhost", "/2"), server.PageUrl("A.LocalHost", "/3"),
          server.PageUrl("www.a.localhost", "/4"), server.PageUrl("nolink.localhost"),
          server.PageUrl("missing.localhost"), server.PageUrl("img.localhost")});
    RunChecks(50);
    ASSERT_TRUE(WaitForTheEnd());

    const std::vector<std::vector<std::string>> expected{
        {"OK", "site & link", "-"},  {"Duplicate", "", "-"},      {"Duplicate", "", "-"}, {"OK", "site & link", "-"},
        {"Link Not Found", "", "-"}, {"Download Error", "", "-"}, {"OK", "", "-"},
    };
    for (int row = 1; row <= 7; ++row) {
        const auto cells = Results().Row(row);
        EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()), expected[static_cast<std::size_t>(row - 1)])
            << cells[0];
    }
    // Seven rows less two duplicates; the page that is missing still costs a request.
    EXPECT_EQ(server.PageRequests(), 5); // duplicates download nothing
}

TEST_F(WorkersTest, SameDomainRuleOffChecksEveryPageOfOneTick) {
    // 25 pages of one site, all started on one tick (in several batches).
    server.SetPage("a.localhost", {kLinkPage});
    std::vector<std::string> urls;
    for (int i = 0; i < 25; ++i)
        urls.push_back(server.PageUrl("a.localhost", "/" + std::to_string(i)));
    List(urls);
    // With the rule on, 24 of these rows would be duplicates of the first and one page would be
    // fetched.
    Child<QCheckBox>("cbIgnoreLinksOnSameDomain")->setChecked(false);
    RunChecks(50);
    ASSERT_TRUE(WaitForTheEnd());
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(Results().Cell(1, row), "OK") << row;
    EXPECT_EQ(server.PageRequests(), 25);
    EXPECT_EQ(Rows(Occurrences()), (std::vector<std::vector<std::string>>{{"site & link", "25"}}));
}

// Whether the rows with a status are the first ones of the list, none after a gap.
bool StatusesFormAPrefix(const StringTable& table, int& filled) {
    filled = 0;
    // filled + 1 is the next row to look at, as row 0 is the header. With statuses in rows 1 to 3
    // the loop stops at row 4 and leaves filled at 3.
    while (filled + 1 < table.RowCount() && !table.Cell(1, filled + 1).empty())
        ++filled;
    // A status found after the first empty one means a row was filled ahead of its turn.
    for (int row = filled + 1; row < table.RowCount(); ++row)
        if (!table.Cell(1, row).empty()) return false;
    return true;
}

// Check List runs the link-check engine: rows come in list order while the run goes, the
// worker count and the same-domain rule hold, Stop leaves the rest unchecked.
TEST_F(WorkersTest, CheckListFillsTheRowsInOrderAsTheEngineChecksThem) {
    std::vector<std::string> urls;
    for (int i = 0; i < 24; ++i) {
        // Twelve hosts, each used twice: rows 13 to 24 repeat the hosts of rows 1 to 12 and must
        // come out as duplicates.
        const std::string host = "h" + std::to_string(i % 12) + ".localhost";
        server.SetPage(host, {kLinkPage, 150ms});
        urls.push_back(server.PageUrl(host, "/p" + std::to_string(i)));
    }
    List(urls);
    Child<QSpinBox>("edNum")->setValue(3);
    Click("bCheckList");
    EXPECT_TRUE(window->RunInProgress());
    EXPECT_FALSE(timer3()->isActive()) << "Check List needs no scheduler ticks";
    // Seen part of the way: a prefix of the rows has its outcome.
    bool partial = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            // The order is checked on every poll, not just at the end, since a gap that closes
            // later would leave no trace in the finished table.
            int filled = 0;
            EXPECT_TRUE(StatusesFormAPrefix(Results(), filled));
            partial |= filled > 0 && filled < 24;
            return !window->RunInProgress();
        },
        30000);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(partial) << "the rows came only at the end";
    EXPECT_LE(server.MaxInFlight(), 3);
    for (int row = 1; row <= 24; ++row)
        EXPECT_EQ(Results().Row(row), row <= 12 ? (std::vector<std::string>{urls[row - 1], "OK", "site & link", "3"})
                                                : (std::vector<std::string>{urls[row - 1], "Duplicate", "", "-"}))
            << row;
    // Duplicates add no link text, so 12 and not 24.
    EXPECT_EQ(Rows(Occurrences()), (std::vector<std::vector<std::string>>{{"site & link", "12"}}));
    EXPECT_TRUE(Child<QLineEdit>("cbURL")->isEnabled());

    // Stop after the first rows: what was in flight finishes, the rest stays empty.
    Child<QCheckBox>("cbIgnoreLinksOnSameDomain")->setChecked(false);
    for (int i = 0; i < 12; ++i)
        server.SetPage("h" + std::to_string(i) + ".localhost", {kLinkPage, 400ms});
    // The table still holds the first run's statuses at this point. The wait on row 1 and the
    // count of filled rows depend on this click clearing them.
    Click("bCheckList");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Results().Cell(1, 1).empty(); }, 10000));
    Click("bStop");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 10000));
    int filled = 0;
    EXPECT_TRUE(StatusesFormAPrefix(Results(), filled));
    EXPECT_GE(filled, 1);
    // With three workers, about three rows are done when Stop comes and three more are in flight;
    // 8 leaves some slack for timing but stays well below 24.
    EXPECT_LE(filled, 8) << "pages were started after Stop";
}

// Records what reaches it and in which thread.
class RecordingSink final : public LinkCheckResultSink {
public:
    struct Shown {
        int row;
        CheckedLink link;
        bool inUiThread;
    };
    // Has no lock: the test reads it only after the worker has been released, and checks that the
    // entries were made in its own thread.
    std::vector<Shown> shown;

    void ShowLinkCheckResult(int row, const CheckedLink& link) override {
        // The link is stored by value, so the record does not depend on the reference after the
        // call.
        shown.push_back({row, link, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

TEST(LinkCheckWorker, HandsItsJobsOutcomeToTheSinkOnceInTheUserInterfaceThread) {
    LinkingPagesServer server;
    server.SetPage("a.localhost", {kLinkPage, 300ms});
    const struct {
        LinkCheckJob job;
        std::vector<std::string> cells; // status, link text, PageRank
    } cases[] = {
        {{server.PageUrl("a.localhost"), "http://site.test", 4, false, server.hostPort()}, {"OK", "site & link", "3"}},
        {{server.PageUrl("a.localhost"), "http://site.test", 9, true, server.hostPort()}, {"Duplicate", "", "-"}},
        {{server.PageUrl("a.localhost"), "http://other.test", 2, false, server.hostPort()},
         {"Link Not Found", "", "-"}},
    };
    // Lives in the test's thread and outlives every worker of the loop. The sink, too, is declared
    // before its worker and so destroyed after it.
    QObject uiContext;
    for (const auto& c : cases) {
        RecordingSink sink;
        LinkCheckWorkerSlot worker(new LinkCheckWorker(c.job, sink, &uiContext));
        worker->start();
        // Released while it still runs: the release serves the hand-off it waits on.
        worker.reset();
        // No event loop has run since the start, so the single result must have been delivered
        // during the release itself.
        ASSERT_EQ(sink.shown.size(), 1u) << c.job.row;
        EXPECT_EQ(sink.shown[0].row, c.job.row);
        const auto cells = LinkCheckCells(sink.shown[0].link, false);
        EXPECT_EQ(std::vector<std::string>(cells.begin() + 1, cells.end()), c.cells);
        EXPECT_TRUE(sink.shown[0].inUiThread);
    }
    // The first and third case download the page, the duplicate does not; only the first, where
    // the link is found, goes on to ask for a rank.
    EXPECT_EQ(server.PageRequests(), 2);
    EXPECT_EQ(server.PageRankRequests(), 1);
}

} // namespace

} // namespace veltrane
