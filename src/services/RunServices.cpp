/*
 * Builds the data-service clients of a run from the chosen sources, keys and transport.
 * ComposeRunServices makes the authority lookup in every case and the search and link clients only
 * when the use asks for them, while a second form of ComposeAuthority starts from a DataServices
 * pointer that may be null.
 */
#include "services/RunServices.h"

#include "store/DataServices.h"
#include "store/RanksIndex.h"

namespace veltrane {

std::unique_ptr<AuthorityLookup> ComposeAuthority(const ServiceSources& sources, const std::string& pageRankHost,
                                                  const KeyProvider& keys, ServiceTransport transport) {
    std::string ranksFailure;
    // Takes ranksFailure by reference, so it runs in a statement of its own before that text is
    // passed on.
    auto ranks = DomainRanksForRun(sources, ranksFailure);
    return MakeAuthorityLookup(sources, pageRankHost, keys, std::move(transport), std::move(ranks), ranksFailure);
}

std::unique_ptr<AuthorityLookup> ComposeAuthority(const DataServices* services, const std::string& pageRankHost,
                                                  ServiceTransport transport) {
    if (!services) return ComposeAuthority(ServiceSources{}, pageRankHost, FixedKeys(), std::move(transport));
    const bool keyed = !KeysNeeded(services->sources, {}).empty();
    return ComposeAuthority(services->sources, pageRankHost, keyed ? services->KeysForRun() : FixedKeys(),
                            std::move(transport));
}

RunServices ComposeRunServices(const ServiceSources& sources, const ServiceHosts& hosts, const KeyProvider& keys,
                               SourceUse use, ServiceTransport transport) {
    RunServices services;
    // The transport is copied here and not moved, because the calls below need it again.
    services.authority = ComposeAuthority(sources, hosts.pageRank, keys, transport);
    if (use.search) services.search = MakeSearchClient(sources, keys, transport);
    if (use.links) services.links = MakeLinkIndexClient(sources, keys, transport);
    return services;
}

} // namespace veltrane
