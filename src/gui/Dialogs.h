#pragma once

// Every message box and file dialog of the program goes through here, so that tests can
// give canned answers and no test ever waits on a modal box.

#include <QString>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QSettings;
class QWidget;

namespace veltrane {

namespace Dialogs {

// Information box with an OK button.
void Information(QWidget* parent, const std::string& text);
// Confirmation box with Yes and Cancel; true only for Yes.
bool ConfirmYesCancel(QWidget* parent, const std::string& text);
// Error box with an error icon, captioned "Veltrane"; the message gets the full-stop rule.
void Error(QWidget* parent, const std::string& message);

// A save or open dialog: default extension "csv" and filter "CSV Files|*.CSV|*|*" unless it
// names its own.
struct FileDialog {
    QString objectName; // "dlgS" or "dlgO"
    QString nameFilter = {}; // Qt's form, "Name (*.a *.b);;All files (*)"; empty: the CSV filter
    QString defaultSuffix = QStringLiteral("csv"); // added to a name typed without one
};
// The chosen path, or nothing when the user cancels.
std::optional<std::string> AskSavePath(QWidget* parent, const FileDialog& dialog);
std::optional<std::string> AskOpenPath(QWidget* parent, const FileDialog& dialog);
// A save dialog for a picture: PNG or SVG, the suffix following the chosen filter.
std::optional<std::string> AskPicturePath(QWidget* parent);

// Every file dialog opens in the folder the last one was left in; the first time in the sample
// exports ./run fetched (VELTRANE_DEMO_SAMPLES names them), else in the home folder. Folders
// that are gone are passed over.
std::filesystem::path StartFolder(const std::filesystem::path& lastUsed, const std::filesystem::path& samples,
                                  const std::filesystem::path& home);
// Where the last folder is kept: the program's settings, which outlive every dialog. Until
// they are given (and after nullptr), for as long as the program runs.
void KeepLastFolderIn(QSettings* settings);

// Test seam. While a script is installed, no dialog is shown: every box is recorded in
// `shown` and answered from the queues (an empty queue answers Cancel).
struct Script {
    struct Shown {
        enum Kind { Information, Confirmation, Error } kind;
        std::string text;
    };
    std::vector<Shown> shown;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<std::string>> pathAnswers;
    std::vector<QString> pathFilters; // the filter of each file dialog asked for
    std::vector<std::string> startFolders; // the folder each file dialog would open in
};
void InstallScript(Script* script); // nullptr restores real dialogs

} // namespace Dialogs

} // namespace veltrane
