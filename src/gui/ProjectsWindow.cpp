/*
 * Lists the projects kept in the history and lets the user edit, run and report on them. Reload is
 * the centre: it drops the cached store, rebuilds the project rows, restores the selection and
 * then refreshes the alerts, the rankings and the buttons. Choosing another row triggers that same
 * refresh through a signal. Database access goes through Store, which opens the history on demand,
 * and a HistoryError ends up in the status line or an error box. The state of child_ decides which
 * buttons are enabled and whether closing the window may delete it.
 */
#include "gui/ProjectsWindow.h"

#include "core/Text.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/ProjectRankings.h"
#include "gui/ReportDialog.h"
#include "gui/UiText.h"
#include "gui/WindowPlacement.h"
#include "store/ProjectStore.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

// Column 0 of each project row carries the project's name under this role; lookups use it rather
// than the displayed text.
constexpr int kProjectNameRole = Qt::UserRole;

QTableWidget* PlainTable(QWidget* parent, const char* name, const QStringList& titles) {
    auto* table = Named(new QTableWidget(0, static_cast<int>(titles.size()), parent), name);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setWordWrap(false);
    table->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

// The row must already exist, since setItem does not add rows. The table owns the new items and
// deletes those they replace.
void SetRow(QTableWidget& table, int row, const std::vector<std::string>& cells) {
    for (std::size_t column = 0; column < cells.size(); ++column)
        table.setItem(row, static_cast<int>(column), new QTableWidgetItem(ToQ(cells[column])));
}

// Text for a caption with a mnemonic of its own: an '&' in a name or path is shown as one.
std::string AsCaptionText(const std::string& text) {
    // "R&D" becomes "R&&D", which Qt draws as "R&D"; a single '&' would disappear and make the D a
    // shortcut.
    std::string caption;
    for (const char c : text)
        caption += c == '&' ? std::string("&&") : std::string(1, c);
    return caption;
}

// "2027-01-01T14:41:05Z" as "2027-01-01 14:41".
std::string ShortTime(const std::string& iso) {
    // Characters 0 to 9 are the date and 11 to 15 the hour and minute, so 16 characters are
    // enough. The length is tested before index 10 is read, and text of another shape, empty
    // included, comes back unchanged.
    if (iso.size() >= 16 && iso[10] == 'T') return iso.substr(0, 10) + " " + iso.substr(11, 5);
    return iso;
}

// The newer of the project's newest link check and newest keyword run.
std::string NextDueText(const ProjectStore& projects, const Project& project) {
    // Without a schedule the cell says "by hand". With one it shows the due time, or the schedule
    // itself when the store gives no due time.
    if (project.schedule.kind == ScheduleKind::None) return "by hand";
    const std::string due = projects.NextDue(project.name);
    return due.empty() ? ScheduleText(project.schedule) : ShortTime(due);
}

QPushButton* RowButton(QWidget* parent, QHBoxLayout* row, const char* name, const char* caption) {
    auto* button = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
    // Buttons in a QDialog are auto-default, so Enter could press one while the user means to
    // activate a table row.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

} // namespace

// The order matters: the layout needs setup_ for the rankings page, the connections need the
// widgets, and Reload fills what the layout made.
ProjectsWindow::ProjectsWindow(Setup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName("ProjectsWindow");
    setWindowTitle(QStringLiteral("Projects"));
    BuildLayout();
    ConnectControls();
    Reload();
}

// A child that is still alive is killed and given up to three seconds to end before the window
// goes.
ProjectsWindow::~ProjectsWindow() {
    if (child_ && child_->state() != QProcess::NotRunning) {
        child_->kill();
        child_->waitForFinished(3000);
    }
}

void ProjectsWindow::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    locationLabel_ = Named(new QLabel(this), "lblProjects");
    layout->addWidget(locationLabel_);
    projects_ = PlainTable(this, "gProjects", {"Project", "Site", "Last run", "State", "Alerts", "Next due"});
    layout->addWidget(projects_, 2);
    auto* actions = new QHBoxLayout();
    // The letters after '&' differ throughout this window: A, E, R, T, L, P and then S, K, O, C
    // and J. A new caption needs a free one, because a shared letter makes Alt plus that letter
    // ambiguous.
    addButton_ = RowButton(this, actions, "bAddProject", "&Add...");
    editButton_ = RowButton(this, actions, "bEditProject", "&Edit...");
    runButton_ = RowButton(this, actions, "bRunProject", "&Run now");
    stopButton_ = RowButton(this, actions, "bStopProject", "S&top");
    testButton_ = RowButton(this, actions, "bTestAlert", "Test a&lerts");
    reportButton_ = RowButton(this, actions, "bReport", "Re&port...");
    actions->addStretch();
    layout->addLayout(actions);
    auto* runRow = new QHBoxLayout();
    progress_ = Named(new QProgressBar(this), "barProjectRun");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setMaximumWidth(200);
    runStatus_ = Named(new QLabel(this), "lblProjectRun");
    runStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A run's long line is cut at the window's edge rather than widening the window.
    runStatus_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    runRow->addWidget(progress_);
    runRow->addWidget(runStatus_, 1);
    layout->addLayout(runRow);
    pages_ = Named(new QTabWidget(this), "tabsProject");
    auto* alertsPage = new QWidget(pages_);
    auto* alertsLayout = new QVBoxLayout(alertsPage);
    alertsLabel_ = Named(new QLabel(QStringLiteral("Alert&s, newest first:"), alertsPage), "lblAlerts");
    alertsLayout->addWidget(alertsLabel_);
    alertsTable_ = PlainTable(alertsPage, "gAlerts", {"Raised", "Rule", "Subject", "Old", "New", "Run"});
    // Lets the label's shortcut, Alt+S, move the focus to the alerts table.
    alertsLabel_->setBuddy(alertsTable_);
    alertsLayout->addWidget(alertsTable_);
    pages_->addTab(alertsPage, QStringLiteral("Alerts"));
    rankings_ = Named(new ProjectRankingsPage(setup_.rankFigures, pages_), "pageRankings");
    pages_->addTab(rankings_, QStringLiteral("Ran&kings"));
    layout->addWidget(pages_, 3);
    auto* bottom = new QHBoxLayout();
    openButton_ = RowButton(this, bottom, "bOpenAlertRun", "&Open run");
    bottom->addStretch();
    closeButton_ = RowButton(this, bottom, "bClose", "&Close");
    layout->addLayout(bottom);
    // The keyboard order from top to bottom. setTabOrder links two neighbours at a time, so twelve
    // widgets need eleven calls, and the loop stops one short of the end. It has to come after all
    // of them are created.
    QWidget* chain[] = {projects_,     addButton_,       editButton_,  runButton_,         stopButton_, testButton_,
                        reportButton_, pages_->tabBar(), alertsTable_, rankings_->Table(), openButton_, closeButton_};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // Room for the rankings table and its chart below the projects.
    resize(900, 720);
}

void ProjectsWindow::ConnectControls() {
    connect(addButton_, &QPushButton::clicked, this, &ProjectsWindow::AddProject);
    connect(editButton_, &QPushButton::clicked, this, &ProjectsWindow::EditProject);
    connect(runButton_, &QPushButton::clicked, this, &ProjectsWindow::RunProject);
    connect(stopButton_, &QPushButton::clicked, this, &ProjectsWindow::StopProject);
    connect(testButton_, &QPushButton::clicked, this, &ProjectsWindow::TestAlert);
    connect(reportButton_, &QPushButton::clicked, this, &ProjectsWindow::ReportOnProject);
    connect(openButton_, &QPushButton::clicked, this, &ProjectsWindow::OpenAlertRun);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::close);
    // UpdateButtons comes last because it enables Open run from the selection that ShowAlerts has
    // just made in the alerts table.
    connect(projects_, &QTableWidget::itemSelectionChanged, this, [this] {
        ShowAlerts();
        ShowRankings();
        UpdateButtons();
    });
    // Enter on a row, as a double click: edit the project, open the alert's run.
    connect(projects_, &QTableWidget::activated, this, &ProjectsWindow::EditProject);
    connect(alertsTable_, &QTableWidget::itemSelectionChanged, this, &ProjectsWindow::UpdateButtons);
    connect(alertsTable_, &QTableWidget::activated, this, &ProjectsWindow::OpenAlertRun);
}

void ProjectsWindow::ReportOnProject() {
    const std::string name = ChosenProject();
    if (name.empty()) return;
    auto* dialog = new ReportDialog({setup_.location, name, {}, setup_.program, setup_.programArgs}, this);
    // open() returns at once, so the dialog must live on the heap and delete itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ProjectsWindow::ShowProblem(const std::string& message) {
    runStatus_->setText(ToQ(message));
}

// Opens the history at first use and keeps it. Null means that the history is off or could not be
// opened; a failure is shown but not remembered, so the next call tries again. The pointer belongs
// to the window and dies with the next Reload, so callers fetch it afresh rather than keep it.
HistoryStore* ProjectsWindow::Store() {
    if (store_) return store_.get();
    if (setup_.location.empty()) return nullptr;
    try {
        store_ = std::make_unique<HistoryStore>(setup_.location);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
    return store_.get();
}

void ProjectsWindow::Reload() {
    // Read before the rows are rebuilt, since the name is looked up in the table itself.
    const std::string chosen = ChosenProject();
    store_.reset(); // what a run or another program wrote since is read anew
    std::vector<std::vector<std::string>> rows;
    if (setup_.location.empty()) {
        locationLabel_->setText(QStringLiteral("Projects live in the history, and it is off (--no-history)."));
    } else if (HistoryStore* store = Store()) {
        try {
            const ProjectStore projects(*store);
            for (const Project& project : projects.All()) {
                const std::optional<RunRecord> last = projects.NewestRun(project.name, std::nullopt); // any kind
                // A test alert is a child too, but childIsRun_ keeps it from showing its project
                // as running.
                const bool running = Running() && childIsRun_ && childProject_ == project.name;
                rows.push_back({project.name, project.site,
                                last ? "run " + std::to_string(last->id) + " of " + ShortTime(last->started) : "none",
                                running ? "running"
                                : last  ? std::string(RunStateName(last->state))
                                        : "",
                                std::to_string(projects.AlertCount(project.name)), NextDueText(projects, project)});
            }
            locationLabel_->setText(ToQ("Pro&jects in " + AsCaptionText(setup_.location) + ":"));
            locationLabel_->setBuddy(projects_);
        } catch (const HistoryError& e) {
            // Rows gathered before the failure are still listed below.
            ShowProblem(e.what());
        }
    }
    // Filling and selecting would otherwise fire the selection signal and refresh the alerts and
    // rankings for passing states. The three calls at the end do this once, for the final
    // selection, and are needed because the signal is blocked.
    const QSignalBlocker blocker(projects_);
    projects_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SetRow(*projects_, static_cast<int>(row), rows[row]);
        // SetRow has to come first, as it creates the item that receives the name.
        projects_->item(static_cast<int>(row), 0)->setData(kProjectNameRole, ToQ(rows[row][0]));
    }
    projects_->resizeColumnsToContents();
    // When the chosen project is gone, or none was chosen, the first row is taken; an empty table
    // leaves nothing chosen.
    if (!SelectProject(chosen) && projects_->rowCount() > 0) projects_->selectRow(0);
    ShowAlerts();
    ShowRankings();
    UpdateButtons();
}

// Outside Reload, a change of row here fires the selection signal, which refreshes the alerts,
// rankings and buttons.
bool ProjectsWindow::SelectProject(const std::string& name) {
    for (int row = 0; row < projects_->rowCount(); ++row)
        if (FromQ(projects_->item(row, 0)->data(kProjectNameRole).toString()) == name) {
            projects_->selectRow(row);
            return true;
        }
    return false;
}

// The result is empty when no row is selected, and callers take that as "no project". Any selected
// cell will do to find the row, because whole rows are selected.
std::string ProjectsWindow::ChosenProject() const {
    const QList<QTableWidgetItem*> chosen = projects_->selectedItems();
    if (chosen.isEmpty()) return {};
    return FromQ(projects_->item(chosen.front()->row(), 0)->data(kProjectNameRole).toString());
}

// alerts_ and the table's rows run in parallel: row 2 shows alerts_[2], and OpenAlertRun depends
// on that, so both are replaced together. Clearing first means that a failed read leaves an empty
// list instead of another project's alerts.
void ProjectsWindow::ShowAlerts() {
    alerts_.clear();
    const std::string name = ChosenProject();
    if (!name.empty())
        if (HistoryStore* store = Store()) try {
                alerts_ = ProjectStore(*store).Alerts(name);
            } catch (const HistoryError& e) {
                ShowProblem(e.what());
            }
    alertsTable_->setRowCount(static_cast<int>(alerts_.size()));
    for (std::size_t row = 0; row < alerts_.size(); ++row) {
        const StoredAlert& a = alerts_[row];
        SetRow(*alertsTable_, static_cast<int>(row),
               {ShortTime(a.raised), std::string(AlertRuleName(a.alert.rule)), a.alert.subject, a.alert.oldValue,
                a.alert.newValue, std::to_string(a.run)});
    }
    alertsTable_->resizeColumnsToContents();
    // The newest alert is selected, so Open run is ready to use without a click.
    if (!alerts_.empty()) alertsTable_->selectRow(0);
    alertsLabel_->setText(ToQ("Alert&s of " + (name.empty() ? std::string("the chosen project") : AsCaptionText(name)) +
                              ", newest first (" + std::to_string(alerts_.size()) + "):"));
}

// With no project chosen the page gets a null store and shows its prompt.
void ProjectsWindow::ShowRankings() {
    const std::string name = ChosenProject();
    try {
        rankings_->Show(name.empty() ? nullptr : Store(), name);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

// Has to be called after each change to the selection or the child. Edit and Report stay available
// during a run, while Run and Test wait for the child to end, as there is a single child_.
void ProjectsWindow::UpdateButtons() {
    const bool chosen = !ChosenProject().empty();
    const bool running = Running();
    addButton_->setEnabled(!setup_.location.empty());
    editButton_->setEnabled(chosen);
    reportButton_->setEnabled(chosen);
    runButton_->setEnabled(chosen && !running);
    testButton_->setEnabled(chosen && !running);
    // Stop applies to project runs and not to test alerts, and goes grey once it has been pressed
    // for this child.
    stopButton_->setEnabled(running && childIsRun_ && !childStopped_);
    openButton_->setEnabled(!alertsTable_->selectedItems().isEmpty());
}

// A child that is still starting counts as running, so a second one cannot be started in that gap.
bool ProjectsWindow::Running() const {
    return child_ && child_->state() != QProcess::NotRunning;
}

void ProjectsWindow::AddProject() {
    EditInDialog(std::nullopt);
}

void ProjectsWindow::EditProject() {
    const std::string name = ChosenProject();
    HistoryStore* store = name.empty() ? nullptr : Store();
    if (!store) return;
    try {
        // The project is read from the store again rather than taken from the table, so the dialog
        // starts from what is stored now.
        const std::optional<Project> project = ProjectStore(*store).Find(name);
        if (!project) return Reload(); // removed meanwhile
        EditInDialog(project);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

void ProjectsWindow::EditInDialog(const std::optional<Project>& editing) {
    ProjectDialog dialog(editing, setup_.applyForm, this);
    // exec runs its own event loop, so other code can reach the dialog through OpenDialog
    // meanwhile. The pointer is cleared as soon as exec returns, since the dialog lives on the
    // stack.
    dialog_ = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    dialog_ = nullptr;
    if (!accepted) return;
    // Asked for only now, because a Reload while the dialog was open may have closed the earlier
    // store.
    HistoryStore* store = Store();
    if (!store) return;
    try {
        ProjectStore projects(*store);
        if (editing)
            projects.Update(dialog.Result());
        else
            projects.Add(dialog.Result());
    } catch (const HistoryError& e) {
        Dialogs::Error(this, e.what());
        // Leaving here keeps secrets out of the keyring for a project that was not stored.
        return;
    }
    KeepSecrets(dialog, dialog.Result().name);
    Reload();
    // Reload restores the earlier choice, so a project just added has to be chosen explicitly.
    SelectProject(dialog.Result().name);
}

// Each secret is kept under its kind and project: for a project "shop" the names are "smtp/shop"
// and "webhook/shop". A blank field is skipped, which leaves an existing keyring entry alone. The
// project is already stored at this point, so a refusal costs just the secret and is reported in
// one message.
void ProjectsWindow::KeepSecrets(const ProjectDialog& dialog, const std::string& project) {
    std::vector<std::string> refused;
    for (const auto& [kind, secret] : {std::pair{"smtp", dialog.SmtpPassword()}, {"webhook", dialog.WebhookSecret()}}) {
        if (secret.empty()) continue;
        // Having no storeSecret function counts as a refusal, so the user still hears of it.
        if (!setup_.storeSecret || !setup_.storeSecret(std::string(kind) + "/" + project, secret))
            refused.emplace_back(kind);
    }
    if (!refused.empty())
        Dialogs::Error(this, "No keyring took the " +
                                 std::string(refused.size() == 2    ? "SMTP password and webhook secret"
                                             : refused[0] == "smtp" ? "SMTP password"
                                                                    : "webhook secret") +
                                 "; set VELTRANE_SMTP_PASSWORD or VELTRANE_WEBHOOK_SECRET for the runs instead.");
}

void ProjectsWindow::OpenAlertRun() {
    const QList<QTableWidgetItem*> chosen = alertsTable_->selectedItems();
    if (chosen.isEmpty() || !setup_.openRun) return;
    const std::size_t row = static_cast<std::size_t>(chosen.front()->row());
    // The row is checked against alerts_ before it is used as an index, and the store is not
    // opened for a row out of range.
    HistoryStore* store = row < alerts_.size() ? Store() : nullptr;
    if (!store) return;
    try {
        // An alert can outlast the run that raised it, so a missing run is an ordinary case with
        // its own message.
        const std::optional<RunRecord> run = store->Run(alerts_[row].run);
        if (!run) {
            Dialogs::Information(this, "Run " + std::to_string(alerts_[row].run) + " is no longer in the history.");
            return;
        }
        if (run->kind == RunKind::Rank) {
            // Rank runs have no window of their own: the project's rankings show them.
            pages_->setCurrentWidget(rankings_);
            return;
        }
        // The store passed here is the window's own, and the next Reload destroys it.
        setup_.openRun(*store, *run);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

// open is a QPointer, so it turns null by itself when the window is deleted and the next call
// builds a new one. setup is used just for a new window; one that exists keeps the setup it was
// built with.
ProjectsWindow* ShowProjectsWindow(QPointer<ProjectsWindow>& open, ProjectsWindow::Setup setup, QWidget* owner) {
    if (!open) {
        open = new ProjectsWindow(std::move(setup), owner);
        // Closing during a run merely hides the window, because deleting it would kill the child
        // in the destructor. open still points to it, so calling this function again brings the
        // same window back. Otherwise deleteLater puts the deletion off until the signal has been
        // handled.
        QObject::connect(open.data(), &QDialog::finished, open.data(), [window = open.data()] {
            if (!window->Running()) window->deleteLater();
        });
        CentreOnScreenOf(open, owner);
    } else {
        open->Reload();
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace veltrane
