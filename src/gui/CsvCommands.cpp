#include "gui/CsvCommands.h"

#include "gui/Dialogs.h"
#include "gui/Messages.h"
#include "gui/ResultsGrid.h"
#include "store/DataServices.h"

#include <QSettings>

#include <exception>
#include <filesystem>
#include <system_error>

namespace veltrane {

void ExportGridAsCsv(QWidget* parent, ResultsGrid& grid) {
    const auto path = Dialogs::AskSavePath(parent, Dialogs::FileDialog{QStringLiteral("dlgS")});
    if (!path) return;
    // The name itself is looked at, not what it points to: a link to a missing file is a
    // file that exists too, and the write would replace what it names.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(*path, ec)) &&
        !Dialogs::ConfirmYesCancel(parent, kOverwriteQuestion))
        return;
    try {
        CsvWriteOptions options(CsvMarkup::Remove);
        options.escapeFormulas = SavedEscapeFormulas(*ProgramSettings());
        grid.WriteCsvFile(*path, options);
    } catch (const std::exception& e) {
        Dialogs::Error(parent, e.what());
    }
}

} // namespace veltrane
