/*
 * Splits the domains of linking pages into those a disavow file may name and reasons for the rest.
 * Each page's domain goes through DisavowRefusal, where an empty answer means it is accepted.
 */
#include "net/DisavowDomains.h"

#include "core/RunChanges.h"
#include "net/RegistrableDomain.h"

#include <set>

namespace veltrane {

std::string DisavowRefusal(const std::string& domain, const std::string& site) {
    if (domain.empty()) return "a linking page without a host has no domain";
    if (!IsRegistrableDomain(domain)) return domain + " is not a registrable domain";
    if (domain == RegistrableDomain(SiteTarget(site))) return domain + " is the site's own domain";
    return {};
}

DisavowChoice DomainsToDisavow(const std::vector<std::string>& pageUrls, const std::string& site) {
    // The sets sort both lists and drop repeats: a hundred pages on one refused domain leave a
    // single reason.
    std::set<std::string> domains;
    std::set<std::string> refused;
    const DomainOf domainOf = CachedReferringDomainOf();
    for (const std::string& url : pageUrls) {
        const std::string domain = domainOf(url);
        if (const std::string reason = DisavowRefusal(domain, site); !reason.empty()) refused.insert(reason);
        else domains.insert(domain);
    }
    return {{domains.begin(), domains.end()}, {refused.begin(), refused.end()}};
}

} // namespace veltrane
