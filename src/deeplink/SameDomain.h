#pragma once

// The same-domain rule: only the first linking page of each site key is checked.

#include <string>
#include <string_view>
#include <unordered_set>

namespace veltrane {

// Site keys (SiteRootOf of the page address) scheduled in this run; letter case (A-Z)
// does not tell keys apart. Scheme and "www." stay part of the key.
class SeenDomains final {
public:
    void Clear() { keys_.clear(); }
    bool Contains(std::string_view key) const;
    void Add(std::string_view key);
    std::size_t Size() const { return keys_.size(); }

private:
    std::unordered_set<std::string> keys_;
};

// Records the page's site key and tells whether its worker is a duplicate: the key was
// seen before and the rule is on. The key is recorded even while the rule is off.
bool ScheduleSiteKey(SeenDomains& seen, std::string_view pageURL, bool ignoreLinksOnSameDomain);

} // namespace veltrane
