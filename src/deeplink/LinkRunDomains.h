#pragma once

// The referring domains of the deep link table's typed rows, the pages of one of them, and
// the disavow file the window writes for the domains of the rows a user picked.

#include "core/ReferringDomains.h"

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

class LinkRunTable;
class StringTable;

// Every row with a URL counts; follow only when the table carries the Rel column. first_seen
// stays empty: it comes from the site's runs in the history (FirstSeenDates::FillIn).
std::vector<ReferringDomain> LinkRunDomains(const LinkRunTable& results, const DomainOf& domainOf);

// Resets domainTable (domain,pages,ok,follow,authority,first_seen) and writes a row per domain.
void FillDomainTable(const std::vector<ReferringDomain>& domains, StringTable& domainTable);

// Resets filtered (URL, Link Text, PageRank) and copies in the rows whose page is on domain, in
// table order, as the link-text filter copies them.
void FilterLinksOfDomain(const LinkRunTable& results, const std::string& domain, const DomainOf& domainOf,
                         StringTable& filtered);
std::string DomainFilterHeading(const std::string& domain);

// The domains a disavow file may take for site, sorted and once each, and a message for each one
// refused ("cannot disavow example.com is the site's own domain", as the command says it).
struct DisavowPick {
    std::vector<std::string> domains;
    std::vector<std::string> refusals;
};
DisavowPick PickDisavowDomains(const std::vector<std::string>& domains, const std::string& site);

// The question asked before the file is touched: the file, then each domain to add.
std::string DisavowQuestion(const DisavowPick& pick, const std::string& path);

// The file's new bytes: existing with the domains it lacks added (never removing a line), or a
// new file with the header the command writes. today is "2026-12-07".
std::string DisavowFileText(const std::optional<std::string>& existing, const std::vector<std::string>& domains,
                            const std::string& site, const std::string& today);

} // namespace veltrane
