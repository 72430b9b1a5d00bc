/*
 * Shows modal message boxes and file dialogs, or, while a script is installed, records them and
 * answers from its queues without building a widget. The file dialogs share one path: a start
 * folder is worked out, a path comes from the script or from Qt, and the folder of that path is
 * remembered for the next dialog. The script, the settings and the session folder are file-wide
 * state without locking, so calls belong on the GUI thread.
 */
#include "gui/Dialogs.h"

#include "core/FullStopRule.h"
#include "gui/UiText.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

#include <system_error>

namespace veltrane {

namespace Dialogs {
namespace {

// Borrowed, not owned: the script must stay alive until InstallScript is given another pointer or
// nullptr.
Script* script = nullptr;

// Messages may quote pages and service answers: they are shown as plain text, never
// rendered. Information and confirmation boxes carry the captions of their kind; the error box
// carries the application title.
const QString kErrorCaption = QStringLiteral("Veltrane");
const QString kInformationCaption = QStringLiteral("Information");
const QString kConfirmationCaption = QStringLiteral("Confirm");
const QString kCsvFilter = QStringLiteral("CSV Files (*.CSV *.csv);;All files (*)");

const QString kLastFolderKey = QStringLiteral("Dialogs/LastFolder");
// Borrowed as well, so the settings must outlive their use here or be withdrawn with
// KeepLastFolderIn(nullptr).
QSettings* folderSettings = nullptr;
std::string sessionLastFolder; // while no settings are given

bool IsFolder(const std::filesystem::path& path) {
    // With an error code the check does not throw on a path that is missing or cannot be read;
    // such a path simply counts as no folder.
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string LastFolder() {
    return folderSettings ? FromQ(folderSettings->value(kLastFolderKey).toString()) : sessionLastFolder;
}

// The folder of the file a dialog was left with.
void RememberFolderOf(const std::string& chosen) {
    // "/data/out/a.csv" leaves "/data/out". A bare "a.csv" has no parent, and the folder
    // remembered before stays.
    const std::string folder = std::filesystem::path(chosen).parent_path().string();
    if (folder.empty()) return;
    if (folderSettings)
        folderSettings->setValue(kLastFolderKey, ToQ(folder));
    else
        sessionLastFolder = folder;
}

QString DialogStartFolder() {
    // Worked out anew for each dialog, since a remembered folder may have been deleted meanwhile.
    // An unset variable gives an empty path, which IsFolder turns down.
    const std::filesystem::path folder =
        StartFolder(LastFolder(), FromQ(qEnvironmentVariable("VELTRANE_DEMO_SAMPLES")), FromQ(QDir::homePath()));
    if (script) script->startFolders.push_back(folder.string());
    return ToQ(folder.string());
}

// Needs an installed script. An empty queue and a queued nullopt both read as a cancelled dialog.
std::optional<std::string> NextPathAnswer() {
    if (script->pathAnswers.empty()) return std::nullopt;
    auto answer = std::move(script->pathAnswers.front());
    script->pathAnswers.pop_front();
    return answer;
}

// The dialog's answer; a chosen file's folder is where the next dialog opens.
std::optional<std::string> Remembered(std::optional<std::string> chosen) {
    // A cancelled dialog leaves the remembered folder as it was.
    if (chosen) RememberFolderOf(*chosen);
    return chosen;
}

std::optional<std::string> Chosen(QFileDialog& box) {
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return std::nullopt;
    return FromQ(box.selectedFiles().constFirst());
}

std::optional<std::string> AskPath(QWidget* parent, const FileDialog& dialog, QFileDialog::AcceptMode mode) {
    const QString filter = dialog.nameFilter.isEmpty() ? kCsvFilter : dialog.nameFilter;
    // Comes before the script branch so that a scripted dialog records its start folder too.
    const QString folder = DialogStartFolder();
    if (script) {
        script->pathFilters.push_back(filter);
        // Scripted answers are remembered like real ones: after "/tmp/a.csv", the next dialog
        // starts in "/tmp" if that folder exists.
        return Remembered(NextPathAnswer());
    }
    QFileDialog box(parent, QString(), folder);
    box.setObjectName(dialog.objectName);
    box.setAcceptMode(mode);
    // Saving accepts a name that does not exist yet, while opening insists on an existing file.
    box.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    box.setDefaultSuffix(dialog.defaultSuffix);
    box.setNameFilter(filter);
    // The overwrite question is the export command's own, asked after the dialog closes.
    box.setOption(QFileDialog::DontConfirmOverwrite);
    return Remembered(Chosen(box));
}

} // namespace

void Information(QWidget* parent, const std::string& text) {
    if (script) {
        script->shown.push_back({Script::Shown::Information, text});
        return;
    }
    QMessageBox box(QMessageBox::Information, kInformationCaption, ToQ(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ConfirmYesCancel(QWidget* parent, const std::string& text) {
    if (script) {
        script->shown.push_back({Script::Shown::Confirmation, text});
        // An empty queue answers as Cancel would.
        if (script->confirmAnswers.empty()) return false;
        const bool yes = script->confirmAnswers.front();
        script->confirmAnswers.pop_front();
        return yes;
    }
    QMessageBox box(QMessageBox::Question, kConfirmationCaption, ToQ(text), QMessageBox::Yes | QMessageBox::Cancel,
                    parent);
    box.setTextFormat(Qt::PlainText);
    // Enter therefore confirms; Escape or closing the box counts as Cancel and returns false.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void Error(QWidget* parent, const std::string& message) {
    // Applied ahead of the script branch, so the recorded text is the text a user would see.
    const std::string text = WithFullStop(message);
    if (script) {
        script->shown.push_back({Script::Shown::Error, text});
        return;
    }
    QMessageBox box(QMessageBox::Critical, kErrorCaption, ToQ(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<std::string> AskSavePath(QWidget* parent, const FileDialog& dialog) {
    return AskPath(parent, dialog, QFileDialog::AcceptSave);
}

std::optional<std::string> AskOpenPath(QWidget* parent, const FileDialog& dialog) {
    return AskPath(parent, dialog, QFileDialog::AcceptOpen);
}

std::optional<std::string> AskPicturePath(QWidget* parent) {
    const QString folder = DialogStartFolder();
    if (script) return Remembered(NextPathAnswer());
    const QString png = QStringLiteral("PNG pictures (*.png)");
    const QString svg = QStringLiteral("SVG drawings (*.svg)");
    QFileDialog box(parent, QString(), folder);
    box.setObjectName(QStringLiteral("dlgPicture"));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    // PNG comes first and is the filter selected at the start, which matches the suffix set below
    // before any filter change is signalled.
    box.setNameFilters({png, svg});
    box.setDefaultSuffix(QStringLiteral("png"));
    // Keeps the suffix in step with the filter: with SVG chosen, a typed "plot" comes back as
    // "plot.svg". Capturing box by reference is sound because the connection ends with it.
    QObject::connect(&box, &QFileDialog::filterSelected, &box, [&box, svg](const QString& filter) {
        box.setDefaultSuffix(filter == svg ? QStringLiteral("svg") : QStringLiteral("png"));
    });
    return Remembered(Chosen(box));
}

std::filesystem::path StartFolder(const std::filesystem::path& lastUsed, const std::filesystem::path& samples,
                                  const std::filesystem::path& home) {
    // The first existing folder wins; home is the last resort and is returned unchecked.
    if (IsFolder(lastUsed)) return lastUsed;
    if (IsFolder(samples)) return samples;
    return home;
}

void KeepLastFolderIn(QSettings* settings) {
    // Nothing is copied between the settings and the session folder, so after nullptr the folder
    // last remembered without settings applies again.
    folderSettings = settings;
}

void InstallScript(Script* installed) {
    script = installed;
}

} // namespace Dialogs

} // namespace veltrane
