#pragma once

// The data services the windows use: the chosen sources with their addresses (saved with
// QSettings) and the key store. One object for the program, shared by both windows.

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"

#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace veltrane {

class KeyStore;

struct DataServices {
    ServiceSources sources;          // what runs use: the saved choices with this run's options over them
    KeyStore* keys = nullptr;        // nullptr: the environment variables only
    QSettings* settings = nullptr;   // where the settings dialog saves; nullptr: nowhere
    // The saved choices, which the settings dialog shows and edits; none: the same as sources.
    std::optional<ServiceSources> saved = std::nullopt;
    // Where the windows record their runs (a file or a PostgreSQL address); empty: nowhere.
    std::string history = {};
    // The location came with this run (--db, --no-history, VELTRANE_DB): the settings
    // dialog saves a new one for later runs but leaves this run's as it is.
    bool historyForRun = false;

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

// The history location chosen in the settings dialog; empty: the default one.
std::string SavedHistoryLocation(QSettings& settings);
void SaveHistoryLocation(QSettings& settings, const std::string& location);

// Where the windows record their runs: nowhere with --no-history, else --db, VELTRANE_DB,
// the saved location and the default one, the first that is given. forRun tells whether
// the run's own options or environment chose it.
std::string WindowsHistoryLocation(const std::string& dbOption, bool noHistory, const std::string& saved,
                                   bool* forRun = nullptr);

// The windows' services: forRun (the saved sources under this run's variables and options)
// is what runs use, the saved ones what Settings shows, and the history as above.
DataServices WindowsDataServices(const ServiceSources& forRun, QSettings& settings, KeyStore* keys,
                                 const std::string& dbOption, bool noHistory);

} // namespace veltrane
