#pragma once

// A run's data services, composed from the chosen sources: the authority lookup, the search
// client and the link-index client. The commands, the keyword worker and the deep link
// window each make theirs here.

#include "core/ServiceHosts.h"
#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"
#include "core/SourceCatalogue.h"
#include "net/Authority.h"
#include "net/LinkIndex.h"
#include "net/SearchApi.h"
#include "net/ServiceCall.h"

#include <memory>

namespace veltrane {

struct DataServices;

struct RunServices final {
    std::shared_ptr<AuthorityLookup> authority;
    std::unique_ptr<SearchClient> search;   // none for the search page, or when use.search is off
    std::unique_ptr<LinkIndexClient> links; // none for the link-index pages, or when use.links is off
};

// The authority of a run: the toolbar service at pageRankHost, a keyed service, or the
// domain ranks on disk (read here; without them every figure stays empty and the lookup's
// outcome says how to get them).
std::unique_ptr<AuthorityLookup> ComposeAuthority(const ServiceSources& sources, const std::string& pageRankHost,
                                                  const KeyProvider& keys, ServiceTransport transport = {});

// The windows' authority: services' sources and keys, the keys read only when the chosen
// source takes one (a keyring read may wait). No services: the toolbar service.
std::unique_ptr<AuthorityLookup> ComposeAuthority(const DataServices* services, const std::string& pageRankHost,
                                                  ServiceTransport transport = {});

// Every service a run of this use asks. The keys are read once, here.
RunServices ComposeRunServices(const ServiceSources& sources, const ServiceHosts& hosts, const KeyProvider& keys,
                               SourceUse use, ServiceTransport transport = {});

} // namespace veltrane
