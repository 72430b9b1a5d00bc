// The projects window over a history made here: it lists the projects, adds and edits them
// through the dialog by the command's rules, runs one as the program's child against the
// stand-in, shows a project's alerts newest first and opens their runs in the window of
// their kind, and is worked from the keyboard.

#include "app/AppWindows.h"
#include "app/CommandLine.h"
#include "app/ProjectForms.h"
#include "gui/Dialogs.h"
#include "gui/ProjectDialog.h"
#include "gui/ProjectsWindow.h"
#include "store/ProjectStore.h"

#include "StandinProcess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace veltrane {

namespace {

// A cell without an item reads as empty text, so a missing cell fails a comparison with a readable
// difference instead of a null dereference.
QString Cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The mnemonic letter of a caption ("Per h&ost:" gives 'o'); 0 when it has none.
QChar Mnemonic(const QString& caption) {
    // The bound i + 1 keeps a trailing '&' from looking past the end, and an empty caption never
    // enters the loop.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        // Lower case makes "&Add" and "Pl&ace" count as the same key, as Alt with a letter ignores
        // case.
        if (caption[i + 1] != '&') return caption[i + 1].toLower();
        // In "A&&B &Cut" the '&' at 1 is followed by another, so i jumps over the pair and the
        // search goes on to the '&' at 5, giving 'c'.
        ++i; // "&&" shows one '&'
    }
    return QChar();
}

// The letters that more than one of the captions a person sees in top at once take: Alt and
// such a letter only moves between them instead of reaching its field.
QStringList MnemonicClashes(QWidget* top) {
    // A dialog over top is a window of its own.
    const auto shown = [top](const QWidget* w) { return w->window() == top && w->isVisibleTo(top); };
    QStringList captions;
    // A label's mnemonic moves the focus only through its buddy, so a label without one takes no
    // letter and is left out.
    for (const QLabel* label : top->findChildren<QLabel*>())
        if (label->buddy() && shown(label)) captions << label->text();
    for (const QAbstractButton* button : top->findChildren<QAbstractButton*>())
        if (shown(button)) captions << button->text();
    // Every tab's caption counts, whichever page is open, because the whole tab bar is on view.
    // The fields of the pages behind are not visible to top and drop out of the two loops above.
    for (const QTabWidget* tabs : top->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count() && shown(tabs); ++i)
            captions << tabs->tabText(i);
    // The captions are kept with their letter so that a clash can name them: "&Site" and "&Stop"
    // both fall under 's' and come out as "&Site / &Stop".
    QMap<QChar, QStringList> byLetter;
    for (const QString& caption : captions)
        if (const QChar letter = Mnemonic(caption); !letter.isNull()) byLetter[letter] << caption;
    QStringList clashes;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        if (it.value().size() > 1) clashes << it.value().join(" / ");
    return clashes;
}

// Gives each test its own folder, history file and set of windows. Secrets, notices and dialog
// answers go to members here, so a test reads them back without a keyring, a desktop notice or a
// person.
class ProjectsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test's body, but TearDown still runs; it copes with
        // windows being null.
        ASSERT_TRUE(folder.isValid());
        location = folder.filePath("history.sqlite").toStdString();
        // The environment is set before the windows are made, so settings looked up under this
        // variable fall in the temporary folder. Child processes started later inherit it too.
        qputenv("XDG_CONFIG_HOME", folder.filePath("config").toUtf8());
        qunsetenv("VELTRANE_DB");
        Dialogs::InstallScript(&script);
        windows = std::make_unique<AppWindows>(*qApp, ServiceHosts{}, nullptr);
        // A reference into the windows object: what is assigned here is what OpenProjects works
        // with, so it must be filled in before a test calls Open.
        ProjectsWindow::Setup& setup = windows->ProjectsSetup();
        setup.location = location;
        setup.program = VELTRANE_PROGRAM_PATH;
        // Returning true reports the secret as stored, so the dialog goes on to close as it would
        // with a working keyring.
        setup.storeSecret = [this](const std::string& name, const std::string& secret) {
            secrets.emplace_back(name, secret);
            return true;
        };
        setup.notify = [this](const std::string& title, const std::string& text) { notices.emplace_back(title, text); };
    }
    void TearDown() override {
        // The windows go first because their callbacks write to secrets and notices. Those members
        // are declared after windows and would otherwise be destroyed before it. The script also
        // stays installed until no window is left to ask it anything.
        windows.reset();
        Dialogs::InstallScript(nullptr);
    }

    // Writes through a connection of its own that closes on return, and hands the project back so
    // that a test can change it and store it again.
    Project StoredProject(const std::string& name, const std::string& site) {
        Project project;
        project.name = name;
        project.site = site;
        HistoryStore history(location);
        ProjectStore(history).Add(project);
        return project;
    }

    ProjectsWindow* Open() { return windows->OpenProjects(&windows->Main()); }

    // Runs the dialog Add or Edit opens: fill(dialog) types into it, then OK is pressed.
    void InDialog(ProjectsWindow* window, QPushButton* button, const std::function<void(ProjectDialog&)>& fill) {
        // Set only once fill has returned. A failed ASSERT in the callback leaves just the
        // callback, so the flag is what tells the test that its steps were cut short or never
        // began.
        bool ran = false;
        // Queued before the click because click() does not come back until the dialog is closed;
        // the zero timer fires inside the dialog's event loop. That is also why the callback may
        // hold this function's locals by reference.
        QTimer::singleShot(0, window, [&] {
            ProjectDialog* dialog = window->OpenDialog();
            ASSERT_NE(dialog, nullptr);
            // The callback calls TryAccept itself, which lets a test be refused, read the reason,
            // correct a field and try again in the same dialog.
            fill(*dialog);
            ran = true;
            // A dialog that is still open after the steps is rejected, otherwise click() would
            // wait for it for ever.
            if (dialog->isVisible()) dialog->reject();
        });
        button->click();
        EXPECT_TRUE(ran);
    }

    // Declared first and so destroyed last: the folder is removed after the objects that use files
    // in it.
    QTemporaryDir folder;
    std::string location;
    Dialogs::Script script;
    std::unique_ptr<AppWindows> windows;
    std::vector<std::pair<std::string, std::string>> secrets;
    std::vector<std::pair<std::string, std::string>> notices;
};

// The projects are stored as beta, alpha, so finding alpha in row 0 shows that the grid sorts by
// name and does not follow the order of storing.
TEST_F(ProjectsWindowTest, BothWindowsOpenItAndItListsTheStoredProjects) {
    StoredProject("beta", "https://beta.example/");
    StoredProject("alpha", "https://alpha.example/");
    for (QWidget* owner : {static_cast<QWidget*>(&windows->Main()), static_cast<QWidget*>(&windows->DeepLink())}) {
        auto* button = owner->findChild<QPushButton*>("bProjects");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        // Looked up beneath the window whose button was pressed, so a projects window belonging to
        // the other one would not satisfy the test.
        auto* window = owner->findChild<ProjectsWindow*>("ProjectsWindow");
        ASSERT_NE(window, nullptr) << owner->objectName().toStdString();
        EXPECT_TRUE(window->isVisible());
        auto* grid = window->findChild<QTableWidget*>("gProjects");
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(Cell(grid, 0, 0), "alpha");
        EXPECT_EQ(Cell(grid, 1, 1), "https://beta.example/");
        // A project that has never run, raised no alert and has no schedule: "none" for the last
        // run, "0" alerts and "by hand".
        EXPECT_EQ(Cell(grid, 0, 2), "none");
        EXPECT_EQ(Cell(grid, 0, 4), "0");
        EXPECT_EQ(Cell(grid, 0, 5), "by hand");
        window->close();
    }
}

TEST_F(ProjectsWindowTest, AddRefusesWhatTheCommandRefusesAndKeepsSecretsInTheKeyringOnly) {
    ProjectsWindow* window = Open();
    auto* add = window->findChild<QPushButton*>("bAddProject");
    // A refusal keeps the dialog open with the command's own message; a good project is stored.
    InDialog(window, add, [](ProjectDialog& d) {
        d.findChild<QLineEdit*>("edProjectName")->setText("shop");
        d.findChild<QLineEdit*>("edSite")->setText("https://shop.example/");
        // The hour 25 is out of range, so the schedule is refused although its shape is right.
        d.findChild<QLineEdit*>("edEvery")->setText("daily@25:00");
        d.TryAccept();
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.Refusal().contains("daily@")) << d.Refusal().toStdString();
        d.findChild<QLineEdit*>("edEvery")->setText("daily@07:30");
        d.findChild<QLineEdit*>("edMailTo")->setText("a@shop.example");
        // The refusals come one at a time: with the schedule mended, the next attempt gets as far
        // as the mail settings, and with those filled in the report's recipients are what is
        // missing.
        d.TryAccept();
        EXPECT_TRUE(d.Refusal().contains("--smtp")) << d.Refusal().toStdString(); // mail needs a relay
        d.findChild<QLineEdit*>("edSmtp")->setText("smtp://mail.shop.example:587");
        d.findChild<QLineEdit*>("edMailFrom")->setText("veltrane@shop.example");
        d.findChild<QLineEdit*>("edSmtpPassword")->setText("s3cret");
        // One rule is switched on and another off, while rank-drop is not touched, so the stored
        // rules show both changes and the number 3 that an untouched rule keeps.
        d.findChild<QCheckBox*>("chkRule_anchor")->setChecked(true);
        d.findChild<QCheckBox*>("chkRule_lost")->setChecked(false);
        d.findChild<QComboBox*>("cbReport")->setCurrentText("monthly");
        d.TryAccept();
        EXPECT_TRUE(d.Refusal().contains("--report-to")) << d.Refusal().toStdString();
        d.findChild<QLineEdit*>("edReportTo")->setText("client@shop.example, boss@shop.example");
        d.TryAccept();
        EXPECT_FALSE(d.isVisible()) << d.Refusal().toStdString();
    });
    // A separate connection to the same file: the project is found only if the dialog really
    // stored it. It stays open and is asked again after the edit.
    HistoryStore history(location);
    const std::optional<Project> stored = ProjectStore(history).Find("shop");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->schedule.kind, ScheduleKind::Daily);
    EXPECT_EQ(stored->channels.mailTo, std::vector<std::string>{"a@shop.example"});
    EXPECT_TRUE(stored->rules.On(AlertRule::Anchor));
    EXPECT_FALSE(stored->rules.On(AlertRule::Lost));
    EXPECT_EQ(stored->rules.Number(AlertRule::RankDrop), 3);
    // The recipients typed as one text are split at the comma and trimmed, so the second address
    // has no leading space.
    EXPECT_EQ(stored->report, (ProjectReport{ReportEvery::Monthly, {"client@shop.example", "boss@shop.example"}}));
    EXPECT_EQ(ProjectDefinitionJson(*stored).find("s3cret"), std::string::npos);
    ASSERT_EQ(secrets.size(), 1u);
    // The entry's name joins the channel and the project, "smtp/shop", so the passwords of two
    // projects are kept apart.
    EXPECT_EQ(secrets[0], (std::pair<std::string, std::string>{"smtp/shop", "s3cret"}));

    // Edit shows the stored fields and changes only what is changed.
    ASSERT_TRUE(window->SelectProject("shop"));
    InDialog(window, window->findChild<QPushButton*>("bEditProject"), [](ProjectDialog& d) {
        // The name is what the project is found by and part of its keyring entry, so an edit may
        // not change it.
        EXPECT_TRUE(d.findChild<QLineEdit*>("edProjectName")->isReadOnly());
        EXPECT_EQ(d.findChild<QLineEdit*>("edEvery")->text(), "daily@07:30");
        EXPECT_EQ(d.findChild<QLineEdit*>("edMailTo")->text(), "a@shop.example");
        // The stored password is not shown again. An empty field therefore has to mean
        // "unchanged", which the last check of this test confirms.
        EXPECT_TRUE(d.findChild<QLineEdit*>("edSmtpPassword")->text().isEmpty());
        EXPECT_EQ(d.findChild<QComboBox*>("cbReport")->currentText(), "monthly");
        EXPECT_EQ(d.findChild<QLineEdit*>("edReportTo")->text(), "client@shop.example, boss@shop.example");
        d.findChild<QComboBox*>("cbReport")->setCurrentText("none");
        d.findChild<QLineEdit*>("edWebhook")->setText("https://hooks.shop.example/in");
        // Only the recipients are cleared; the relay and sender fields keep their text, and the
        // dialog must still accept this.
        d.findChild<QLineEdit*>("edMailTo")->clear();
        d.TryAccept();
        EXPECT_FALSE(d.isVisible()) << d.Refusal().toStdString();
    });
    const std::optional<Project> edited = ProjectStore(history).Find("shop");
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->channels.mailTo.empty());
    EXPECT_EQ(edited->channels.webhookUrl, "https://hooks.shop.example/in");
    EXPECT_EQ(edited->schedule, stored->schedule);
    // The recipients were still in their field when "none" was chosen. Equality with a default
    // report shows that they are dropped along with the interval.
    EXPECT_EQ(edited->report, ProjectReport{});
    EXPECT_EQ(secrets.size(), 1u); // an empty secret field leaves the keyring alone
}

TEST_F(ProjectsWindowTest, SecretFieldsArePasswordsAndEveryControlIsInTheTabChain) {
    ProjectsWindow* window = Open();
    // This dialog is never shown. MnemonicClashes can still examine it because isVisibleTo answers
    // as if the top window were on screen.
    ProjectDialog dialog(std::nullopt, ApplyProjectFormByCommandRules, window);
    for (const char* name : {"edSmtpPassword", "edWebhookSecret"})
        EXPECT_EQ(dialog.findChild<QLineEdit*>(name)->echoMode(), QLineEdit::Password) << name;
    for (QWidget* top : {static_cast<QWidget*>(window), static_cast<QWidget*>(&dialog)}) {
        for (QWidget* control : top->findChildren<QWidget*>()) {
            // Buttons, line edits and item views are held to the rule; labels, frames and other
            // widgets are passed over.
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
                !qobject_cast<QAbstractItemView*>(control))
                continue;
            // Every control of ours is named; Qt's own (a tab bar's scroll arrows) are not.
            if (control->objectName().isEmpty()) continue;
            EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();
        }
    }
    // The window's chain, by Tab from the projects grid, passes each of its commands.
    window->show();
    QStringList reached;
    QWidget* at = window->findChild<QTableWidget*>("gProjects");
    // The focus chain is a ring that also holds widgets Tab skips, so the walk filters by focus
    // policy and ends when it is back at the grid. The test i == 0 lets it leave the grid in the
    // first place, and 200 steps bound it if the grid is not met again.
    for (int i = 0; i < 200 && at && (i == 0 || at->objectName() != "gProjects"); ++i, at = at->nextInFocusChain())
        if (at->focusPolicy() & Qt::TabFocus) reached << at->objectName();
    // In the order the window shows them.
    EXPECT_LT(reached.indexOf("bAddProject"), reached.indexOf("bRunProject"));
    EXPECT_LT(reached.indexOf("bTestAlert"), reached.indexOf("gAlerts"));
    // Needed beside the order checks: indexOf gives -1 for a missing name, and -1 is less than any
    // position.
    for (const char* name : {"bAddProject", "bEditProject", "bRunProject", "bStopProject", "bTestAlert", "bReport",
                             "gAlerts", "bOpenAlertRun", "bClose"})
        EXPECT_TRUE(reached.contains(name)) << name << " " << reached.join(' ').toStdString();
    // Mnemonics on the commands and the two lists, each letter once in what is shown at a time.
    for (const char* name : {"bAddProject", "bEditProject", "bRunProject", "bStopProject", "bTestAlert",
                             "bOpenAlertRun"})
        EXPECT_TRUE(window->findChild<QPushButton*>(name)->text().contains('&')) << name;
    for (const char* name : {"lblProjects", "lblAlerts"})
        EXPECT_FALSE(Mnemonic(window->findChild<QLabel*>(name)->text()).isNull()) << name;
    // Compared as text rather than by count, so a failure prints the captions that clash.
    EXPECT_EQ(MnemonicClashes(window).join("; ").toStdString(), "");
    auto* tabs = dialog.findChild<QTabWidget*>("tabsProject");
    // Each page is examined while it is the open one, since only then are its fields visible. Two
    // pages may use the same letter, but a page may not clash with itself, the tab captions or the
    // dialog's buttons.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        EXPECT_EQ(MnemonicClashes(&dialog).join("; ").toStdString(), "") << tabs->tabText(page).toStdString();
    }
}

TEST_F(ProjectsWindowTest, AlertsShowNewestFirstAndOpenTheirRunInTheWindowOfItsKind) {
    StoredProject("site", "https://site.example/");
    long long linkRun = 0, keywordRun = 0;
    {
        // This connection closes at the end of the block, so the runs and alerts are in place
        // before the window first reads them.
        HistoryStore history(location);
        linkRun = history.BeginRun(RunKind::Backlinks, "site.example", "", "details", true, "site");
        history.FinishRun(linkRun, RunState::Complete);
        keywordRun = history.BeginRun(RunKind::Keywords, "shoes", "", "", false, "site");
        history.FinishRun(keywordRun, RunState::Complete);
        ProjectStore projects(history);
        // The link run's alert is added first and the keyword run's second, so newest first must
        // put rank-drop in row 0 and lost in row 1.
        projects.AddAlerts({"site", "https://site.example/", linkRun, 0, {{AlertRule::Lost, "http://a.example/", "OK",
                                                                            "Not found"}}},
                           {});
        projects.AddAlerts({"site", "https://site.example/", keywordRun, 0, {{AlertRule::RankDrop, "shoes", "3", "9"}}},
                           {});
    }
    ProjectsWindow* window = Open();
    auto* alerts = window->findChild<QTableWidget*>("gAlerts");
    ASSERT_EQ(alerts->rowCount(), 2);
    EXPECT_EQ(Cell(alerts, 0, 1), "rank-drop");
    EXPECT_EQ(Cell(alerts, 1, 1), "lost");
    EXPECT_EQ(Cell(alerts, 1, 2), "http://a.example/");
    EXPECT_EQ(Cell(window->findChild<QTableWidget*>("gProjects"), 0, 4), "2");

    // A picture of the window for a person to look at, when VELTRANE_SCREENSHOT_DIR names a folder.
    if (const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        window->show();
        // Waiting turns the event loop, which lets the window lay itself out and paint before it
        // is grabbed.
        QTest::qWait(300);
        window->grab().save(QString::fromUtf8(dir) + "/projects-window.png");
        windows->Main().show();
        QTest::qWait(300);
        windows->Main().grab().save(QString::fromUtf8(dir) + "/main-window-projects.png");
        ProjectDialog dialog(std::nullopt, ApplyProjectFormByCommandRules, window);
        dialog.show();
        dialog.findChild<QTabWidget*>("tabsProject")->setCurrentIndex(3);
        QTest::qWait(300);
        dialog.grab().save(QString::fromUtf8(dir) + "/project-dialog-channels.png");
        dialog.findChild<QTabWidget*>("tabsProject")->setCurrentIndex(2);
        QTest::qWait(100);
        dialog.grab().save(QString::fromUtf8(dir) + "/project-dialog-alerts.png");
    }
    auto* open = window->findChild<QPushButton*>("bOpenAlertRun");
    // Enter on the alert opens its run, as Open does.
    alerts->selectRow(0);
    // Row 0 belongs to the keyword run, which opens in the main window; the run's number in the
    // title shows that the right one was loaded.
    QTest::keyClick(alerts, Qt::Key_Return);
    EXPECT_TRUE(windows->Main().windowTitle().contains("run " + QString::number(keywordRun)))
        << windows->Main().windowTitle().toStdString();
    // Row 1 belongs to the link-check run, so this time it is the other window that must appear,
    // with that run's number.
    alerts->selectRow(1);
    open->click();
    EXPECT_TRUE(windows->DeepLink().isVisible());
    EXPECT_TRUE(windows->DeepLink().windowTitle().contains("run " + QString::number(linkRun)))
        << windows->DeepLink().windowTitle().toStdString();
    windows->DeepLink().hide();
}

TEST_F(ProjectsWindowTest, RunNowRunsTheProjectAsTheCommandDoesAndEndsWithANotice) {
    StandinProcess standin;
    // A child takes its environment at the moment it starts, so the hosts have to be set before
    // Run is clicked.
    qputenv("VELTRANE_PAGERANK_HOST", QByteArray::fromStdString(standin.hostPort()));
    qputenv("VELTRANE_SEARCH_HOST", QByteArray::fromStdString(standin.hostPort()));
    qputenv("VELTRANE_LINK_INDEX_HOST", QByteArray::fromStdString(standin.hostPort()));
    std::ifstream in(std::string(VELTRANE_TEST_DATA) + "/backlinks/details-run.csv");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at; (at = text.find("{PORT}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(standin.port()));
    const std::string list = folder.filePath("links.csv").toStdString();
    // The temporary stream is flushed and closed at the end of this statement, so the child later
    // finds the whole list.
    std::ofstream(list) << text;
    Project project = StoredProject("garden", "http://garden-tools-3.com/");
    project.linkList = list;
    {
        HistoryStore history(location);
        ProjectStore(history).Update(project);
    }
    ProjectsWindow* window = Open();
    ASSERT_TRUE(window->SelectProject("garden"));
    auto* run = window->findChild<QPushButton*>("bRunProject");
    // The click starts the child and returns at once. The checks below see the running state, with
    // Run disabled and Stop enabled, because no event has been handled in between.
    run->click();
    EXPECT_TRUE(window->Running());
    EXPECT_FALSE(run->isEnabled());
    EXPECT_TRUE(window->findChild<QPushButton*>("bStopProject")->isEnabled());
    // The child's output and its end arrive through the event loop, which this wait keeps turning
    // for up to 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->Running(), 60000);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "Veltrane: garden");
    // rfind with position 0 tests the start only, so whatever the command adds after the count
    // does not matter.
    EXPECT_EQ(notices[0].second.rfind("done: project garden: 0 alerts raised", 0), 0u) << notices[0].second;
    const auto* grid = window->findChild<QTableWidget*>("gProjects");
    EXPECT_TRUE(Cell(grid, 0, 2).startsWith("run ")) << Cell(grid, 0, 2).toStdString();
    EXPECT_EQ(Cell(grid, 0, 3), "complete");
    EXPECT_EQ(window->findChild<QProgressBar*>("barProjectRun")->value(), 100);
    EXPECT_TRUE(run->isEnabled());
}

// What a run started from the windows is given: the hosts the windows were started with (the
// defaults need no word) and the source options as typed, which override the project's own.
TEST(ProjectRunOptions, AreTheWindowsHostsAndSourceOptions) {
    // Cleared so that a value inherited from the shell cannot add to the options expected below.
    qunsetenv("VELTRANE_CA_FILE");
    const CommandLine line =
        ParseCommandLine({"veltrane-windows", "--links", "moz", "--pagerank-host", "127.0.0.1:8180", "--db", "h.sqlite",
                          "--moz-url=http://127.0.0.1:8180/moz"});
    ASSERT_EQ(line.error, "");
    // The host comes first although it was typed after --links, --db is not passed on, and an
    // option typed with '=' stays one word.
    EXPECT_EQ(ProjectRunOptions(line), (std::vector<std::string>{"--pagerank-host", "127.0.0.1:8180", "--links", "moz",
                                                                 "--moz-url=http://127.0.0.1:8180/moz"}));
}

// The rank fields on their page, the search service chosen from the keyboard: the search page
// cannot track ranks, as the command says; a search service can, and Edit shows it again.
TEST_F(ProjectsWindowTest, AddsARankTrackingProjectWithItsSearchService) {
    ProjectsWindow* window = Open();
    InDialog(window, window->findChild<QPushButton*>("bAddProject"), [](ProjectDialog& d) {
        d.findChild<QLineEdit*>("edProjectName")->setText("ranks");
        d.findChild<QLineEdit*>("edSite")->setText("https://shop.example/");
        d.findChild<QLineEdit*>("edRankDomain")->setText("www.shop.example");
        d.findChild<QLineEdit*>("edCompetitors")->setText("a.example, b.example");
        // Entries are parted by a blank or a semicolon, yet the comma and blank in "Berlin,
        // Germany" belong to the place. The text gives three markets, and "us:en", which names no
        // device, is completed to "us:en:desktop".
        d.findChild<QLineEdit*>("edMarkets")->setText("us:en gb:en:mobile; de:de:desktop:Berlin, Germany");
        d.findChild<QSpinBox*>("spDepth")->setValue(30);
        d.TryAccept();
        EXPECT_TRUE(d.Refusal().contains("asks a search service")) << d.Refusal().toStdString();
        auto* search = d.findChild<QComboBox*>("cbRankSearch");
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(search->currentText(), "page");
        search->setFocus();
        // On a closed combo box the Down key moves to the next entry without opening the list,
        // here from "page" to "serpapi".
        QTest::keyClick(search, Qt::Key_Down);
        EXPECT_EQ(search->currentText(), "serpapi");
        d.TryAccept();
        EXPECT_FALSE(d.isVisible()) << d.Refusal().toStdString();
    });
    {
        HistoryStore history(location);
        const std::optional<Project> stored = ProjectStore(history).Find("ranks");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->rankDomain, "shop.example");
        EXPECT_EQ(stored->competitors, (std::vector<std::string>{"a.example", "b.example"}));
        EXPECT_EQ(stored->markets,
                  (std::vector<std::string>{"us:en:desktop", "gb:en:mobile", "de:de:desktop:Berlin, Germany"}));
        EXPECT_EQ(stored->depth, 30);
        EXPECT_EQ(stored->search, SearchSource::SerpApi);
    }
    ASSERT_TRUE(window->SelectProject("ranks"));
    InDialog(window, window->findChild<QPushButton*>("bEditProject"), [](ProjectDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>("cbRankSearch")->currentText(), "serpapi");
        EXPECT_EQ(d.findChild<QLineEdit*>("edRankDomain")->text(), "shop.example");
        // Shown in the stored form, with the device filled in and semicolons between markets,
        // which the same field can read again.
        EXPECT_EQ(d.findChild<QLineEdit*>("edMarkets")->text(),
                  "us:en:desktop; gb:en:mobile; de:de:desktop:Berlin, Germany");
    });
}

TEST(ProjectRunProgress, ReadsThePercentOfAProgressLine) {
    EXPECT_EQ(ProgressPercentOfLine("links: 30% (3 of 10) after 2s"), 30);
    EXPECT_EQ(ProgressPercentOfLine("links: 100% (10 of 10) after 9s"), 100);
    EXPECT_EQ(ProgressPercentOfLine("veltrane: project p: 2 alerts raised"), std::nullopt);
    // The line has the shape of progress, but 1000 is above 100, so it gives no value rather than
    // a capped one.
    EXPECT_EQ(ProgressPercentOfLine("x: 1000% (1 of 1)"), std::nullopt);
    // Code 6 still counts as done. The program's own "veltrane: " is cut from its last line and
    // the rest follows the colon.
    EXPECT_EQ(RunOutcomeText(6, false, "veltrane: mail: 2 alerts not delivered"),
              "done, but an alert could not be delivered (it waits in the outbox): mail: 2 alerts not delivered");
    // With no last line there is nothing to add, so the text ends without a colon.
    EXPECT_EQ(RunOutcomeText(130, false, ""), "stopped");
}

} // namespace

} // namespace veltrane
