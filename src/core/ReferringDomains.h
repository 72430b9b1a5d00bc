#pragma once

// The sites that link, rather than the pages: each linking page's registrable domain is its
// referring domain. Which domain a page has is the public suffix list's answer, which lives
// in net; the functions here take it as a function so that core needs no network library.

#include "core/CheckedLink.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// The referring domain of a linking page's URL; empty for a URL without a host.
using DomainOf = std::function<std::string(const std::string& url)>;

struct ReferringDomain {
    std::string domain;
    std::size_t pages = 0;              // the rows listed
    std::size_t ok = 0;                 // the rows whose link was found
    std::optional<std::size_t> follow;  // OK rows without nofollow, ugc or sponsored; none without details
    std::optional<int> authority;       // the best PageRank among the OK rows; none when none has one
    std::string firstSeen;              // "2026-12-07": the first complete run with an OK row from it
    bool operator==(const ReferringDomain&) const = default;
};

// The domains of a run's rows, most OK rows first, then by name. A row without a host has no
// referring domain and is left out; firstSeen is left empty (FillFirstSeen).
std::vector<ReferringDomain> ReferringDomains(const std::vector<CheckedLink>& rows, bool details,
                                              const DomainOf& domainOf);

// The domains with at least one OK row, each with its count of OK rows.
std::map<std::string, std::size_t> OkDomainCounts(const std::vector<CheckedLink>& rows, const DomainOf& domainOf);

// Gathers first sightings run by run, oldest first: a domain keeps the date of the first run
// that had an OK row from it.
class FirstSeenDates final {
public:
    void AddRun(const std::string& date, const std::map<std::string, std::size_t>& okDomains);
    // A domain never seen gets okFallback when it has OK rows (the date of a run the dates
    // do not hold yet), and an empty date otherwise.
    void FillIn(std::vector<ReferringDomain>& domains, const std::string& okFallback = {}) const;
    bool Empty() const { return dates_.empty(); }

private:
    std::map<std::string, std::string> dates_;
};

// domains,pages,ok,follow,authority,first_seen.
std::vector<std::string> ReferringDomainTitles();
std::vector<std::string> ReferringDomainCells(const ReferringDomain& domain);
std::string ReferringDomainJson(const ReferringDomain& domain);

} // namespace veltrane
