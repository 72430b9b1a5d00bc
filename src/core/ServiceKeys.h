#pragma once

// The keys of the keyed data services. The plain C++ code takes them through KeyProvider and
// never keeps them beyond a run; nothing here writes a key anywhere.

#include <array>
#include <string>
#include <string_view>

namespace veltrane {

// DataForSEO takes a login and a password; each is kept and overridden like a key.
enum class KeyedService { OpenPageRank, SerpApi, Serper, DataForSeoLogin, DataForSeoPassword, MozToken };

inline constexpr std::array<KeyedService, 6> kKeyedServices = {
    KeyedService::OpenPageRank,       KeyedService::SerpApi, KeyedService::Serper, KeyedService::DataForSeoLogin,
    KeyedService::DataForSeoPassword, KeyedService::MozToken};

// "Open PageRank", "SerpApi", "Serper", "DataForSEO login", "DataForSEO password", "Moz
// token": the names messages use.
std::string_view ServiceName(KeyedService service);
// VELTRANE_OPENPAGERANK_KEY, VELTRANE_SERPAPI_KEY, VELTRANE_SERPER_KEY,
// VELTRANE_DATAFORSEO_LOGIN, VELTRANE_DATAFORSEO_PASSWORD, VELTRANE_MOZ_TOKEN.
std::string_view KeyVariable(KeyedService service);

class KeyProvider {
public:
    virtual ~KeyProvider() = default;
    // The key to send, or the empty text when none is known. Callable from any thread.
    virtual std::string Key(KeyedService service) const = 0;
};

// The keys given in the environment variables above (the command line's only source).
class EnvironmentKeys final : public KeyProvider {
public:
    std::string Key(KeyedService service) const override;
};

// Keys fixed when a run starts, so worker threads never reach back into the window.
class FixedKeys final : public KeyProvider {
public:
    FixedKeys() = default;
    explicit FixedKeys(const KeyProvider& from);
    void Set(KeyedService service, std::string key);
    std::string Key(KeyedService service) const override;

private:
    std::array<std::string, kKeyedServices.size()> keys_;
};

// The key as it may be shown in an address or a message: "***".
inline constexpr std::string_view kMaskedKey = "***";

// url with every value of the query parameter api_key replaced by "***", so that an
// address carrying a key can be shown or logged.
std::string MaskKeyInUrl(std::string_view url);

// text with every occurrence of key replaced by "***" (a last guard on messages): written as
// it is, percent-encoded in part or whole (hex digits in any case), or with "+" for a blank.
std::string MaskKey(std::string_view text, std::string_view key);

} // namespace veltrane
