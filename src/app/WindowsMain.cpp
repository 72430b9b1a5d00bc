// veltrane-windows: the part of Veltrane that links the window libraries. The veltrane
// program hands it the windows and the commands that load pages in the hidden browser.

#include "app/AppWindows.h"
#include "app/CommandLine.h"
#include "app/ProjectForms.h"
#include "app/WindowsProgram.h"
#include "cli/BrowserCommands.h"
#include "cli/ReportDrawing.h"
#include "gui/Application.h"
#include "gui/Dialogs.h"
#include "store/DataServices.h"
#include "store/KeyStore.h"

#include <QSettings>

#include <QByteArray>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The embedded browser runs on a closed network: background fetches would only fail.
void PrepareBrowserEnvironment() {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-background-networking --disable-component-update --no-first-run --disable-gpu");
}

// The windows, with the options given for this run; they are used, never saved (Settings...
// shows what is saved).
int OpenWindows(const std::vector<std::string>& args, const veltrane::CommandLine& line, QSettings& settings) {
    using namespace veltrane;
    // Qt sees only its own options.
    std::vector<std::string> qtArgs{args.front()};
    qtArgs.insert(qtArgs.end(), line.passThrough.begin(), line.passThrough.end());
    std::vector<char*> qtArgv;
    for (auto& a : qtArgs) qtArgv.push_back(a.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size());

    if (const std::string missing = MissingDisplay(line.passThrough); !missing.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", missing.c_str());
        return 1;
    }
    PrepareBrowserEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    VeltraneApplication app(qtArgc, qtArgv.data());
    KeyStore keys;
    DataServices services = WindowsDataServices(line.sources, settings, &keys, line.db, line.noHistory);
    Dialogs::KeepLastFolderIn(&settings);
    AppWindows windows(app, line.hosts, &services);
    windows.ProjectsSetup().programArgs = ProjectRunOptions(line);
    windows.ShowMainWindow();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    using namespace veltrane;
    const std::vector<std::string> args(argv, argv + argc);
    // The saved sources and addresses, which the variables and options override for this run.
    const std::unique_ptr<QSettings> settings = ProgramSettings();
    const CommandLine line = ParseProgramLine(args, *settings);
    if (!line.error.empty()) return ReportUsageError(line.error);
    CommandContext context = ContextOf(line, args.front(), VELTRANE_VERSION);
    context.browser = &MakeHiddenBrowserPages;
    context.reportWriter = &MakeReportDrawing;
    context.openWindows = [&] { return OpenWindows(args, line, *settings); };
    if (!line.command.empty()) {
        // Headless: the hidden browser, when a command needs it, renders offscreen.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        PrepareBrowserEnvironment();
    }
    return ProgramCommands().Find(line.command)->Execute(line.commandArgs, context);
}
