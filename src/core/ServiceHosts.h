#pragma once

// Hosts (host[:port]) of the three outside services, parsed from the command line and
// handed to each window when it is built.

#include <string>

namespace veltrane {

struct ServiceHosts final {
    std::string search = "www.google.com";
    std::string linkIndex = "siteexplorer.search.yahoo.com";
    std::string pageRank = "toolbarqueries.google.com";
};

} // namespace veltrane
