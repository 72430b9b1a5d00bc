/*
 * Turns the rows of a link check into one record per linking domain, and each record into table
 * cells or a JSON object. ReferringDomains groups and counts the rows but leaves the first
 * sighting empty. The counts of earlier runs from OkDomainCounts suit FirstSeenDates::AddRun, and
 * FillIn then writes the gathered dates into the records, so it belongs before the output
 * functions.
 */
#include "core/ReferringDomains.h"

#include "core/JsonText.h"

#include <algorithm>
#include <unordered_map>

namespace veltrane {

namespace {

bool Follows(const CheckedLink& row) {
    return row.details.rel.empty(); // the details keep only nofollow, ugc and sponsored
}

std::string OptionalText(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string JsonNumber(const std::optional<long long>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

} // namespace

std::vector<ReferringDomain> ReferringDomains(const std::vector<CheckedLink>& rows, bool details,
                                              const DomainOf& domainOf) {
    std::unordered_map<std::string, ReferringDomain> byName;
    for (const CheckedLink& row : rows) {
        std::string name = domainOf(row.url);
        if (name.empty()) continue;
        // The map copies the name as its key here, so the name can be moved into the record below;
        // an empty domain field marks a record just made.
        ReferringDomain& domain = byName[name];
        if (domain.domain.empty()) {
            domain.domain = std::move(name);
            // Gives the optional a value before the increment below dereferences it. Without
            // details it stays empty, which is shown as no value rather than 0.
            if (details) domain.follow = 0;
        }
        // Counted before the status test, so unchecked and failed rows are among the pages but not
        // among the OK rows.
        ++domain.pages;
        if (!row.checked || row.status != LinkStatus::OK) continue;
        ++domain.ok;
        if (details && Follows(row)) ++*domain.follow;
        if (row.pageRank && (!domain.authority || *row.pageRank > *domain.authority)) domain.authority = row.pageRank;
    }
    std::vector<ReferringDomain> domains;
    domains.reserve(byName.size());
    for (auto& entry : byName)
        domains.push_back(std::move(entry.second));
    // The hash map has no order to rely on. Names are unique, so they settle every tie and equal
    // input gives equal output.
    std::sort(domains.begin(), domains.end(), [](const ReferringDomain& a, const ReferringDomain& b) {
        return a.ok != b.ok ? a.ok > b.ok : a.domain < b.domain;
    });
    return domains;
}

std::map<std::string, std::size_t> OkDomainCounts(const std::vector<CheckedLink>& rows, const DomainOf& domainOf) {
    std::map<std::string, std::size_t> counts;
    for (const CheckedLink& row : rows) {
        if (!row.checked || row.status != LinkStatus::OK) continue;
        std::string name = domainOf(row.url);
        if (!name.empty()) ++counts[std::move(name)];
    }
    return counts;
}

// emplace leaves a date already stored alone, which is why the runs must come oldest first.
void FirstSeenDates::AddRun(const std::string& date, const std::map<std::string, std::size_t>& okDomains) {
    for (const auto& entry : okDomains)
        dates_.emplace(entry.first, date);
}

void FirstSeenDates::FillIn(std::vector<ReferringDomain>& domains, const std::string& okFallback) const {
    for (ReferringDomain& domain : domains) {
        const auto found = dates_.find(domain.domain);
        domain.firstSeen = found != dates_.end() ? found->second : domain.ok > 0 ? okFallback : std::string();
    }
}

std::vector<std::string> ReferringDomainTitles() {
    return {"domain", "pages", "ok", "follow", "authority", "first_seen"};
}

// The cells follow the order of ReferringDomainTitles; a column added to one needs its place in
// the other.
std::vector<std::string> ReferringDomainCells(const ReferringDomain& domain) {
    return {domain.domain,
            std::to_string(domain.pages),
            std::to_string(domain.ok),
            OptionalText(domain.follow),
            domain.authority ? std::to_string(*domain.authority) : std::string(),
            domain.firstSeen};
}

std::string ReferringDomainJson(const ReferringDomain& domain) {
    // Both optionals become long long so that one helper can print them; a missing one is null
    // here where the table has an empty cell.
    const auto follow = domain.follow ? std::optional<long long>(static_cast<long long>(*domain.follow)) : std::nullopt;
    const auto authority = domain.authority ? std::optional<long long>(*domain.authority) : std::nullopt;
    return "{\"domain\":" + JsonString(domain.domain) + ",\"pages\":" + std::to_string(domain.pages) +
           ",\"ok\":" + std::to_string(domain.ok) + ",\"follow\":" + JsonNumber(follow) +
           ",\"authority\":" + JsonNumber(authority) +
           ",\"first_seen\":" + (domain.firstSeen.empty() ? std::string("null") : JsonString(domain.firstSeen)) + "}";
}

} // namespace veltrane
