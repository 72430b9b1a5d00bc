#pragma once

// Open PageRank's batch request and answer.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace veltrane {

inline constexpr std::size_t kOpenPageRankBatch = 100;

// BASE/api/v1.0/getPageRank?domains[0]=a.com&domains[1]=b.com...
std::string OpenPageRankRequestUrl(const std::string& baseUrl, const std::vector<std::string>& domains);

struct OpenPageRankBatch {
    // Domain (lower case) -> PageRank text: page_rank_integer, or "0" for a domain the
    // service does not know. Domains without a usable entry are missing.
    std::map<std::string, std::string> figures;
    std::string failure;     // the first reason a domain got no figure; empty when all did
    bool keyRefused = false; // asking again in this run is pointless
};

// asked: the domains of the request; each one either gets a figure or adds to the failure.
OpenPageRankBatch ParseOpenPageRankAnswer(const std::string& body, const std::vector<std::string>& asked);

} // namespace veltrane
