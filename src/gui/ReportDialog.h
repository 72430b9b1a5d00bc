#pragma once

// "Report..." in the Projects and History windows (object name "ReportDialog"): the period
// (from and to, defaulting as the command does to the 30 days up to the latest complete run),
// the format (HTML or PDF) and the file. The report is written by the program's own
// `veltrane report` as a child process, so its figures, its checks and its messages are the
// command's, and the window stays responsive while a long history is drawn. A refusal (no
// complete run in the period) is shown in the dialog, and no file is written; a written report
// is offered to the system viewer.

#include <QDialog>
#include <QProcess>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrane {

class ReportDialog final : public QDialog {
    Q_OBJECT
public:
    struct Setup {
        std::string location; // the history
        std::string project;  // the report's project, or
        std::string site;     // a site's own link checks
        // The program that runs `report ...` (empty: this one), with options to give before it.
        std::string program;
        std::vector<std::string> programArgs;
    };

    ReportDialog(Setup setup, QWidget* parent);
    ~ReportDialog() override;
    Q_DISABLE_COPY_MOVE(ReportDialog)

    // "Write": the report of the period into the file; the outcome is shown when it ends.
    void Write();
    // "Browse...": the file, from a save dialog; the format follows its extension.
    void ChooseFile();
    bool Writing() const;
    // What the dialog says now ("Writing the report...", the command's refusal, ...).
    QString Status() const;
    // The command line the report is written with, after the program.
    std::vector<std::string> CommandArgs() const;

private:
    void BuildLayout();
    void FillPeriod();
    void FollowFormat();
    void Finished(int exitCode, QProcess::ExitStatus status);
    void SetStatus(const QString& text);

    Setup setup_;
    QProcess* child_ = nullptr;
    std::string writing_; // the file being written

    QLabel* subject_ = nullptr;     // lblReportOf
    QDateEdit* from_ = nullptr;     // dtReportFrom
    QDateEdit* to_ = nullptr;       // dtReportTo
    QComboBox* format_ = nullptr;   // cbReportFormat: HTML, PDF
    QLineEdit* file_ = nullptr;     // edReportFile
    QPushButton* browse_ = nullptr; // bReportBrowse
    QLabel* status_ = nullptr;      // lblReportStatus
    QPushButton* write_ = nullptr;  // bWriteReport
    QPushButton* close_ = nullptr;  // bCloseReport
};

} // namespace veltrane
