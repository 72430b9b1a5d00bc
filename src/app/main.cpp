// Veltrane: keyword ranking and deep link analysis.
//
// This program links Qt Core and no window library, so the commands that need no browser
// (backlinks, and keywords from a search service) start quickly and lean. The windows and the
// commands that load pages in the hidden browser or draw (report) are handed to veltrane-windows, with the
// same arguments.

#include "app/CommandLine.h"
#include "app/WindowsProgram.h"
#include "store/DataServices.h"

#include <QSettings>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace veltrane;
    const std::vector<std::string> args(argv, argv + argc);
    // The saved sources and addresses, which the variables and options override for this run.
    const std::unique_ptr<QSettings> settings = ProgramSettings();
    const CommandLine line = ParseProgramLine(args, *settings);
    if (!line.error.empty()) return ReportUsageError(line.error);
    CommandContext context = ContextOf(line, args.front(), VELTRANE_VERSION);
    context.openWindows = [argv] { return RunWindowsProgram(argv); };
    const Command& command = *ProgramCommands().Find(line.command);
    if (command.NeedsWindowLibraries(line.commandArgs, line.sources)) return RunWindowsProgram(argv);
    return command.Execute(line.commandArgs, context);
}
