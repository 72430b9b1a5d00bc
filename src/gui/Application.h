#pragma once

// The application object: an exception that escapes an event handler is shown in the
// error box captioned "Veltrane", and the program goes on running.

#include <QApplication>

namespace veltrane {

class VeltraneApplication final : public QApplication {
public:
    VeltraneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace veltrane
