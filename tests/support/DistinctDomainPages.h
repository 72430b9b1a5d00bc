#pragma once

// Linking pages of a stand-in site's export that carry a text link to it, one per referring
// domain: the runs of the link-profile tests, where each page stands for a domain of its own.

#include "net/RegistrableDomain.h"
#include "standin/Content.h"

#include <set>
#include <string>
#include <vector>

namespace veltrane {

inline std::vector<std::string> LinkingPagesOfDistinctDomains(unsigned seed, const std::string& site,
                                                              const std::string& hostPort) {
    std::vector<std::string> pages;
    std::set<std::string> domains;
    for (const standin::ExportLine& line : standin::ExportLines(seed, site, hostPort)) {
        const auto page = standin::LinkingPageForUrl(seed, line.url);
        if (!line.url.starts_with("http://") || !page || page->kind != standin::LinkKind::TextLink) continue;
        if (domains.insert(ReferringDomainOfUrl(line.url)).second) pages.push_back(line.url);
    }
    return pages;
}

} // namespace veltrane
