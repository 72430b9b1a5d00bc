/*
 * Moves source choices, service addresses, the formula switch and the history location between
 * QSettings and the values that runs and windows use. Loading lays saved values over defaults;
 * saving writes either everything or just the differences between two ServiceSources. Both
 * directions walk SourceKinds() and SourceCatalogue(), so an entry added there is loaded, compared
 * and saved by these same loops. WindowsDataServices gathers the loaded state into one
 * DataServices, and ApplyChanges later spreads an edit through CarryChanges to the run, the saved
 * copy and the settings.
 */
#include "store/DataServices.h"

#include "core/SourceCatalogue.h"
#include "store/HistoryStore.h"
#include "store/KeyStore.h"

#include <QSettings>
#include <cstdlib>

namespace veltrane {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString Key(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// url keeps the value it came with unless the saved text passes NormaliseBaseUrl, so a bad entry
// in the settings file can't replace a working default.
void LoadUrl(QSettings& settings, std::string_view name, std::string& url) {
    std::string saved = settings.value(Key(name)).toString().toStdString();
    if (NormaliseBaseUrl(saved)) url = saved;
}

void LoadChoice(QSettings& settings, const SourceKindEntry& kind, ServiceSources& sources) {
    const std::string saved = settings.value(Key(kind.settingsKey)).toString().toStdString();
    // Choices are stored by source name. A name that no source of this kind carries matches
    // nothing here, and the default choice stays.
    for (const SourceEntry* source : SourcesOf(kind.kind))
        if (source->name == saved) Choose(sources, kind.kind, source->value);
}

void SaveChoice(QSettings& settings, const SourceKindEntry& kind, const ServiceSources& sources) {
    settings.setValue(Key(kind.settingsKey), Key(ChosenSource(sources, kind.kind).name));
}

} // namespace

std::unique_ptr<QSettings> ProgramSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltrane"),
                                       QStringLiteral("veltrane"));
}

FixedKeys DataServices::KeysForRun() const {
    if (keys) return FixedKeys(*keys);
    return FixedKeys(EnvironmentKeys());
}

ServiceSources LoadSavedSources(QSettings& settings, ServiceSources defaults) {
    ServiceSources sources = std::move(defaults);
    for (const SourceKindEntry& kind : SourceKinds())
        LoadChoice(settings, kind, sources);
    // Addresses are loaded for every source in the catalogue, chosen or not, so switching sources
    // later finds the address saved for it. address.field is a pointer to the ServiceSources
    // member to fill.
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses)
            LoadUrl(settings, address.settingsKey, sources.*address.field);
    return sources;
}

namespace {

// Copies each field that differs between before and after from after into target; with
// settings, writes it there too.
void CarryChanges(const ServiceSources& before, const ServiceSources& after, ServiceSources* target,
                  QSettings* settings) {
    for (const SourceKindEntry& kind : SourceKinds()) {
        // Equal fields are skipped, not copied: if a run's option set target to B while before and
        // after both say A, target keeps B.
        if (ChosenValue(before, kind.kind) == ChosenValue(after, kind.kind)) continue;
        if (target) Choose(*target, kind.kind, ChosenValue(after, kind.kind));
        if (settings) SaveChoice(*settings, kind, after);
    }
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses) {
            if (before.*address.field == after.*address.field) continue;
            if (target) target->*address.field = after.*address.field;
            if (settings) settings->setValue(Key(address.settingsKey), QString::fromStdString(after.*address.field));
        }
}

} // namespace

void SaveSources(QSettings& settings, const ServiceSources& sources) {
    for (const SourceKindEntry& kind : SourceKinds())
        SaveChoice(settings, kind, sources);
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses)
            settings.setValue(Key(address.settingsKey), QString::fromStdString(sources.*address.field));
    // Writes the values out now instead of waiting for QSettings to do it from the event loop or
    // on destruction.
    settings.sync();
}

namespace {
const QString kEscapeFormulasKey = QStringLiteral("exports/escapeFormulas");
} // namespace

bool SavedEscapeFormulas(QSettings& settings) {
    return settings.value(kEscapeFormulasKey, false).toBool();
}

void SaveEscapeFormulas(QSettings& settings, bool on) {
    settings.setValue(kEscapeFormulasKey, on);
}

namespace {
const QString kHistoryLocationKey = QStringLiteral("history/location");
} // namespace

std::string SavedHistoryLocation(QSettings& settings) {
    return settings.value(kHistoryLocationKey).toString().trimmed().toStdString();
}

void SaveHistoryLocation(QSettings& settings, const std::string& location) {
    // Removing the entry makes SavedHistoryLocation return an empty string again, which stands for
    // the default location.
    if (location.empty())
        settings.remove(kHistoryLocationKey);
    else
        settings.setValue(kHistoryLocationKey, QString::fromStdString(location));
    settings.sync();
}

std::string WindowsHistoryLocation(const std::string& dbOption, bool noHistory, const std::string& saved,
                                   bool* forRun) {
    const char* env = std::getenv("VELTRANE_DB");
    // A VELTRANE_DB that is set but empty doesn't count as given. This is worked out before the
    // early return below, so noHistory also reports true.
    if (forRun) *forRun = noHistory || !dbOption.empty() || (env && *env);
    if (noHistory) return {};
    return HistoryLocation(dbOption, saved);
}

DataServices WindowsDataServices(const ServiceSources& forRun, QSettings& settings, KeyStore* keys,
                                 const std::string& dbOption, bool noHistory) {
    // The order follows the members of DataServices: sources, keys, settings, saved. The history
    // members are filled afterwards, since one call yields both of them.
    DataServices services{forRun, keys, &settings, LoadSavedSources(settings)};
    services.history =
        WindowsHistoryLocation(dbOption, noHistory, SavedHistoryLocation(settings), &services.historyForRun);
    return services;
}

void SaveChangedSources(QSettings& settings, const ServiceSources& before, const ServiceSources& after) {
    CarryChanges(before, after, nullptr, &settings);
    settings.sync();
}

void DataServices::ApplyChanges(const ServiceSources& shown, const ServiceSources& chosen) {
    // shown must be a copy, not the reference that Saved() returns. The first two calls write into
    // sources and saved, so a reference to either would already equal chosen when
    // SaveChangedSources compares them, and nothing would reach the settings.
    CarryChanges(shown, chosen, &sources, nullptr);
    if (saved) CarryChanges(shown, chosen, &*saved, nullptr);
    if (settings) SaveChangedSources(*settings, shown, chosen);
}

} // namespace veltrane
