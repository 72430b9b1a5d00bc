#pragma once

// The application object: an exception that escapes an event handler is shown in the
// error box captioned "Veltrane", and the program goes on running.

#include <QApplication>

namespace veltrane {

// Before the first browser: as root, the browser's sandbox is turned off (Chromium will not
// start as root with it), said once on standard error. An environment that chose already
// (QTWEBENGINE_DISABLE_SANDBOX set) is left as it is. quiet: nothing is said.
void PrepareBrowserSandbox(bool quiet = false);

class VeltraneApplication final : public QApplication {
public:
    VeltraneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace veltrane
