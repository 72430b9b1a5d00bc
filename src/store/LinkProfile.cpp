#include "store/LinkProfile.h"

#include "core/JsonText.h"
#include "core/RunChanges.h"

#include <algorithm>

namespace veltrane {

namespace {

bool IsCompleteRunOf(const RunRecord& run, const std::string& target) {
    return run.state == RunState::Complete && IsLinkRun(run.kind) && run.target == target;
}

std::string Cell(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

std::string Json(const std::optional<std::size_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

} // namespace

std::vector<ReferringDomain> RunReferringDomains(const RunRecord& run, const std::vector<RunRecord>& runsNewestFirst,
                                                 const LinkRowsReader& rowsOf, const DomainOf& domainOf) {
    const std::vector<CheckedLink> rows = rowsOf(run.id);
    std::vector<ReferringDomain> domains = ReferringDomains(rows, run.details, domainOf);
    FirstSeenDates dates;
    for (auto earlier = runsNewestFirst.rbegin(); earlier != runsNewestFirst.rend(); ++earlier) {
        if (earlier->id > run.id || !IsCompleteRunOf(*earlier, run.target)) continue;
        const std::string date = earlier->started.substr(0, 10);
        dates.AddRun(date, OkDomainCounts(earlier->id == run.id ? rows : rowsOf(earlier->id), domainOf));
    }
    dates.FillIn(domains);
    return domains;
}

std::vector<VelocityPoint> LinkVelocity(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                        const LinkRowsReader& rowsOf, const DomainOf& domainOf) {
    const std::string target = SiteTarget(site);
    std::vector<VelocityPoint> points;
    std::vector<CheckedLink> previous;
    bool previousDetails = false;
    std::map<std::string, std::size_t> previousDomains;
    for (auto run = runsNewestFirst.rbegin(); run != runsNewestFirst.rend(); ++run) {
        if (!IsCompleteRunOf(*run, target)) continue;
        std::vector<CheckedLink> rows = rowsOf(run->id);
        std::map<std::string, std::size_t> domains = OkDomainCounts(rows, domainOf);
        VelocityPoint point;
        point.run = run->id;
        point.started = run->started;
        point.startedMs = RunStartedMs(*run);
        point.ok = OkLinkCount(rows);
        point.domains = domains.size();
        if (!points.empty()) {
            const LinkFlow flow = LinkFlowOf({previous, previousDetails}, {rows, run->details});
            point.newLinks = flow.gained;
            point.lostLinks = flow.lost;
            point.newDomains = point.lostDomains = 0;
            for (const LinkChange& change : DomainChanges(previousDomains, domains))
                ++*(change.kind == LinkChangeKind::DomainNew ? point.newDomains : point.lostDomains);
        }
        points.push_back(std::move(point));
        previous = std::move(rows);
        previousDetails = run->details;
        previousDomains = std::move(domains);
    }
    return points;
}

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
    for (const VelocityPoint& point : points)
        series.highest = std::max({series.highest, static_cast<double>(point.ok), static_cast<double>(point.domains),
                                   static_cast<double>(point.newLinks.value_or(0)),
                                   static_cast<double>(point.lostLinks.value_or(0))});
    series.title = points.empty() ? "Link velocity of " + site + ": no complete run yet"
                                  : "Link velocity of " + site + " per complete run";
    series.points = std::move(points);
    return series;
}

} // namespace veltrane
