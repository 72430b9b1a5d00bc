#pragma once

// The busy cursor while a window waits on work it does in its own thread (reading or
// comparing large runs of the history).

#include <QApplication>

namespace veltrane {

class BusyCursor final {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace veltrane
