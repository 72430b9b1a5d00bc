#pragma once

// Which domains a disavow file may name for a site: registrable domains only, never the
// site's own.

#include <string>
#include <vector>

namespace veltrane {

// Why domain cannot be disavowed for site ("example.com is the site's own domain", "co.uk is
// not a registrable domain"); empty when it can.
std::string DisavowRefusal(const std::string& domain, const std::string& site);

struct DisavowChoice {
    std::vector<std::string> domains; // sorted, once each
    std::vector<std::string> refused; // a reason for each domain left out, once each
};
// The referring domains of the linking pages, less those DisavowRefusal refuses.
DisavowChoice DomainsToDisavow(const std::vector<std::string>& pageUrls, const std::string& site);

} // namespace veltrane
