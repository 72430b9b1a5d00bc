// Report... in the History window and the Projects window: the dialog's period defaults as the
// command's, the file is written by the program's own report command (its JSON or its PDF read
// back), a period without a complete run gives the command's message and no file, and the
// offer to open the report is answered from the test's script.

#include "gui/ReportDialog.h"
#include "app/AppWindows.h"
#include "gui/Dialogs.h"
#include "gui/HistoryWindow.h"
#include "gui/Shell.h"
#include "store/HistoryStore.h"
#include "store/ProjectStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace veltrane {
namespace {

// The runs are recorded under this bare host and the project's site is its https address. The runs
// carry no project name, so the project's report has to find them by the site.
const std::string kSite = "shop.example";

CheckedLink Row(const std::string& url, LinkStatus status) {
    CheckedLink link;
    link.url = url;
    link.checked = true;
    link.status = status;
    link.linkText = "garden tools";
    return link;
}

// Read as binary so that a PDF's bytes are not altered. A file that cannot be opened gives an
// empty string, which then fails the caller's check.
std::string Slurped(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The report's data, as scripts read it from the HTML.
QJsonObject ReportData(const std::string& html) {
    const std::string open = "<script type=\"application/json\" id=\"veltrane-report\">";
    const std::size_t start = html.find(open);
    // Without the element the result is an empty object, and reading a number from it with
    // toInt(-1) gives -1, which cannot be mistaken for a count of 0.
    if (start == std::string::npos) return {};
    // The opening tag is 53 characters long, so with start at 100 and end at 200 the JSON is the
    // 47 characters from 153.
    const std::size_t end = html.find("</script>", start);
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(html.substr(start + open.size(), end - start - open.size())))
        .object();
}

// Every test starts from two finished runs and a project for the same site. Dialog questions are
// answered by script_, and requests to open a file are collected in opened_ instead of reaching
// the desktop.
class ReportDialogTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        location_ = Path("history.sqlite");
        Dialogs::InstallScript(&script_);
        Shell::SetHandler([this](const std::string& target) { opened_.push_back(target); });
        HistoryStore store(location_);
        // Three OK links, then one of them lost: the report ends with two.
        const long long first = store.BeginRun(RunKind::Backlinks, kSite, "", "", true);
        store.AddLinkRows(first, {Row("http://a.example/1", LinkStatus::OK), Row("http://b.example/2", LinkStatus::OK),
                                  Row("http://c.example/3", LinkStatus::OK)});
        store.FinishRun(first, RunState::Complete);
        // The same three links again, with c.example now not found, so a report over both runs
        // goes from 3 OK links to 2.
        run_ = store.BeginRun(RunKind::Backlinks, kSite, "", "", true);
        store.AddLinkRows(run_, {Row("http://a.example/1", LinkStatus::OK), Row("http://b.example/2", LinkStatus::OK),
                                 Row("http://c.example/3", LinkStatus::LinkNotFound)});
        store.FinishRun(run_, RunState::Complete);
        Project project;
        project.name = "shop";
        project.site = "https://" + kSite + "/";
        ProjectStore(store).Add(project);
    }
    void TearDown() override {
        // The handler holds this fixture's address, so it must not outlive the test.
        Shell::SetHandler({});
        Dialogs::InstallScript(nullptr);
    }

    std::string Path(const std::string& name) const {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }

    // Writes with the dialog as it stands and waits for the command to end.
    static void WriteAndWait(ReportDialog& dialog) {
        // The click only starts the report command, which is why Writing() is still true on the
        // next line. Answers to the offer that follows must be queued in script_ before this is
        // called.
        dialog.findChild<QPushButton*>("bWriteReport")->click();
        EXPECT_TRUE(dialog.Writing());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Writing(), 120000);
    }

    QTemporaryDir folder_;
    std::string location_;
    long long run_ = 0;
    Dialogs::Script script_;
    std::vector<std::string> opened_;
};

TEST_F(ReportDialogTest, HistoryWindowWritesTheSitesHtmlReportAndRefusesAPeriodWithoutRuns) {
    HistoryWindow::Setup setup;
    setup.location = location_;
    setup.program = VELTRANE_PROGRAM_PATH;
    HistoryWindow window(setup, nullptr);
    window.show();
    // Only the second run is selected, yet the report below starts from 3 links: the selection
    // decides the site, and the period decides which runs count.
    ASSERT_TRUE(window.SelectRuns({run_}));
    window.findChild<QPushButton*>("bReport")->click();
    auto* dialog = window.findChild<ReportDialog*>("ReportDialog");
    ASSERT_NE(dialog, nullptr);
    const QDate today = QDateTime::currentDateTimeUtc().date(); // runs are dated in UTC
    EXPECT_EQ(dialog->findChild<QDateEdit*>("dtReportTo")->date(), today);
    EXPECT_EQ(dialog->findChild<QDateEdit*>("dtReportFrom")->date(), today.addDays(-30));

    const std::string html = Path("report.html");
    dialog->findChild<QLineEdit*>("edReportFile")->setText(QString::fromStdString(html));
    script_.confirmAnswers = {false};
    WriteAndWait(*dialog);
    EXPECT_TRUE(dialog->Status().startsWith("The report is written to")) << dialog->Status().toStdString();
    const QJsonObject data = ReportData(Slurped(html));
    // The default -1 tells a missing figure from a real 0, and the start of the file is printed to
    // help find the cause.
    EXPECT_EQ(data["summary"]["ok_links_start"].toInt(-1), 3) << Slurped(html).substr(0, 200);
    EXPECT_EQ(data["summary"]["ok_links_end"].toInt(-1), 2);
    EXPECT_EQ(data["period"]["to"].toString(), today.toString(Qt::ISODate));
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Confirmation);
    EXPECT_NE(script_.shown[0].text.find("Open it in the system viewer?"), std::string::npos);
    EXPECT_TRUE(opened_.empty()); // declined

    // A period long before the runs: the command's refusal, and no file.
    dialog->findChild<QDateEdit*>("dtReportFrom")->setDate(QDate(2020, 1, 1));
    dialog->findChild<QDateEdit*>("dtReportTo")->setDate(QDate(2020, 1, 31));
    const std::string none = Path("none.html");
    dialog->findChild<QLineEdit*>("edReportFile")->setText(QString::fromStdString(none));
    // No further answer is queued, because a refused report must not lead to a question.
    WriteAndWait(*dialog);
    EXPECT_TRUE(dialog->Status().contains("no complete link-check run of " + QString::fromStdString(kSite)))
        << dialog->Status().toStdString();
    EXPECT_FALSE(std::filesystem::exists(none));
    EXPECT_EQ(script_.shown.size(), 1u); // nothing offered to open
    // After a refusal the dialog can be used again, so the period can be corrected and the report
    // written without reopening it.
    EXPECT_TRUE(dialog->findChild<QPushButton*>("bWriteReport")->isEnabled());
}

TEST_F(ReportDialogTest, ProjectsWindowWritesTheProjectsPdfChosenByBrowseAndOpensIt) {
    qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
    AppWindows windows(*qApp, ServiceHosts{}, nullptr);
    // Set before OpenProjects, so that the window reads this test's history and starts the built
    // program.
    windows.ProjectsSetup().location = location_;
    windows.ProjectsSetup().program = VELTRANE_PROGRAM_PATH;
    ProjectsWindow* projects = windows.OpenProjects(&windows.Main());
    ASSERT_TRUE(projects->SelectProject("shop"));
    auto* button = projects->findChild<QPushButton*>("bReport");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    auto* dialog = projects->findChild<ReportDialog*>("ReportDialog");
    ASSERT_NE(dialog, nullptr);
    // Every control is reached by Tab.
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() || qobject_cast<QLabel*>(control)) continue;
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
    }

    // The blank in the name shows that the path reaches the command as one argument and survives
    // conversion to a URL.
    const std::string pdf = Path("shop report.pdf");
    script_.pathAnswers = {pdf};
    dialog->findChild<QPushButton*>("bReportBrowse")->click();
    EXPECT_EQ(dialog->findChild<QComboBox*>("cbReportFormat")->currentIndex(), 1); // PDF, from the extension
    script_.confirmAnswers = {true};
    WriteAndWait(*dialog);
    // The leading bytes are checked first, so a file that is not a PDF fails here with the
    // dialog's status instead of in the converter.
    ASSERT_TRUE(Slurped(pdf).starts_with("%PDF-")) << dialog->Status().toStdString();
    const std::string text = Path("report.txt");
    // The test needs pdftotext on the search path. The PDF's name is quoted for the shell because
    // of its blank.
    ASSERT_EQ(std::system(("pdftotext '" + pdf + "' " + text).c_str()), 0);
    EXPECT_NE(Slurped(text).find("Link report: shop"), std::string::npos);
    // The viewer is given a fully encoded file URL, in which the name ends as "shop%20report.pdf".
    EXPECT_EQ(opened_,
              std::vector<std::string>{
                  QUrl::fromLocalFile(QString::fromStdString(pdf)).toString(QUrl::FullyEncoded).toStdString()});

    // Choosing HTML changes the file's extension with it.
    dialog->findChild<QComboBox*>("cbReportFormat")->setCurrentIndex(0);
    // Only the extension changes; the folder and the name chosen by Browse are kept.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("edReportFile")->text().toStdString(), Path("shop report.html"));
}

} // namespace
} // namespace veltrane
