#include "gui/Application.h"

#include "gui/Dialogs.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace veltrane {

namespace {

// Runs before the application object exists: Qt WebEngine wants shared GL contexts, and
// Chromium reads its switches from the environment when the first browser is made.
int& PrepareProcess(int& argc) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The hidden browser needs no GPU, and nothing in it may phone home in the background.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> wanted = {"--disable-gpu", "--disable-background-networking", "--disable-component-update",
                                      "--no-first-run"};
    for (const QByteArray& flag : wanted) {
        if (flags.split(' ').contains(flag)) continue;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    PrepareBrowserSandbox();
    return argc;
}

} // namespace

void PrepareBrowserSandbox(bool quiet) {
    // Chromium's sandbox refuses to start as root; as any other user it stays on.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!quiet) std::fputs("veltrane: running as root, so the hidden browser runs without its sandbox\n", stderr);
}

VeltraneApplication::VeltraneApplication(int& argc, char** argv) : QApplication(PrepareProcess(argc), argv) {
    setApplicationName(QStringLiteral("Veltrane"));
}

bool VeltraneApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        Dialogs::Error(nullptr, e.what());
    } catch (...) {
        Dialogs::Error(nullptr, "Unknown error");
    }
    return false;
}

} // namespace veltrane
