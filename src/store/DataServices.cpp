/*
 * Loads and stores the user's choices of data services, the export option and the history location
 * in QSettings, and works out where a run is recorded. Loading puts valid saved values over
 * defaults, one field at a time. Saving after an edit goes through CarryChanges, which moves only
 * the fields the user changed, so that options given for a single run do not slip into the saved
 * choices.
 */
#include "store/DataServices.h"

#include "store/HistoryStore.h"
#include "store/KeyStore.h"

#include <QSettings>
#include <cstdlib>

namespace veltrane {

namespace {

// These names are the entries in the user's settings file: after a rename, values saved under the
// old name are no longer found. A new source field needs its key in LoadSavedSources, CarryChanges
// and SaveSources alike.
const char* kAuthorityKey = "sources/authority";
const char* kSearchKey = "sources/search";
const char* kOpenPageRankUrlKey = "sources/openPageRankUrl";
const char* kSerpApiUrlKey = "sources/serpApiUrl";
const char* kSerperUrlKey = "sources/serperUrl";
const char* kLinksKey = "sources/links";
const char* kDataForSeoUrlKey = "sources/dataForSeoUrl";
const char* kMozUrlKey = "sources/mozUrl";
const char* kCommonCrawlUrlKey = "sources/commonCrawlUrl";
const char* kCommonCrawlIndexUrlKey = "sources/commonCrawlIndexUrl";

void LoadUrl(QSettings& settings, const char* name, std::string& url) {
    std::string saved = settings.value(name).toString().toStdString();
    // The check works on a local copy, so a refused address leaves url with the default it came in
    // with.
    if (NormaliseBaseUrl(saved)) url = saved;
}

} // namespace

std::unique_ptr<QSettings> ProgramSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltrane"),
                                       QStringLiteral("veltrane"));
}

FixedKeys DataServices::KeysForRun() const {
    // EnvironmentKeys is consulted here only when there is no key store.
    if (keys) return FixedKeys(*keys);
    return FixedKeys(EnvironmentKeys());
}

ServiceSources LoadSavedSources(QSettings& settings, ServiceSources defaults) {
    // Each field falls back on its own: a saved source name that is not recognised keeps the
    // default for that field and does not affect the others.
    ServiceSources sources = std::move(defaults);
    if (const auto authority = AuthoritySourceNamed(settings.value(kAuthorityKey).toString().toStdString()))
        sources.authority = *authority;
    if (const auto search = SearchSourceNamed(settings.value(kSearchKey).toString().toStdString()))
        sources.search = *search;
    LoadUrl(settings, kOpenPageRankUrlKey, sources.openPageRankUrl);
    LoadUrl(settings, kSerpApiUrlKey, sources.serpApiUrl);
    LoadUrl(settings, kSerperUrlKey, sources.serperUrl);
    if (const auto links = LinkSourceNamed(settings.value(kLinksKey).toString().toStdString())) sources.links = *links;
    LoadUrl(settings, kDataForSeoUrlKey, sources.dataForSeoUrl);
    LoadUrl(settings, kMozUrlKey, sources.mozUrl);
    LoadUrl(settings, kCommonCrawlUrlKey, sources.commonCrawlUrl);
    LoadUrl(settings, kCommonCrawlIndexUrlKey, sources.commonCrawlIndexUrl);
    return sources;
}

namespace {

// Copies each field that differs between before and after from after into target; with
// settings, writes it there too.
void CarryChanges(const ServiceSources& before, const ServiceSources& after, ServiceSources* target,
                  QSettings* settings) {
    // The test compares before with after, not with target. If this run uses another search source
    // than the saved one and the user changes only the links, search is equal on both sides and
    // target keeps the run's own choice.
    if (before.authority != after.authority) {
        if (target) target->authority = after.authority;
        if (settings) settings->setValue(kAuthorityKey, QString::fromUtf8(SourceName(after.authority)));
    }
    if (before.search != after.search) {
        if (target) target->search = after.search;
        if (settings) settings->setValue(kSearchKey, QString::fromUtf8(SourceName(after.search)));
    }
    if (before.links != after.links) {
        if (target) target->links = after.links;
        if (settings) settings->setValue(kLinksKey, QString::fromUtf8(SourceName(after.links)));
    }
    // Pairs each settings key with a pointer to its member, so one loop handles all the addresses;
    // an address missing from this table would not be carried over.
    const struct {
        const char* key;
        std::string ServiceSources::*url;
    } urls[] = {{kOpenPageRankUrlKey, &ServiceSources::openPageRankUrl},
                {kSerpApiUrlKey, &ServiceSources::serpApiUrl},
                {kSerperUrlKey, &ServiceSources::serperUrl},
                {kDataForSeoUrlKey, &ServiceSources::dataForSeoUrl},
                {kMozUrlKey, &ServiceSources::mozUrl},
                {kCommonCrawlUrlKey, &ServiceSources::commonCrawlUrl},
                {kCommonCrawlIndexUrlKey, &ServiceSources::commonCrawlIndexUrl}};
    for (const auto& url : urls) {
        if (before.*url.url == after.*url.url) continue;
        if (target) target->*url.url = after.*url.url;
        if (settings) settings->setValue(url.key, QString::fromStdString(after.*url.url));
    }
}

} // namespace

// Writes every field, changed or not, so sources should hold no options meant for one run only;
// they would become the saved choices.
void SaveSources(QSettings& settings, const ServiceSources& sources) {
    settings.setValue(kAuthorityKey, QString::fromUtf8(SourceName(sources.authority)));
    settings.setValue(kSearchKey, QString::fromUtf8(SourceName(sources.search)));
    settings.setValue(kOpenPageRankUrlKey, QString::fromStdString(sources.openPageRankUrl));
    settings.setValue(kSerpApiUrlKey, QString::fromStdString(sources.serpApiUrl));
    settings.setValue(kSerperUrlKey, QString::fromStdString(sources.serperUrl));
    settings.setValue(kLinksKey, QString::fromUtf8(SourceName(sources.links)));
    settings.setValue(kDataForSeoUrlKey, QString::fromStdString(sources.dataForSeoUrl));
    settings.setValue(kMozUrlKey, QString::fromStdString(sources.mozUrl));
    settings.setValue(kCommonCrawlUrlKey, QString::fromStdString(sources.commonCrawlUrl));
    settings.setValue(kCommonCrawlIndexUrlKey, QString::fromStdString(sources.commonCrawlIndexUrl));
    settings.sync();
}

namespace {
const QString kEscapeFormulasKey = QStringLiteral("exports/escapeFormulas");
} // namespace

bool SavedEscapeFormulas(QSettings& settings) {
    return settings.value(kEscapeFormulasKey, false).toBool();
}

void SaveEscapeFormulas(QSettings& settings, bool on) {
    // There is no sync here; QSettings writes pending changes itself, from the event loop or when
    // it is destroyed.
    settings.setValue(kEscapeFormulasKey, on);
}

namespace {
const QString kHistoryLocationKey = QStringLiteral("history/location");
} // namespace

std::string SavedHistoryLocation(QSettings& settings) {
    // A location of blanks only becomes empty and so counts as not chosen.
    return settings.value(kHistoryLocationKey).toString().trimmed().toStdString();
}

void SaveHistoryLocation(QSettings& settings, const std::string& location) {
    // An empty location removes the entry, so that later runs go back to the default.
    if (location.empty())
        settings.remove(kHistoryLocationKey);
    else
        settings.setValue(kHistoryLocationKey, QString::fromStdString(location));
    settings.sync();
}

std::string WindowsHistoryLocation(const std::string& dbOption, bool noHistory, const std::string& saved,
                                   bool* forRun) {
    const char* env = std::getenv("VELTRANE_DB");
    // A VELTRANE_DB that is set but empty counts as not given.
    const bool fromRun = noHistory || !dbOption.empty() || (env && *env);
    // Reported before the early return, so that --no-history also counts as a choice of this run.
    if (forRun) *forRun = fromRun;
    if (noHistory) return {};
    // The saved location gives way to an option or the environment but goes before the default.
    // With neither given and "runs.db" saved, the result is "runs.db" and forRun is false; with
    // --db a.db, HistoryLocation decides and forRun is true.
    if (fromRun || saved.empty()) return HistoryLocation(dbOption);
    return saved;
}

void SaveChangedSources(QSettings& settings, const ServiceSources& before, const ServiceSources& after) {
    CarryChanges(before, after, nullptr, &settings);
    settings.sync();
}

// Pass shown as a copy, not as the reference from Saved(): the first two steps change sources and
// saved, and if shown were one of them, it would equal chosen by the last step and nothing would
// be written to settings.
void DataServices::ApplyChanges(const ServiceSources& shown, const ServiceSources& chosen) {
    CarryChanges(shown, chosen, &sources, nullptr);
    if (saved) CarryChanges(shown, chosen, &*saved, nullptr);
    if (settings) SaveChangedSources(*settings, shown, chosen);
}

} // namespace veltrane
