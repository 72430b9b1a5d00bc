// Projects run from the projects window against the stand-in, as the program's child: with the
// options the windows were started with, ending in a desktop notice over a private session
// bus, raising alerts that the window lists newest first, and stopped part-way.

#include "app/AppWindows.h"
#include "app/CommandLine.h"
#include "app/ProjectForms.h"
#include "core/UrlHelpers.h"
#include "gui/Dialogs.h"
#include "gui/ProjectsWindow.h"
#include "net/Download.h"
#include "store/ProjectStore.h"

#include "PythonServer.h"
#include "SessionBus.h"
#include "StandinProcess.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace veltrane {

namespace {

constexpr const char* kProject = "garden";

QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// Turns the event loop until condition holds or ms have passed; whether it held.
bool WaitFor(const std::function<bool()>& condition, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QTest::qWait(20);
    }
    return true;
}

class ProjectWindowRunsTest : public testing::Test {
protected:
    // One bus for the program: Qt keeps its first session bus connection for good.
    static void SetUpTestSuite() {
        shared_ = std::make_unique<ScratchFolder>("veltrane-window-runs");
        bus_ = std::make_unique<PrivateSessionBus>(shared_->path());
        certificates_ = MakeTestCertificates(shared_->path());
    }
    static void TearDownTestSuite() {
        bus_.reset();
        shared_.reset();
    }

    void SetUp() override {
        ASSERT_EQ(bus_->error(), "");
        ASSERT_EQ(certificates_.error, "");
        ASSERT_TRUE(folder.isValid());
        location = folder.filePath("history.sqlite").toStdString();
        qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
        // The services and the CA reach the run through the windows' options alone.
        for (const char* name : {"VELTRANE_DB", "VELTRANE_SEARCH_HOST", "VELTRANE_LINK_INDEX_HOST",
                                 "VELTRANE_PAGERANK_HOST", "VELTRANE_CA_FILE", "VELTRANE_WEBHOOK_SECRET"})
            qunsetenv(name);
        Dialogs::InstallScript(&script);
        windows = std::make_unique<AppWindows>(*qApp, ServiceHosts{}, nullptr);
        ProjectsWindow::Setup& setup = windows->ProjectsSetup();
        setup.location = location;
        setup.program = VELTRANE_PROGRAM_PATH;
        // The notice stays the windows' own: the desktop's notification service.
    }
    void TearDown() override {
        windows.reset();
        Dialogs::InstallScript(nullptr);
    }

    // The stand-in, a webhook receiver trusting the test's CA, and the windows' options naming
    // both as `veltrane --search-host ... --ca-file ...` would.
    void StartServices(const std::vector<std::string>& standinOptions = {}) {
        standin = std::make_unique<StandinProcess>(1, standinOptions);
        receiver = std::make_unique<PythonServer>(
            "https_receiver.py",
            std::vector<std::string>{"--out", hooks.path().string(), "--cert", certificates_.serverCert.string(),
                                     "--key", certificates_.serverKey.string()},
            servers.path());
        ASSERT_NE(receiver->port(), 0) << receiver->error();
        const std::string at = standin->hostPort();
        const CommandLine line =
            ParseCommandLine({"veltrane-windows", "--search-host", at, "--link-index-host", at, "--pagerank-host", at,
                              "--ca-file", certificates_.caFile.string()});
        ASSERT_EQ(line.error, "");
        windows->ProjectsSetup().programArgs = ProjectRunOptions(line);
    }

    // Rows of a checked list of the stand-in's pages (numbers from 1), each row's site once
    // among those the tests take, with the pages of the stand-in at port.
    static std::vector<std::string> ListRows(int port, const std::vector<int>& numbers) {
        std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/backlinks/details-run.csv");
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);) {
            for (std::size_t at; (at = line.find("{PORT}")) != std::string::npos;)
                line.replace(at, 6, std::to_string(port));
            all.push_back(line);
        }
        std::vector<std::string> rows;
        for (const int number : numbers)
            rows.push_back(all.at(static_cast<std::size_t>(number)));
        return rows;
    }

    // The project's list file, written anew: a run reads it as it starts.
    std::string WriteList(const std::vector<std::string>& rows) {
        const std::string file = folder.filePath("links.csv").toStdString();
        std::ofstream out(file);
        out << "URL,Status,Link Text,PageRank,HTTP Status,Final URL,Rel,Robots,Link Type,Anchor Text\n";
        for (const std::string& row : rows)
            out << row << "\n";
        return file;
    }

    // The project over the list's first twelve rows, with a webhook to the receiver.
    void StoreProject() {
        rows = ListRows(standin->port(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        for (const std::string& row : rows)
            pages.push_back(row.substr(0, row.find(',')));
        Project project;
        project.name = kProject;
        project.site = "http://garden-tools-3.com/";
        project.linkList = WriteList(rows);
        project.channels.webhookUrl = "https://127.0.0.1:" + std::to_string(receiver->port()) + "/hooks/veltrane";
        HistoryStore history(location);
        ProjectStore(history).Add(project);
    }

    ProjectsWindow* OpenWindow() {
        ProjectsWindow* window = windows->OpenProjects(&windows->Main());
        EXPECT_TRUE(window->SelectProject(kProject));
        return window;
    }

    // Run now, to its end.
    bool RunToEnd(ProjectsWindow* window) {
        window->findChild<QPushButton*>("bRunProject")->click();
        return window->Running() && WaitFor([window] { return !window->Running(); }, 90000);
    }

    void Change(const std::string& page, const std::string& to) {
        const std::string answer =
            DownloadPage(standin->url("/standin/change?page=" + UrlEncode(page) + "&to=" + UrlEncode(to)));
        ASSERT_EQ(answer.rfind("changed", 0), 0u) << answer;
    }

    std::size_t Posts() const { return SavedFiles(hooks.path(), "post-").size(); }

    static inline std::unique_ptr<ScratchFolder> shared_;
    static inline std::unique_ptr<PrivateSessionBus> bus_;
    static inline TestCertificates certificates_;
    QTemporaryDir folder;
    std::string location;
    ScratchFolder servers{"veltrane-window-runs-servers"};
    ScratchFolder hooks{"veltrane-window-runs-hooks"};
    Dialogs::Script script;
    std::unique_ptr<AppWindows> windows;
    std::unique_ptr<StandinProcess> standin;
    std::unique_ptr<PythonServer> receiver;
    std::vector<std::string> rows;  // the project's list
    std::vector<std::string> pages; // its pages, in its order
};

// Without the windows' hosts the run would ask the public PageRank service (a source failure),
// and without their CA it could not deliver to the receiver.
TEST_F(ProjectWindowRunsTest, RunsWithTheWindowsOptionsRaiseAlertsNewestFirstAndEndInADesktopNotice) {
    NotificationService notices(servers.path());
    ASSERT_TRUE(notices.ready()) << notices.error();
    StartServices();
    StoreProject();
    ProjectsWindow* window = OpenWindow();
    const auto* alerts = window->findChild<QTableWidget*>("gAlerts");
    const auto* grid = window->findChild<QTableWidget*>("gProjects");

    ASSERT_TRUE(RunToEnd(window));
    EXPECT_EQ(Cell(grid, 0, 3), "complete");
    EXPECT_EQ(alerts->rowCount(), 0); // a project's first run raises none
    Change(pages[0], "nolink");
    ASSERT_TRUE(RunToEnd(window));
    Change(pages[2], "nofollow");
    ASSERT_TRUE(RunToEnd(window));

    const std::vector<NotifyCall> calls = notices.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const NotifyCall& call : calls) {
        EXPECT_EQ(call.app, "Veltrane");
        EXPECT_EQ(call.summary, "Veltrane: garden");
    }
    EXPECT_EQ(calls[0].body.rfind("done: project garden: 0 alerts raised", 0), 0u) << calls[0].body;
    EXPECT_EQ(calls[1].body, "done: project garden: 1 alert raised; webhook: 1 delivered");
    EXPECT_EQ(calls[2].body, "done: project garden: 1 alert raised; webhook: 1 delivered");
    EXPECT_EQ(Posts(), 2u);

    ASSERT_EQ(alerts->rowCount(), 2);
    EXPECT_EQ(Cell(alerts, 0, 1), "nofollow");
    EXPECT_EQ(Cell(alerts, 0, 2).toStdString(), pages[2]);
    EXPECT_EQ(Cell(alerts, 1, 1), "lost");
    EXPECT_EQ(Cell(alerts, 1, 2).toStdString(), pages[0]);
    const long long newest = Cell(alerts, 0, 5).toLongLong();
    EXPECT_GT(newest, Cell(alerts, 1, 5).toLongLong());
    EXPECT_EQ(Cell(grid, 0, 4), "2");
    EXPECT_EQ(Cell(grid, 0, 2).toStdString().rfind("run " + std::to_string(newest) + " of ", 0), 0u)
        << Cell(grid, 0, 2).toStdString();

    // The newest alert's run is a link check: it opens in the deep link window.
    window->findChild<QPushButton*>("bOpenAlertRun")->click();
    EXPECT_TRUE(windows->DeepLink().isVisible());
    EXPECT_TRUE(windows->DeepLink().windowTitle().contains("run " + QString::number(newest)))
        << windows->DeepLink().windowTitle().toStdString();
    windows->DeepLink().hide();
}

// The stopped run has checked the page whose link went: were it taken as complete, it would
// raise "lost" against the first run.
TEST_F(ProjectWindowRunsTest, StopEndsASlowRunPromptlyAsNotCompleteAndSendsNothing) {
    NotificationService notices(servers.path());
    ASSERT_TRUE(notices.ready()) << notices.error();
    StartServices();
    StoreProject();
    ProjectsWindow* window = OpenWindow();
    auto* run = window->findChild<QPushButton*>("bRunProject");
    auto* stop = window->findChild<QPushButton*>("bStopProject");
    const auto* progress = window->findChild<QProgressBar*>("barProjectRun");
    ASSERT_TRUE(RunToEnd(window));
    // Four more sites whose pages each answer 20 s late: only a stop that ends their transfers
    // is prompt.
    const StandinProcess slow(1, {"--latency-ms", "20000"});
    std::vector<std::string> longer = rows;
    for (const std::string& row : ListRows(slow.port(), {16, 17, 18, 22}))
        longer.push_back(row);
    WriteList(longer);
    Change(pages[0], "nolink");
    HistoryStore history(location);
    const ProjectStore projects(history);
    const long long first = projects.NewestRun(kProject, true)->id;

    run->click();
    ASSERT_TRUE(window->Running());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // The twelve quick pages are checked (75 %); the slow four are in flight.
    ASSERT_TRUE(WaitFor([&] { return progress->value() >= 70; }, 30000)) << progress->value();
    const auto stopped = std::chrono::steady_clock::now();
    stop->click();
    EXPECT_FALSE(stop->isEnabled());
    ASSERT_TRUE(WaitFor([window] { return !window->Running(); }, 30000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(10));

    const std::optional<RunRecord> recorded = projects.NewestRun(kProject, true);
    ASSERT_TRUE(recorded);
    EXPECT_GT(recorded->id, first);
    EXPECT_EQ(recorded->state, RunState::Interrupted);
    const std::vector<CheckedLink> checked = history.LinkRows(recorded->id);
    ASSERT_FALSE(checked.empty());
    EXPECT_EQ(checked[0].url, pages[0]); // the stored rows keep the list's order
    EXPECT_TRUE(checked[0].checked);
    EXPECT_EQ(checked[0].status, LinkStatus::LinkNotFound);
    EXPECT_EQ(Cell(window->findChild<QTableWidget*>("gProjects"), 0, 3), "interrupted");
    EXPECT_TRUE(run->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(window->findChild<QLabel*>("lblProjectRun")->text().startsWith("stopped"))
        << window->findChild<QLabel*>("lblProjectRun")->text().toStdString();
    EXPECT_EQ(projects.AlertCount(kProject), 0);
    EXPECT_EQ(window->findChild<QTableWidget*>("gAlerts")->rowCount(), 0);
    EXPECT_EQ(Posts(), 0u);
    const std::vector<NotifyCall> calls = notices.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].body.rfind("stopped", 0), 0u) << calls[1].body;
}

} // namespace

} // namespace veltrane
