#pragma once

// The data services the windows use: the chosen sources with their addresses (saved with
// QSettings) and the key store. One object for the program, shared by both windows.

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"

#include <memory>
#include <optional>

class QSettings;

namespace veltrane {

class KeyStore;

struct DataServices {
    ServiceSources sources;          // what runs use: the saved choices with this run's options over them
    KeyStore* keys = nullptr;        // nullptr: the environment variables only
    QSettings* settings = nullptr;   // where the settings dialog saves; nullptr: nowhere
    // The saved choices, which the settings dialog shows and edits; none: the same as sources.
    std::optional<ServiceSources> saved = std::nullopt;

    // What the settings dialog shows.
    const ServiceSources& Saved() const { return saved ? *saved : sources; }
    // The user changed shown into chosen in the settings dialog: each changed choice goes to
    // the saved ones, to settings and to this run; options of this run stay where the user
    // changed nothing.
    void ApplyChanges(const ServiceSources& shown, const ServiceSources& chosen);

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
// Writes only the choices and addresses that differ between before and after.
void SaveChangedSources(QSettings& settings, const ServiceSources& before, const ServiceSources& after);

// Whether exports put a "'" before cells a spreadsheet would run as formulas (off unless
// the user turned it on in the settings dialog).
bool SavedEscapeFormulas(QSettings& settings);
void SaveEscapeFormulas(QSettings& settings, bool on);

} // namespace veltrane
