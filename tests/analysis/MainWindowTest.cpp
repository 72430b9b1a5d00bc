// The main window's own rules, without a run: the Start guard, the deep link hand-over,
// autofit, a failing import, and the guide document in the private temp folder.

#include "analysis/MainForm.h"
#include "analysis/TempFolder.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        Dialogs::InstallScript(&script_);
        form_ = std::make_unique<Tfrm>();
    }
    void TearDown() override {
        // The form goes before the script is taken out, so a dialog raised while it closes would
        // still meet the script.
        form_.reset();
        Dialogs::InstallScript(nullptr);
    }
    // Fills the row just appended from column 0 rightwards. The reset grid has the titles in row 0
    // and an empty row 1, so the first row added here is row 2.
    void AddRow(const std::vector<std::string>& cells) {
        form_->gRes->AppendRow();
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            form_->gRes->SetCell(c, form_->gRes->RowCount() - 1, cells[c]);
    }
    // Table rows count the title row and model rows do not, hence the minus one: table row 3 is
    // model row 2. ClearAndSelect drops the earlier selection, so one row is selected at a time.
    void SelectRow(int tableRow) {
        form_->gRes->selectionModel()->select(form_->gRes->model()->index(tableRow - 1, 2),
                                              QItemSelectionModel::ClearAndSelect);
    }

    Dialogs::Script script_;
    std::unique_ptr<Tfrm> form_;
};

TEST_F(MainWindow, StartWithoutPhrasesAsksForThem) {
    // Lines of spaces and tabs alone must not count as phrases, so this memo is as good as empty.
    form_->Memo1->setPlainText(" \n\t\n  \n");
    QTest::mouseClick(form_->bStart, Qt::LeftButton);
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Information);
    EXPECT_EQ(script_.shown[0].text, kNoPhrasesMessage);
    // No worker and a memo that can still be edited show that the guard returned before the run
    // was set up.
    EXPECT_EQ(form_->worker, nullptr);
    EXPECT_FALSE(form_->Memo1->isReadOnly());

    QTest::mouseClick(form_->bStop, Qt::LeftButton); // Stop before any Start does nothing
    EXPECT_EQ(form_->worker, nullptr);
    EXPECT_TRUE(form_->close());
}

TEST_F(MainWindow, DeepLinkAnalysisGetsTheSelectedWebAddress) {
    std::vector<std::string> opened;
    form_->SetDeepLinkOpener([&opened](const std::string& url) { opened.push_back(url); });
    AddRow({"", "<b>p</b>", "<b>3 results</b>"});
    // The scheme is matched without regard to case, yet the address must arrive exactly as the
    // cell holds it.
    AddRow({"1", "T", "HTTPS://Secure.localhost/a"});
    AddRow({"2", "T", "http://plain.localhost/"});
    AddRow({"3", "T", "ftp://files.localhost/"});
    // The averages row has text in the URL column too, so a filled cell alone does not make an
    // address.
    AddRow({"", "", "<b>Averages:</b>", "<b>5</b>"});

    QTest::mouseClick(form_->TBXButton1, Qt::LeftButton); // nothing selected
    // The rows added above are 2 to 6: row 2 is the phrase header, 3 to 5 are the results and 6
    // the averages. With the first click, five calls are expected, and the opener gets an empty
    // string wherever there is no web address.
    for (int row : {3, 4, 5, 6}) {
        SelectRow(row);
        QTest::mouseClick(form_->TBXButton1, Qt::LeftButton);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"", "HTTPS://Secure.localhost/a", "http://plain.localhost/", "", ""}));
    EXPECT_TRUE(script_.shown.empty());
}

TEST_F(MainWindow, AutofitFitsTheColumnsIntoTheGrid) {
    form_->CheckBox2->setChecked(false);
    // Far wider than the grid, so the columns fit only if this one is cut down while the title
    // column grows.
    const std::string longUrl = "http://a.localhost/" + std::string(400, 'x');
    AddRow({"1", "A fairly long page title for the title column", longUrl});
    const int before = form_->gRes->ColWidth(2);
    form_->CheckBox2Click(); // unchecked: no change
    EXPECT_EQ(form_->gRes->ColWidth(2), before);

    form_->CheckBox2->setChecked(true); // runs CheckBox2Click
    int total = 0;
    for (int c = 0; c < form_->gRes->ColCount(); ++c)
        total += form_->gRes->ColWidth(c);
    const int available = form_->gRes->width() - 24;
    EXPECT_GT(form_->gRes->ColWidth(1), 160); // the title column widened to its text
    EXPECT_LE(total, available);
    // One pixel of slack for dividing whole pixels: if available is 776, a total of 775 or 776
    // passes.
    EXPECT_GE(total, available - 1);
}

TEST_F(MainWindow, FailingImportIsSilentAndLeavesTheResetGrid) {
    AddRow({"1", "old", "http://old.localhost/"});
    script_.pathAnswers.push_back("/nonexistent/folder/results.csv");
    QTest::mouseClick(form_->TBXButton4, Qt::LeftButton);
    EXPECT_TRUE(script_.shown.empty());
    // Titles and one empty row: the old row is gone although the file could not be read, because
    // the grid is reset either way.
    EXPECT_EQ(form_->gRes->RowCount(), 2);
    EXPECT_EQ(form_->gRes->Cell(1, 1), "");
    EXPECT_EQ(form_->gRes->Cell(1, 0), "Page Title");
}

// Unlike a failing import, a failing export must speak up and name the path.
TEST_F(MainWindow, ExportErrorIsShownInTheErrorBox) {
    script_.pathAnswers.push_back("/nonexistent/folder/results.csv");
    QTest::mouseClick(form_->TBXButton3, Qt::LeftButton);
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Error);
    EXPECT_NE(script_.shown[0].text.find("/nonexistent/folder/results.csv"), std::string::npos);
}

// The temp folder is redirected to a fresh directory for each test.
class GuideDocument : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        // The process id keeps test programs running side by side apart, and remove_all clears
        // what an earlier one with the same id left.
        root_ = fs::path(testing::TempDir()) / ("guide-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(root_.string()));
        // Only the expected path is worked out here; the folder is not created, so a test can
        // first put a folder or a symlink in its place.
        folder_ = root_ / ("veltrane-" + std::to_string(::getuid()));
        Shell::SetHandler([this](const std::string& target) { opened_.push_back(target); });
    }
    void TearDown() override {
        // The handler captures this, so it is taken out before the fixture goes.
        Shell::SetHandler({});
        qputenv("TMPDIR", oldTmp_);
        fs::remove_all(root_);
        MainWindow::TearDown();
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::string Resource() {
        QFile file(kGuideResource);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    // lstat looks at a symlink itself, not at its target. The mask drops the file type bits, so a
    // folder's 040700 is compared as 0700; a path that cannot be read gives 0.
    static unsigned Mode(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    fs::path root_, folder_;
    QByteArray oldTmp_;
    std::vector<std::string> opened_;
};

TEST_F(GuideDocument, IsWrittenUnchangedAndOpened) {
    const std::string pdf = Resource();
    // Guards the comparisons below: an empty or wrong resource would otherwise equal an equally
    // wrong file.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_GT(pdf.size(), 2000u);

    QTest::mouseClick(form_->TBXButton5, Qt::LeftButton);
    EXPECT_TRUE(script_.shown.empty());
    EXPECT_EQ(Mode(folder_), 0700u);
    EXPECT_EQ(Read(folder_ / "Quillane.pdf"), pdf);
    EXPECT_EQ(opened_, std::vector<std::string>{"file://" + (folder_ / "Quillane.pdf").string()});
    EXPECT_EQ(TempFolderPath(), folder_.string() + "/");

    // A second press replaces the file and leaves no temporary files behind.
    QTest::mouseClick(form_->TBXButton5, Qt::LeftButton);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(GuideDocument, ReplacesASymlinkInsteadOfWritingThroughIt) {
    fs::create_directory(folder_);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const fs::path victim = root_ / "victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, folder_ / "Quillane.pdf");

    QTest::mouseClick(form_->TBXButton5, Qt::LeftButton);
    EXPECT_TRUE(script_.shown.empty());
    // Both ends are checked: the link's target keeps its text, and the name in the folder is now a
    // plain file.
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(folder_ / "Quillane.pdf"));
    EXPECT_EQ(Read(folder_ / "Quillane.pdf"), Resource());
    EXPECT_EQ(Mode(folder_), 0700u); // the wider mode was narrowed
}

TEST_F(GuideDocument, RefusesAFolderThatIsNotPlainlyTheUsersOwn) {
    // A symlink where the folder should be.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, folder_);
    QTest::mouseClick(form_->TBXButton5, Qt::LeftButton);
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_EQ(script_.shown[0].kind, Dialogs::Script::Shown::Error);
    EXPECT_NE(script_.shown[0].text.find(folder_.string()), std::string::npos);
    // The refusal must come before a write: nothing may land in the folder the link points to.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(opened_.empty());

    // A folder that belongs to someone else (only root can make one to test with).
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    // Removes the symlink alone; elsewhere stays.
    fs::remove(folder_);
    fs::create_directory(folder_);
    ASSERT_EQ(::chown(folder_.c_str(), 4242, 4242), 0);
    // The script still holds the message of the first half, which would spoil the count of one
    // below.
    script_.shown.clear();
    QTest::mouseClick(form_->TBXButton5, Qt::LeftButton);
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_NE(script_.shown[0].text.find("another user"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
