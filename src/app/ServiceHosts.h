#pragma once

// Hosts (host[:port]) of the three outside services. Set once at start-up, before any
// worker runs, and only read afterwards.

#include <string>

struct ServiceHosts final {
    std::string search = "www.google.com";
    std::string linkIndex = "siteexplorer.search.yahoo.com";
    std::string pageRank = "toolbarqueries.google.com";
};

ServiceHosts& Hosts();
