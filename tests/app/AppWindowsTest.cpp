// Start-up creates the window set; the host options reach the services; the program does
// not close during an analysis.

#include "app/AppWindows.h"
#include "app/CommandLine.h"
#include "core/ServiceHosts.h"
#include "deeplink/FilteredResultsDialog.h"
#include "gui/Dialogs.h"
#include "gui/Messages.h"
#include "gui/ResultsGrid.h"

#include "StandinProcess.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace veltrane {

namespace {

class Startup : public testing::Test {
protected:
    void SetUp() override { Dialogs::InstallScript(&script); }
    void TearDown() override {
        windows.reset();
        Dialogs::InstallScript(nullptr);
    }
    void Create(const ServiceHosts& hosts = {}) { windows = std::make_unique<AppWindows>(*qApp, hosts); }

    Dialogs::Script script;
    std::unique_ptr<AppWindows> windows;
};

TEST_F(Startup, CreatesTheFourWindowsAndShowsOnlyTheMainWindow) {
    Create();
    windows->ShowMainWindow();
    QWidget* main = &windows->Main();
    struct {
        QWidget* window;
        const char* objectName;
        const char* caption;
    } expected[] = {
        {main, "frm", "Veltrane"},
        {&windows->DeepLink(), "frm2", "Deep Link Analysis"},
        {&windows->HiddenBrowser(), "frmWEB", "frmWEB"},
        {&windows->FilteredResults(), "FilterForm", "Filtered Results"},
    };
    for (const auto& w : expected) {
        EXPECT_EQ(w.window->objectName(), w.objectName);
        EXPECT_EQ(w.window->windowTitle(), w.caption);
        EXPECT_EQ(w.window->isVisible(), w.window == main) << w.objectName;
    }
    EXPECT_EQ(QApplication::applicationName(), "Veltrane");
}

TEST_F(Startup, HostOptionsReachTheServicesAndClosingWaitsForTheRun) {
    StandinProcess standin;
    const std::string address = standin.hostPort();
    const CommandLine line = ParseCommandLine(
        {"veltrane", "--search-host", address, "--link-index-host", address, "--pagerank-host", address});
    ASSERT_EQ(line.error, "");
    Create(line.hosts);
    windows->ShowMainWindow();
    MainWindow& main = windows->Main();

    main.findChild<QPlainTextEdit*>("Memo1")->setPlainText("garden tools");
    QTest::mouseClick(main.findChild<QPushButton*>("bStart"), Qt::LeftButton);
    ASSERT_TRUE(main.AnalysisRunning());

    // Closing during the run is refused with the message, and the window stays.
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    ASSERT_FALSE(script.shown.empty());
    EXPECT_EQ(script.shown.back().text, kAnalysisRunningMessage);

    // A result row with the statistics from the search host, then counts from the link
    // index host: all three options were used.
    QTRY_VERIFY_WITH_TIMEOUT(!main.AnalysisRunning(), 90000);
    const auto& table = main.findChild<ResultsGrid*>("gRes")->Table();
    // The worker always appends, so the run's header row follows the empty row 1.
    ASSERT_GT(table.RowCount(), 4);
    EXPECT_EQ(table.Cell(1, 2), "<b>garden tools</b>");
    EXPECT_NE(table.Cell(2, 2).find(" results</b>"), std::string::npos) << table.Cell(2, 2);
    bool anyCount = false, anyRank = false;
    for (int r = 3; r < table.RowCount(); ++r) {
        if (table.Cell(0, r).empty()) continue;
        anyCount = anyCount || !table.Cell(3, r).empty();
        anyRank = anyRank || (!table.Cell(5, r).empty() && table.Cell(5, r) != "0");
    }
    EXPECT_TRUE(anyCount);
    EXPECT_TRUE(anyRank);

    EXPECT_TRUE(main.close());
}

} // namespace

} // namespace veltrane
