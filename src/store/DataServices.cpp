#include "store/DataServices.h"

#include "store/KeyStore.h"

#include <QSettings>

namespace veltrane {

namespace {

const char* kAuthorityKey = "sources/authority";
const char* kSearchKey = "sources/search";
const char* kOpenPageRankUrlKey = "sources/openPageRankUrl";
const char* kSerpApiUrlKey = "sources/serpApiUrl";
const char* kSerperUrlKey = "sources/serperUrl";

void LoadUrl(QSettings& settings, const char* name, std::string& url) {
    std::string saved = settings.value(name).toString().toStdString();
    if (NormaliseBaseUrl(saved)) url = saved;
}

} // namespace

FixedKeys DataServices::KeysForRun() const {
    if (keys) return FixedKeys(*keys);
    return FixedKeys(EnvironmentKeys());
}

ServiceSources LoadSavedSources(QSettings& settings, ServiceSources defaults) {
    ServiceSources sources = std::move(defaults);
    const QString authority = settings.value(kAuthorityKey).toString();
    if (authority == "toolbar") sources.authority = AuthoritySource::Toolbar;
    if (authority == "openpagerank") sources.authority = AuthoritySource::OpenPageRank;
    const QString search = settings.value(kSearchKey).toString();
    if (search == "page") sources.search = SearchSource::Page;
    if (search == "serpapi") sources.search = SearchSource::SerpApi;
    if (search == "serper") sources.search = SearchSource::Serper;
    LoadUrl(settings, kOpenPageRankUrlKey, sources.openPageRankUrl);
    LoadUrl(settings, kSerpApiUrlKey, sources.serpApiUrl);
    LoadUrl(settings, kSerperUrlKey, sources.serperUrl);
    return sources;
}

void SaveSources(QSettings& settings, const ServiceSources& sources) {
    settings.setValue(kAuthorityKey, sources.authority == AuthoritySource::OpenPageRank ? "openpagerank" : "toolbar");
    const char* search = sources.search == SearchSource::SerpApi ? "serpapi"
                         : sources.search == SearchSource::Serper ? "serper"
                                                                  : "page";
    settings.setValue(kSearchKey, search);
    settings.setValue(kOpenPageRankUrlKey, QString::fromStdString(sources.openPageRankUrl));
    settings.setValue(kSerpApiUrlKey, QString::fromStdString(sources.serpApiUrl));
    settings.setValue(kSerperUrlKey, QString::fromStdString(sources.serperUrl));
    settings.sync();
}

} // namespace veltrane
