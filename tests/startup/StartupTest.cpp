// Start-up creates the window set; the host options reach the services; the program does
// not close during an analysis.

#include "analysis/MainForm.h"
#include "app/CommandLine.h"
#include "app/ServiceHosts.h"
#include "app/Startup.h"
#include "app/Windows.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilterForm.h"
#include "platform/Dialogs.h"
#include "web/WebForm.h"

#include "StandinProcess.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The script is installed before the windows are built and removed after they are destroyed, so
// dialog calls made while the windows exist can reach it. It is a member of the fixture and each
// test has its own, which is why the pointer is cleared in TearDown before the member goes away.
class Startup : public testing::Test {
protected:
    void SetUp() override {
        Dialogs::InstallScript(&script);
        CreateWindows(*qApp);
    }
    void TearDown() override {
        DestroyWindows();
        Dialogs::InstallScript(nullptr);
    }
    Dialogs::Script script;
};

TEST_F(Startup, CreatesTheFourWindowsAndShowsOnlyTheMainWindow) {
    ASSERT_TRUE(frm && frm2 && frmWEB && FilterForm);
    ShowMainWindow();
    struct {
        QWidget* window;
        const char* objectName;
        const char* caption;
    } windows[] = {
        {frm, "frm", "Veltrane"},
        {frm2, "frm2", "Deep Link Analysis"},
        {frmWEB, "frmWEB", "frmWEB"},
        {FilterForm, "FilterForm", "Filtered Results"},
    };
    for (const auto& w : windows) {
        EXPECT_EQ(w.window->objectName(), w.objectName);
        EXPECT_EQ(w.window->windowTitle(), w.caption);
        EXPECT_EQ(w.window->isVisible(), w.window == frm) << w.objectName;
    }
    EXPECT_EQ(QApplication::applicationName(), "Veltrane");
}

TEST_F(Startup, HostOptionsReachTheServicesAndClosingWaitsForTheRun) {
    StandinProcess standin;
    const std::string address = standin.hostPort();
    const CommandLine line = ParseCommandLine(
        {"veltrane", "--search-host", address, "--link-index-host", address, "--pagerank-host", address});
    ASSERT_EQ(line.error, "");
    // Hosts() is shared by the whole process: it is set before the run starts and put back to the
    // defaults at the end, for the tests after it.
    Hosts() = line.hosts;
    ShowMainWindow();

    frm->findChild<QPlainTextEdit*>("Memo1")->setPlainText("garden tools");
    QTest::mouseClick(frm->findChild<QPushButton*>("bStart"), Qt::LeftButton);
    // The click is handled before mouseClick returns, so the run must already be going here.
    // Without this check the refusal below could fail for the wrong reason.
    ASSERT_TRUE(frm->AnalysisRunning());

    // Closing during the run is refused with the message, and the window stays.
    EXPECT_FALSE(frm->close());
    EXPECT_TRUE(frm->isVisible());
    ASSERT_FALSE(script.shown.empty());
    EXPECT_EQ(script.shown.back().text, kAnalysisRunningMessage);

    // A result row with the statistics from the search host, then counts from the link
    // index host: all three options were used.
    QTRY_VERIFY_WITH_TIMEOUT(!frm->AnalysisRunning(), 90000);
    const auto& table = frm->gRes->Table();
    // The worker always appends, so the run's header row follows the empty row 1.
    ASSERT_GT(table.RowCount(), 4);
    // Cell takes the column first, then the row.
    EXPECT_EQ(table.Cell(1, 2), "<b>garden tools</b>");
    EXPECT_NE(table.Cell(2, 2).find(" results</b>"), std::string::npos) << table.Cell(2, 2);
    bool anyCount = false, anyRank = false;
    // Rows with an empty first column are passed over. A rank of "0" does not count as an answer,
    // while a link count only has to be present.
    for (int r = 3; r < table.RowCount(); ++r) {
        if (table.Cell(0, r).empty()) continue;
        anyCount = anyCount || !table.Cell(3, r).empty();
        anyRank = anyRank || (!table.Cell(5, r).empty() && table.Cell(5, r) != "0");
    }
    EXPECT_TRUE(anyCount);
    EXPECT_TRUE(anyRank);

    EXPECT_TRUE(frm->close());
    Hosts() = ServiceHosts{};
}

} // namespace

int main(int argc, char** argv) {
    // A platform chosen in the environment wins; otherwise the windows are drawn offscreen and no
    // display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-background-networking");
    // Qt takes this attribute only before the application object exists, and the web window's
    // engine needs it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // QApplication has already taken its own options out of argc and argv, so GoogleTest sees what
    // remains.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
