#pragma once

// The data services the windows use: the chosen sources with their addresses (saved with
// QSettings) and the key store. One object for the program, shared by both windows.

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"

#include <memory>

class QSettings;

namespace veltrane {

class KeyStore;

struct DataServices {
    ServiceSources sources;
    KeyStore* keys = nullptr;        // nullptr: the environment variables only
    QSettings* settings = nullptr;   // where the settings dialog saves; nullptr: nowhere

    // The keys as they stand now, for a run's worker threads.
    FixedKeys KeysForRun() const;
};

// The program's settings file (~/.config/Veltrane/veltrane.conf), named here so that it can be
// read before any application object exists.
std::unique_ptr<QSettings> ProgramSettings();

// The saved choices and addresses over defaults; values that are no longer valid are
// ignored. Keys are never read from or written to settings.
ServiceSources LoadSavedSources(QSettings& settings, ServiceSources defaults = {});
void SaveSources(QSettings& settings, const ServiceSources& sources);

// Whether exports put a "'" before cells a spreadsheet would run as formulas (off unless
// the user turned it on in the settings dialog).
bool SavedEscapeFormulas(QSettings& settings);
void SaveEscapeFormulas(QSettings& settings, bool on);

} // namespace veltrane
