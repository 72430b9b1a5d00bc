#pragma once

// A site's link profile from the stored runs: the referring domains of a run with the date
// each was first seen, and the link velocity, run by run. Computed from the rows, so stores
// written before these figures existed give them too; the rows are read through the
// function handed in, the domains named by the DomainOf handed in.

#include "core/ReferringDomains.h"
#include "store/HistorySeries.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Hands each row of a run, URL and status only, to row in order (HistoryStore::ForEachLinkRowStatus):
// all that pairing runs and counting their domains take, read without keeping a row.
using LinkStatusReader = std::function<void(long long run, const LinkRowStatusSink& row)>;
// The same through a reader of whole rows.
LinkStatusReader StatusesOfRows(LinkRowsReader rowsOf);

// When the site's referring domains were first seen: over the complete runs of target among
// runsNewestFirst up to upToRun (every one when 0; ids grow with time), oldest first. Once stop
// is set it ends after the run it is reading, with what it has.
FirstSeenDates SiteFirstSeen(const std::string& target, const std::vector<RunRecord>& runsNewestFirst,
                             long long upToRun, const LinkStatusReader& statusesOf, const DomainOf& domainOf,
                             const std::atomic<bool>* stop = nullptr);

// The run's domains; first_seen from the complete runs of its site up to it. The run is read
// through rowsOf; the runs for first_seen through statusesOf when given, else rowsOf.
std::vector<ReferringDomain> RunReferringDomains(const RunRecord& run, const std::vector<RunRecord>& runsNewestFirst,
                                                 const LinkRowsReader& rowsOf, const DomainOf& domainOf,
                                                 const LinkStatusReader& statusesOf = {});

struct VelocityPoint {
    long long run = 0;
    std::string started;
    long long startedMs = 0;
    std::size_t ok = 0;      // OK rows
    std::size_t domains = 0; // domains with an OK row
    // Against the complete run before; none for the first.
    std::optional<std::size_t> newLinks, lostLinks, newDomains, lostDomains;
    bool operator==(const VelocityPoint&) const = default;
};

// One point per complete link check of the site (as SiteTarget reads it), oldest first. Only
// each row's URL and status count: a LinkStatusReader reads no more.
std::vector<VelocityPoint> LinkVelocity(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                        const LinkStatusReader& statusesOf, const DomainOf& domainOf);
std::vector<VelocityPoint> LinkVelocity(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                        const LinkRowsReader& rowsOf, const DomainOf& domainOf);

// run,started,ok,domains,new_links,lost_links,new_domains,lost_domains.
std::vector<std::string> VelocityTitles();
std::vector<std::string> VelocityCells(const VelocityPoint& point);
std::string VelocityJson(const VelocityPoint& point);

// The chart's title and the height its count axis needs.
struct VelocitySeries {
    std::vector<VelocityPoint> points;
    double highest = 1;
    std::string title;
};
VelocitySeries VelocityChartSeries(const std::string& site, std::vector<VelocityPoint> points);

} // namespace veltrane
