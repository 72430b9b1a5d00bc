/*
 * Asks for a path, then writes the grid there; cancelling the path or refusing the overwrite
 * returns with nothing written.
 */
#include "deeplink/CsvCommands.h"

#include "platform/Dialogs.h"
#include "platform/ResultsGrid.h"

#include <exception>
#include <filesystem>
#include <system_error>

void SaveGridAsCsv(QWidget* parent, ResultsGrid& grid) {
    const auto path = Dialogs::AskSavePath(parent, Dialogs::FileDialog{QStringLiteral("dlgS")});
    if (!path) return;
    std::error_code ec;
    // With ec given, exists returns false on an error instead of throwing, so a path that cannot
    // be examined goes to the write unasked.
    if (std::filesystem::exists(*path, ec) &&
        !Dialogs::ConfirmYesCancel(parent, "The file you specified exists. Do you want to overwrite it?"))
        return;
    try {
        grid.WriteCsvFile(*path);
    } catch (const std::exception& e) {
        Dialogs::Error(parent, e.what());
    }
}
