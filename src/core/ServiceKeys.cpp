#include "core/ServiceKeys.h"

#include <cstdlib>

namespace veltrane {

namespace {

std::size_t IndexOf(KeyedService service) {
    return static_cast<std::size_t>(service);
}

} // namespace

std::string_view ServiceName(KeyedService service) {
    switch (service) {
    case KeyedService::OpenPageRank: return "Open PageRank";
    case KeyedService::SerpApi: return "SerpApi";
    case KeyedService::Serper: return "Serper";
    case KeyedService::DataForSeoLogin: return "DataForSEO login";
    case KeyedService::DataForSeoPassword: return "DataForSEO password";
    case KeyedService::MozToken: return "Moz token";
    }
    return "?";
}

std::string_view KeyVariable(KeyedService service) {
    switch (service) {
    case KeyedService::OpenPageRank: return "VELTRANE_OPENPAGERANK_KEY";
    case KeyedService::SerpApi: return "VELTRANE_SERPAPI_KEY";
    case KeyedService::Serper: return "VELTRANE_SERPER_KEY";
    case KeyedService::DataForSeoLogin: return "VELTRANE_DATAFORSEO_LOGIN";
    case KeyedService::DataForSeoPassword: return "VELTRANE_DATAFORSEO_PASSWORD";
    case KeyedService::MozToken: return "VELTRANE_MOZ_TOKEN";
    }
    return {};
}

std::string EnvironmentKeys::Key(KeyedService service) const {
    const char* value = std::getenv(std::string(KeyVariable(service)).c_str());
    return value ? std::string(value) : std::string();
}

FixedKeys::FixedKeys(const KeyProvider& from) {
    for (KeyedService service : kKeyedServices)
        keys_[IndexOf(service)] = from.Key(service);
}

void FixedKeys::Set(KeyedService service, std::string key) {
    keys_[IndexOf(service)] = std::move(key);
}

std::string FixedKeys::Key(KeyedService service) const {
    return keys_[IndexOf(service)];
}

std::string MaskKeyInUrl(std::string_view url) {
    std::string out(url);
    const std::size_t query = out.find('?');
    if (query == std::string::npos) return out;
    std::size_t at = query + 1;
    while (at <= out.size()) {
        std::size_t end = out.find_first_of("&#", at);
        if (end == std::string::npos) end = out.size();
        static constexpr std::string_view kName = "api_key=";
        if (std::string_view(out).substr(at, end - at).starts_with(kName)) {
            out.replace(at + kName.size(), end - at - kName.size(), kMaskedKey);
            end = at + kName.size() + kMaskedKey.size();
        }
        if (end >= out.size() || out[end] == '#') break;
        at = end + 1;
    }
    return out;
}

std::string MaskKey(std::string_view text, std::string_view key) {
    std::string out(text);
    if (key.empty()) return out;
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + kMaskedKey.size()))
        out.replace(at, key.size(), kMaskedKey);
    return out;
}

} // namespace veltrane
