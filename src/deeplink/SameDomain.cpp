/*
 * Lower-cases site keys both when storing and when looking them up, so the two always agree.
 */
#include "deeplink/SameDomain.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"

namespace veltrane {

bool SeenDomains::Contains(std::string_view key) const {
    return keys_.contains(LowerAscii(key));
}

void SeenDomains::Add(std::string_view key) {
    keys_.insert(LowerAscii(key));
}

bool ScheduleSiteKey(SeenDomains& seen, std::string_view pageURL, bool ignoreLinksOnSameDomain) {
    const std::string key = SiteRootOf(pageURL);
    bool duplicate = seen.Contains(key);
    if (!duplicate) seen.Add(key);
    // Cleared only after the key is recorded, so a later call with the rule on still finds it.
    if (!ignoreLinksOnSameDomain) duplicate = false;
    return duplicate;
}

} // namespace veltrane
