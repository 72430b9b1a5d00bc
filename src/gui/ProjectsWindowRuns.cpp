// The Projects window's runs: a child `veltrane project run` (or test-alert) with its progress
// read from its output, and Stop by the interrupt a terminal sends.

#include "core/Text.h"
#include "gui/ProjectsWindow.h"
#include "gui/UiText.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <signal.h>

namespace veltrane {

namespace {

// A stopped run first finishes the pages in flight; after this long the second interrupt ends
// their transfers too (a slow site must not hold a Stop), and after the grace it is killed.
constexpr int kStopCancelMs = 2000;
constexpr int kStopGraceMs = 15000;

} // namespace

std::optional<int> ProgressPercentOfLine(const std::string& line) {
    const std::size_t percent = line.find("% (");
    if (percent == std::string::npos) return std::nullopt;
    std::size_t start = percent;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9')
        --start;
    if (start == percent || percent - start > 3) return std::nullopt;
    const int value = std::stoi(line.substr(start, percent - start));
    return value <= 100 ? std::optional<int>(value) : std::nullopt;
}

std::string RunOutcomeText(int exitCode, bool crashed, const std::string& lastLine) {
    std::string outcome;
    if (crashed) outcome = "ended without finishing";
    else if (exitCode == 0) outcome = "done";
    else if (exitCode == 3) outcome = "done, but a source failed";
    else if (exitCode == 4) outcome = "done, and an alert fired";
    else if (exitCode == 6) outcome = "done, but an alert could not be delivered (it waits in the outbox)";
    else if (exitCode == 130) outcome = "stopped";
    else outcome = "could not run (exit status " + std::to_string(exitCode) + ")";
    std::string line = lastLine;
    if (line.starts_with("veltrane: ")) line.erase(0, 10);
    return line.empty() ? outcome : outcome + ": " + line;
}

void ProjectsWindow::RunProject() {
    const std::string name = ChosenProject();
    if (name.empty() || Running()) return;
    childIsRun_ = true;
    StartChild(name, {"project", "run", name});
}

void ProjectsWindow::TestAlert() {
    const std::string name = ChosenProject();
    if (name.empty() || Running()) return;
    childIsRun_ = false;
    StartChild(name, {"project", "test-alert", name});
}

void ProjectsWindow::StartChild(const std::string& project, const std::vector<std::string>& command) {
    if (setup_.program.empty() || setup_.location.empty()) {
        ShowProblem("projects cannot run from here without the program and a history");
        return;
    }
    // The command word comes first: the program reads its own options only after it.
    QStringList args;
    for (const std::string& arg : command)
        args << ToQ(arg);
    for (const std::string& arg : setup_.programArgs)
        args << ToQ(arg);
    args << QStringLiteral("--db") << ToQ(setup_.location);
    delete child_;
    child_ = new QProcess(this);
    child_->setProcessChannelMode(QProcess::MergedChannels);
    child_->setStandardInputFile(QProcess::nullDevice());
    connect(child_, &QProcess::readyReadStandardOutput, this, &ProjectsWindow::ReadChildOutput);
    connect(child_, &QProcess::finished, this, &ProjectsWindow::ChildFinished);
    connect(child_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) ChildFinished(1, QProcess::CrashExit);
    });
    childProject_ = project;
    childStopped_ = false;
    childLastLine_.clear();
    childPending_.clear();
    progress_->setRange(0, childIsRun_ ? 100 : 0); // a test alert has no steps to count
    progress_->setValue(0);
    runStatus_->setText(ToQ((childIsRun_ ? "running " : "sending a test alert for ") + project + "..."));
    child_->start(ToQ(setup_.program), args);
    Reload();
}

void ProjectsWindow::ReadChildOutput() {
    if (!child_) return;
    childPending_ += child_->readAllStandardOutput();
    // Lines end in a line feed; a terminal's bar would redraw with a carriage return.
    for (qsizetype i = 0; i < childPending_.size();) {
        if (childPending_[i] != '\n' && childPending_[i] != '\r') {
            ++i;
            continue;
        }
        const std::string line = Trim(childPending_.left(i).toStdString());
        childPending_.remove(0, i + 1);
        i = 0;
        if (line.empty()) continue;
        childLastLine_ = line;
        if (const auto percent = ProgressPercentOfLine(line)) progress_->setValue(*percent);
        runStatus_->setText(ToQ(line.starts_with("veltrane: ") ? line.substr(10) : line));
    }
}

void ProjectsWindow::ChildFinished(int exitCode, QProcess::ExitStatus status) {
    if (!child_ || child_->property("reported").toBool()) return;
    child_->setProperty("reported", true);
    ReadChildOutput();
    if (!childPending_.isEmpty()) childLastLine_ = Trim(childPending_.toStdString());
    const bool crashed = status == QProcess::CrashExit;
    if (crashed && child_->error() == QProcess::FailedToStart) childLastLine_ = "cannot start " + setup_.program;
    // A run stopped before it could take the interrupt ends by it: stopped all the same.
    const bool stoppedEarly = crashed && childStopped_ && child_->error() != QProcess::FailedToStart;
    const std::string outcome =
        stoppedEarly ? RunOutcomeText(130, false, {}) : RunOutcomeText(exitCode, crashed, childLastLine_);
    runStatus_->setText(ToQ(outcome));
    progress_->setRange(0, 100);
    progress_->setValue(exitCode == 0 && !crashed ? 100 : 0);
    const std::string project = childProject_;
    const bool wasRun = childIsRun_;
    child_->deleteLater();
    child_ = nullptr;
    Reload();
    SelectProject(project);
    if (wasRun && setup_.notify) setup_.notify("Veltrane: " + project, outcome);
}

void ProjectsWindow::StopProject() {
    if (!Running() || !childIsRun_) return;
    // The interrupt a terminal sends: the run records what it has and ends as interrupted.
    const auto pid = static_cast<pid_t>(child_->processId());
    ::kill(pid, SIGINT);
    childStopped_ = true;
    runStatus_->setText(ToQ("stopping " + childProject_ + "..."));
    stopButton_->setEnabled(false);
    const QPointer<QProcess> child(child_);
    QTimer::singleShot(kStopCancelMs, child_, [child, pid] {
        if (child && child->state() != QProcess::NotRunning) ::kill(pid, SIGINT);
    });
    QTimer::singleShot(kStopGraceMs, child_, [child] {
        if (child && child->state() != QProcess::NotRunning) child->kill();
    });
}

} // namespace veltrane
