#pragma once

// The projects window (object name "ProjectsWindow"), opened by "Projects..." in either
// window, not modally: the projects with their last run, its state, their alert count and
// when they are next due; Add and Edit in the project dialog; Run now and Stop; Test alerts;
// and the chosen project's alerts, newest first, each run opened in the window of its kind.
//
// A project runs as a child process of the program, `veltrane project run NAME`, exactly as
// from a shell or a timer: the window reads its progress lines and its exit status, and a
// stop is the interrupt a terminal would send. So a run the window starts cannot freeze it,
// and its alerts, outbox and delivery are the command's own.

#include "core/Alert.h"
#include "core/RankFigures.h"
#include "gui/ProjectDialog.h"
#include "store/HistoryStore.h"

#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace veltrane {

class ProjectRankingsPage;

struct StoredAlert;

class ProjectsWindow final : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        std::string location; // the history, as the windows record it
        ApplyProjectForm applyForm;
        // The program that runs `project run NAME --db LOCATION` and `project test-alert`,
        // and the program's own options the windows were started with (service hosts, CA
        // bundle, data sources), given after the command as a shell would give them.
        std::string program;
        std::vector<std::string> programArgs;
        // Keeps a secret in the keyring ("smtp/PROJECT", "webhook/PROJECT"); false when none took it.
        std::function<bool(const std::string& name, const std::string& secret)> storeSecret;
        // Shows a run in the window of its kind.
        std::function<void(HistoryStore& store, const RunRecord& run)> openRun;
        // The notice at the end of a run: title, summary.
        std::function<void(const std::string& title, const std::string& text)> notify;
        // Works out the Rankings page's figures from the project's rank runs.
        RankFiguresOf rankFigures;
    };

    ProjectsWindow(Setup setup, QWidget* parent);
    ~ProjectsWindow() override;
    Q_DISABLE_COPY_MOVE(ProjectsWindow)

    // Reads the projects anew; the chosen one stays chosen.
    void Reload();
    void AddProject();
    void EditProject();
    void RunProject();
    void StopProject();
    void TestAlert();
    void OpenAlertRun();
    // "Report...": the chosen project's report, in the report dialog.
    void ReportOnProject();
    // Chooses the project of that name; false when it is not listed.
    bool SelectProject(const std::string& name);
    bool Running() const;
    // The dialog Add or Edit has open, for tests and scripts; null when none.
    ProjectDialog* OpenDialog() const { return dialog_; }

private:
    void BuildLayout();
    void ConnectControls();
    std::string ChosenProject() const;
    void ShowAlerts();
    void ShowRankings();
    void EditInDialog(const std::optional<Project>& editing);
    void KeepSecrets(const ProjectDialog& dialog, const std::string& project);
    void StartChild(const std::string& project, const std::vector<std::string>& command);
    void ReadChildOutput();
    void ChildFinished(int exitCode, QProcess::ExitStatus status);
    void UpdateButtons();
    void ShowProblem(const std::string& message);
    HistoryStore* Store();

    Setup setup_;
    std::unique_ptr<HistoryStore> store_;
    std::vector<StoredAlert> alerts_;
    QProcess* child_ = nullptr;
    std::string childProject_;
    bool childIsRun_ = false;
    bool childStopped_ = false; // Stop was pressed for the child
    std::string childLastLine_;
    QByteArray childPending_;
    QPointer<ProjectDialog> dialog_;

    QLabel* locationLabel_ = nullptr;     // lblProjects
    QTableWidget* projects_ = nullptr;    // gProjects
    QPushButton* addButton_ = nullptr;    // bAddProject
    QPushButton* editButton_ = nullptr;   // bEditProject
    QPushButton* runButton_ = nullptr;    // bRunProject
    QPushButton* stopButton_ = nullptr;   // bStopProject
    QPushButton* testButton_ = nullptr;   // bTestAlert
    QPushButton* reportButton_ = nullptr; // bReport
    QProgressBar* progress_ = nullptr;    // barProjectRun
    QLabel* runStatus_ = nullptr;         // lblProjectRun
    QLabel* alertsLabel_ = nullptr;       // lblAlerts
    QTableWidget* alertsTable_ = nullptr; // gAlerts
    QPushButton* openButton_ = nullptr;   // bOpenAlertRun
    QPushButton* closeButton_ = nullptr;  // bClose

    QTabWidget* pages_ = nullptr; // tabsProject: the alerts, the rankings
    ProjectRankingsPage* rankings_ = nullptr;
};

// Shows the projects window kept in open: the one already open comes to the front with its
// projects read anew; else a new one, deleted when it is closed.
ProjectsWindow* ShowProjectsWindow(QPointer<ProjectsWindow>& open, ProjectsWindow::Setup setup, QWidget* owner);

// The percentage of a progress line of a headless run ("links: 30% (3 of 10) after 2s").
std::optional<int> ProgressPercentOfLine(const std::string& line);

// "finished: 2 alerts raised, 2 delivered", from the exit status and the run's last line.
std::string RunOutcomeText(int exitCode, bool crashed, const std::string& lastLine);

} // namespace veltrane
