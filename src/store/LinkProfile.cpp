/*
 * Replays a site's complete link runs from oldest to newest to date each referring domain's first
 * OK row and to measure gains and losses between neighbouring runs. Both walks receive the runs
 * newest first, go through them in reverse, and key each run against the one before it with a
 * single RowKeys, which makes links and domains comparable across runs. Rows come through a
 * callback that may stream them or wrap a reader of whole rows. The results leave as referring
 * domains with their dates filled in, or as points for a table, JSON or a chart.
 */
#include "store/LinkProfile.h"

#include "core/JsonText.h"
#include "core/RunChanges.h"

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

// The target is compared as an exact string, so callers must pass it in the form the runs store;
// LinkVelocity gets that form from SiteTarget.
bool IsCompleteRunOf(const RunRecord& run, const std::string& target) {
    return run.state == RunState::Complete && IsLinkRun(run.kind) && run.target == target;
}

// No value gives an empty cell and zero gives "0", which keeps a first run apart from a run where
// nothing changed.
std::string Cell(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string Json(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// An unchecked link is handed on without a status, whatever its status field holds, so it cannot
// be counted as OK.
void EachStatus(const std::vector<CheckedLink>& rows, const LinkRowStatusSink& row) {
    for (const CheckedLink& link : rows)
        row(link.url, link.checked ? std::optional<LinkStatus>(link.status) : std::nullopt);
}

// The sink refers to a local builder, and Take follows at once, so statusesOf must hand over its
// rows before it returns.
KeyedRun ReadKeyedRun(const LinkStatusReader& statusesOf, long long run, RowKeys& keys, const KeyedRun& before) {
    KeyedRunBuilder builder(keys, before);
    statusesOf(run, [&builder](std::string_view url, std::optional<LinkStatus> status) { builder.Add(url, status); });
    return builder.Take();
}

} // namespace

LinkStatusReader StatusesOfRows(LinkRowsReader rowsOf) {
    // The rows are a temporary that lasts only until EachStatus returns, so a sink must not keep a
    // view of a URL.
    return [rowsOf = std::move(rowsOf)](long long run, const LinkRowStatusSink& row) { EachStatus(rowsOf(run), row); };
}

FirstSeenDates SiteFirstSeen(const std::string& target, const std::vector<RunRecord>& runsNewestFirst,
                             long long upToRun, const LinkStatusReader& statusesOf, const DomainOf& domainOf,
                             const std::atomic<bool>* stop) {
    RowKeys keys(domainOf);
    KeyedRun before;
    FirstSeenDates dates;
    for (auto earlier = runsNewestFirst.rbegin(); earlier != runsNewestFirst.rend(); ++earlier) {
        // Tested between runs only, so a run is either added whole or not at all.
        if (stop && stop->load()) break;
        // With upToRun 7 and runs 9, 7 and 4, run 4 is read first, then 7, and 9 is skipped. A
        // skipped run leaves before untouched.
        if ((upToRun > 0 && earlier->id > upToRun) || !IsCompleteRunOf(*earlier, target)) continue;
        KeyedRun keyed = ReadKeyedRun(statusesOf, earlier->id, keys, before);
        // The first ten characters are the length of a YYYY-MM-DD date; a shorter text is taken
        // whole.
        dates.AddRun(earlier->started.substr(0, 10), OkDomainsByName(keyed, keys));
        before = std::move(keyed);
    }
    return dates;
}

std::vector<ReferringDomain> RunReferringDomains(const RunRecord& run, const std::vector<RunRecord>& runsNewestFirst,
                                                 const LinkRowsReader& rowsOf, const DomainOf& domainOf,
                                                 const LinkStatusReader& statusesOf) {
    const std::vector<CheckedLink> rows = rowsOf(run.id);
    std::vector<ReferringDomain> domains = ReferringDomains(rows, run.details, domainOf);
    const LinkStatusReader earlier = statusesOf ? statusesOf : StatusesOfRows(rowsOf);
    // The run itself is read already.
    const LinkStatusReader readOnce = [&](long long id, const LinkRowStatusSink& row) {
        // Serves the run's own rows from memory; other ids go to the reader chosen above.
        id == run.id ? EachStatus(rows, row) : earlier(id, row);
    };
    // A run that is not complete still gets its domains listed, but the walk skips it, so it
    // contributes no first-seen date of its own.
    SiteFirstSeen(run.target, runsNewestFirst, run.id, readOnce, domainOf).FillIn(domains);
    return domains;
}

namespace {

// The index is a domain's number and the value its OK rows: {3, 0, 1} gives 2.
std::size_t DomainsWithOk(const std::vector<std::uint32_t>& okByDomain) {
    return static_cast<std::size_t>(
        std::count_if(okByDomain.begin(), okByDomain.end(), [](std::uint32_t ok) { return ok > 0; }));
}

// Domains with OK rows in one count and none in the other; numbers beyond a count's end had none.
std::size_t DomainsOnlyIn(const std::vector<std::uint32_t>& okByDomain, const std::vector<std::uint32_t>& other) {
    std::size_t only = 0;
    // {2, 0, 1} against {0, 4} gives 2: domain 0 has no OK row in the other count, and domain 2
    // lies beyond its end.
    for (std::size_t domain = 0; domain < okByDomain.size(); ++domain)
        if (okByDomain[domain] > 0 && (domain >= other.size() || other[domain] == 0)) ++only;
    return only;
}

} // namespace

std::vector<VelocityPoint> LinkVelocity(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                        const LinkRowsReader& rowsOf, const DomainOf& domainOf) {
    return LinkVelocity(site, runsNewestFirst, StatusesOfRows(rowsOf), domainOf);
}

std::vector<VelocityPoint> LinkVelocity(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                        const LinkStatusReader& statusesOf, const DomainOf& domainOf) {
    const std::string target = SiteTarget(site);
    std::vector<VelocityPoint> points;
    // Each run is read and keyed once, and serves as the newer and then the older of two pairs.
    RowKeys keys(domainOf);
    KeyedRun previous;
    std::vector<std::uint32_t> previousDomains;
    for (auto run = runsNewestFirst.rbegin(); run != runsNewestFirst.rend(); ++run) {
        // Runs skipped here never become previous, so each point is compared with the complete run
        // before it, however many others lie between.
        if (!IsCompleteRunOf(*run, target)) continue;
        KeyedRun keyed = ReadKeyedRun(statusesOf, run->id, keys, previous);
        std::vector<std::uint32_t> domains = OkRowsByDomain(keyed, keys);
        VelocityPoint point;
        point.run = run->id;
        point.started = run->started;
        point.startedMs = RunStartedMs(*run);
        point.ok = static_cast<std::size_t>(
            std::count(keyed.states.begin(), keyed.states.end(), static_cast<std::int8_t>(LinkStatus::OK)));
        point.domains = DomainsWithOk(domains);
        // The first point has nothing to compare with; its four differences stay unset and come
        // out as blank cells or null.
        if (!points.empty()) {
            const LinkFlow flow = LinkFlowOf(previous, keyed, keys);
            point.newLinks = flow.gained;
            point.lostLinks = flow.lost;
            point.newDomains = DomainsOnlyIn(domains, previousDomains);
            // The same count with its arguments swapped. A domain is lost when its last OK row
            // goes, even if failing rows remain.
            point.lostDomains = DomainsOnlyIn(previousDomains, domains);
        }
        points.push_back(std::move(point));
        // Moved only now, since the comparison above needs both runs intact.
        previous = std::move(keyed);
        previousDomains = std::move(domains);
    }
    return points;
}

// The order must match VelocityCells, which fills the columns by position.
std::vector<std::string> VelocityTitles() {
    return {"run", "started", "ok", "domains", "new_links", "lost_links", "new_domains", "lost_domains"};
}

std::vector<std::string> VelocityCells(const VelocityPoint& point) {
    return {std::to_string(point.run), point.started,          std::to_string(point.ok), std::to_string(point.domains),
            Cell(point.newLinks),      Cell(point.lostLinks), Cell(point.newDomains),  Cell(point.lostDomains)};
}

std::string VelocityJson(const VelocityPoint& point) {
    return "{\"run\":" + std::to_string(point.run) + ",\"started\":" + JsonString(point.started) +
           ",\"ok\":" + std::to_string(point.ok) + ",\"domains\":" + std::to_string(point.domains) +
           ",\"new_links\":" + Json(point.newLinks) + ",\"lost_links\":" + Json(point.lostLinks) +
           ",\"new_domains\":" + Json(point.newDomains) + ",\"lost_domains\":" + Json(point.lostDomains) + "}";
}

VelocitySeries VelocityChartSeries(const std::string& site, std::vector<VelocityPoint> points) {
    VelocitySeries series;
    // New and lost domains need no look: they cannot exceed the domain count of their own point or
    // of the one before.
    for (const VelocityPoint& point : points)
        series.highest = std::max({series.highest, static_cast<double>(point.ok), static_cast<double>(point.domains),
                                   static_cast<double>(point.newLinks.value_or(0)),
                                   static_cast<double>(point.lostLinks.value_or(0))});
    // Reads points, so it has to come before the move below.
    series.title = points.empty() ? "Link velocity of " + site + ": no complete run yet"
                                  : "Link velocity of " + site + " per complete run";
    series.points = std::move(points);
    return series;
}

} // namespace veltrane
