#pragma once

// Search result services that replace the search page harvest: SerpApi and Serper. Each
// call asks for one phrase's first page of organic results.

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"
#include "net/ServiceCall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

struct OrganicResult {
    long long position = 0;
    std::string title;
    std::string link;
};

struct SearchAnswer {
    // "SerpApi: <reason>" when the request failed; then nothing else is set.
    std::string failure;
    // The service's estimate of all results, when the answer gives one.
    std::optional<std::uint64_t> total;
    // The organic results as the answer lists them (unsorted, unfiltered).
    std::vector<OrganicResult> results;

    bool Failed() const { return !failure.empty(); }
};

class SearchClient {
public:
    virtual ~SearchClient() = default;
    virtual SearchAnswer Search(const std::string& phrase) = 0;
};

// Nothing for SearchSource::Page (the harvest in the hidden browser).
std::unique_ptr<SearchClient> MakeSearchClient(const ServiceSources& sources, const KeyProvider& keys,
                                               ServiceTransport transport = {});

// The answers, from status and body; the failure names the service.
SearchAnswer ParseSerpApiAnswer(long status, const std::string& body);
SearchAnswer ParseSerperAnswer(long status, const std::string& body);

// The request addresses as sent (the SerpApi one carries the key: mask it before showing).
std::string SerpApiRequestUrl(const std::string& baseUrl, const std::string& phrase, const std::string& key);
std::string SerperRequestUrl(const std::string& baseUrl);
std::string SerperRequestBody(const std::string& phrase);

} // namespace veltrane
