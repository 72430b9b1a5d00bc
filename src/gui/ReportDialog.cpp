/*
 * Collects a period, a format and a file, then has a child process write the report and shows how
 * it ended. The constructor builds the widgets before it fills the period, because filling sets
 * the date boxes and may set the status line. Write checks the input, takes its arguments from
 * CommandArgs and starts the child; Finished turns the child's exit into a status text. The
 * pointer child_ marks a report in progress: Write sets it, Finished clears it, and Writing tests
 * it. The format box and the file's extension follow each other, with signals blocked where one
 * change would set off the other.
 */
#include "gui/ReportDialog.h"

#include "core/RunChanges.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/Shell.h"
#include "gui/UiText.h"
#include "store/HistoryStore.h"
#include "store/ProjectStore.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>

namespace veltrane {

namespace {

// As the command: the 30 days up to the latest complete run.
constexpr int kDefaultDays = 30;

// An index here is also the index of the item in format_ and the value FormatOfPath returns, so
// the three must change together. ChooseFile skips the leading dot.
const char* const kExtensions[] = {".html", ".pdf"}; // in the order of the format box

QDateEdit* DateEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QDateEdit(parent), name);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}

// The extension's format index, or -1 for another.
int FormatOfPath(const QString& path) {
    // Only the part after the last dot counts, in any case: "a.v2.HTML" gives "html" and so 0.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return 0;
    if (suffix == QLatin1String("pdf")) return 1;
    return -1;
}

// The last line the command said on its standard error, without the program's name.
QString LastWords(const QByteArray& errors) {
    // Trimming comes first, or a final line feed would make the last section empty.
    // "reading\nveltrane: no runs\n" gives "veltrane: no runs", and dropping the 10 characters of
    // the prefix leaves "no runs".
    QString said = QString::fromUtf8(errors).trimmed().section(QLatin1Char('\n'), -1);
    if (said.startsWith(QLatin1String("veltrane: "))) said = said.mid(10);
    return said;
}

} // namespace

ReportDialog::ReportDialog(Setup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(QStringLiteral("Report"));
    BuildLayout();
    FillPeriod();
}

ReportDialog::~ReportDialog() {
    // The QProcess is owned by the dialog and goes with it, so a running child is ended first,
    // with a wait of at most 5 seconds. Finished can run inside that wait and clear child_, so
    // child_ must not be used after it.
    if (child_ && child_->state() != QProcess::NotRunning) {
        child_->kill();
        child_->waitForFinished(5000);
    }
}

void ReportDialog::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    subject_ = Named(new QLabel(this), "lblReportOf");
    subject_->setText(setup_.project.empty() ? QStringLiteral("The link checks of ") + ToQ(setup_.site)
                                             : QStringLiteral("Project ") + ToQ(setup_.project));
    layout->addWidget(subject_);
    auto* form = new QFormLayout;
    from_ = DateEdit(this, "dtReportFrom");
    to_ = DateEdit(this, "dtReportTo");
    format_ = Named(new QComboBox(this), "cbReportFormat");
    format_->addItem(QStringLiteral("HTML (one self-contained page)"));
    format_->addItem(QStringLiteral("PDF"));
    file_ = Named(new QLineEdit(this), "edReportFile");
    file_->setMinimumWidth(320); // room for a path
    browse_ = Named(new QPushButton(QStringLiteral("&Browse..."), this), "bReportBrowse");
    // Push buttons in a dialog are auto-default and would take Enter when focused; with this off,
    // Enter stays with Write.
    browse_->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_);
    fileRow->addWidget(browse_);
    // The buddy lets a caption's shortcut key move the focus to its field. QFormLayout sets one
    // itself only when the field is a widget, and the file row is a layout.
    const auto row = [&](const char* caption, QWidget* field) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);
        return label;
    };
    form->addRow(row("&From:", from_), from_);
    form->addRow(row("&To:", to_), to_);
    form->addRow(row("F&ormat:", format_), format_);
    form->addRow(row("&File:", file_), fileRow);
    layout->addLayout(form);
    status_ = Named(new QLabel(this), "lblReportStatus");
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    write_ = Named(new QPushButton(QStringLiteral("&Write"), this), "bWriteReport");
    write_->setDefault(true);
    close_ = Named(new QPushButton(QStringLiteral("&Close"), this), "bCloseReport");
    close_->setAutoDefault(false);
    buttons->addWidget(write_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(write_, &QPushButton::clicked, this, &ReportDialog::Write);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &ReportDialog::ChooseFile);
    connect(format_, &QComboBox::currentIndexChanged, this, &ReportDialog::FollowFormat);
    // textEdited reports the user's typing but not setText, so FollowFormat and ChooseFile do not
    // come back here. Without the blocker, typing "a.htm" while PDF is chosen would run
    // FollowFormat and turn the text into "a.html" under the user's hands.
    connect(file_, &QLineEdit::textEdited, this, [this](const QString& path) {
        if (const int format = FormatOfPath(path); format >= 0) {
            const QSignalBlocker quiet(format_);
            format_->setCurrentIndex(format);
        }
    });
}

// The period's default, read as the command reads it: the site's complete link checks.
void ReportDialog::FillPeriod() {
    // Stays invalid unless a complete run with a readable date is found; the fallback below
    // depends on that.
    QDate latest;
    try {
        const std::unique_ptr<HistoryStore> opened =
            setup_.project.empty() ? std::make_unique<HistoryStore>(setup_.location, HistoryAccess::Read)
                                   : OpenHistoryOfProjects(setup_.location);
        HistoryStore& store = *opened;
        std::string site = setup_.site;
        if (!setup_.project.empty())
            if (const std::optional<Project> project = ProjectStore(store).Find(setup_.project)) site = project->site;
        RunFilter filter;
        filter.links = true;
        filter.site = SiteTarget(site);
        // The first complete run ends the search, so the default period relies on Runs giving the
        // newest first.
        for (const RunRecord& run : store.Runs(filter))
            if (run.state == RunState::Complete) {
                latest = QDate::fromString(ToQ(run.started.substr(0, 10)), Qt::ISODate);
                break;
            }
    } catch (const HistoryError& e) {
        SetStatus(ToQ(e.what()));
    }
    if (!latest.isValid()) {
        latest = QDate::currentDate();
        // A history error already shown is kept, as it says more than this message.
        if (Status().isEmpty()) SetStatus(QStringLiteral("No complete link check to report on yet."));
    }
    to_->setDate(latest);
    // A latest run on the 31st gives the 1st of the same month as the first day.
    from_->setDate(latest.addDays(-kDefaultDays));
}

// The file's extension follows the format chosen.
void ReportDialog::FollowFormat() {
    // A known extension is replaced, a missing one added, and another kept as part of the name.
    // With PDF chosen, "out.html" and "out" both become "out.pdf", while "out.v2" becomes
    // "out.v2.pdf".
    const QString path = file_->text().trimmed();
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    const QString base = FormatOfPath(path) >= 0 || info.suffix().isEmpty()
                             ? path.left(path.size() - (info.suffix().isEmpty() ? 0 : info.suffix().size() + 1))
                             : path;
    file_->setText(base + QLatin1String(kExtensions[format_->currentIndex()]));
}

void ReportDialog::ChooseFile() {
    Dialogs::FileDialog dialog{QStringLiteral("dlgS"),
                               QStringLiteral("HTML report (*.html);;PDF report (*.pdf);;All files (*)"),
                               QString::fromLatin1(kExtensions[format_->currentIndex()] + 1)};
    const std::optional<std::string> chosen = Dialogs::AskSavePath(this, dialog);
    if (!chosen) return;
    file_->setText(ToQ(*chosen));
    // The chosen name decides the format, and the blocker keeps FollowFormat from rewriting that
    // name. A name with no known extension gets the one of the current format instead.
    if (const int format = FormatOfPath(ToQ(*chosen)); format >= 0) {
        const QSignalBlocker quiet(format_);
        format_->setCurrentIndex(format);
    } else {
        FollowFormat();
    }
}

// Reads the fields as they are at the call, so Write calls it after the file name has its
// extension. Each value is an argument of its own, so a path with spaces needs no quoting.
std::vector<std::string> ReportDialog::CommandArgs() const {
    std::vector<std::string> args = setup_.programArgs;
    args.insert(args.end(), {"report", setup_.project.empty() ? "--site" : "--project",
                             setup_.project.empty() ? setup_.site : setup_.project, "--from",
                             FromQ(from_->date().toString(Qt::ISODate)), "--to",
                             FromQ(to_->date().toString(Qt::ISODate)), "-o", FromQ(file_->text().trimmed())});
    if (!setup_.location.empty()) args.insert(args.end(), {"--db", setup_.location});
    return args;
}

void ReportDialog::Write() {
    if (Writing()) return;
    if (file_->text().trimmed().isEmpty()) {
        SetStatus(QStringLiteral("Choose the report's file first (Browse...)."));
        return;
    }
    if (FormatOfPath(file_->text().trimmed()) < 0) FollowFormat();
    if (from_->date() > to_->date()) {
        SetStatus(QStringLiteral("The period's first day comes after its last."));
        return;
    }
    // Kept apart from the field, which can still be edited while the child runs; Finished names
    // and opens this path.
    writing_ = FromQ(file_->text().trimmed());
    QStringList args;
    for (const std::string& arg : CommandArgs())
        args << ToQ(arg);
    child_ = new QProcess(this);
    // Finished takes the refusal from standard error, so ordinary output must not be mixed into
    // it.
    child_->setProcessChannelMode(QProcess::SeparateChannels);
    connect(child_, &QProcess::finished, this, &ReportDialog::Finished);
    const QString program = setup_.program.empty() ? QCoreApplication::applicationFilePath() : ToQ(setup_.program);
    // A process that fails to start sends no finished signal, so Finished is called by hand to
    // clear child_ and enable Write again. The text is set after that call, since Finished sets a
    // general failure message of its own.
    connect(child_, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        Finished(-1, QProcess::CrashExit);
        SetStatus(QStringLiteral("The program ") + program + QStringLiteral(" could not be started."));
    });
    // Set before start, which can report a failure before it returns; set afterwards, these would
    // cover that message and leave the button disabled.
    write_->setEnabled(false);
    SetStatus(QStringLiteral("Writing the report..."));
    child_->start(program, args);
}

void ReportDialog::Finished(int exitCode, QProcess::ExitStatus status) {
    if (!child_) return;
    const QString said = LastWords(child_->readAllStandardError());
    // Deletion is deferred because this runs from the process's own signal. Clearing child_ makes
    // a second call return at once, and Writing is already false when the question below is asked.
    child_->deleteLater();
    child_ = nullptr;
    write_->setEnabled(true);
    // The exit code means nothing after a crash, so a zero counts only with a normal exit.
    if (status != QProcess::NormalExit || exitCode != 0) {
        SetStatus(said.isEmpty() ? QStringLiteral("The report could not be written.") : said);
        return;
    }
    SetStatus(QStringLiteral("The report is written to ") + ToQ(writing_) + QLatin1Char('.'));
    if (Dialogs::ConfirmYesCancel(this, "The report is written to " + writing_ + ". Open it in the system viewer?"))
        Shell::OpenFile(writing_);
}

bool ReportDialog::Writing() const {
    return child_ != nullptr;
}

QString ReportDialog::Status() const {
    return status_->text();
}

void ReportDialog::SetStatus(const QString& text) {
    status_->setText(text);
}

} // namespace veltrane
