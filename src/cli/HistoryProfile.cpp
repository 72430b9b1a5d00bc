/*
 * Writes two tables about the sites linking to a target: the referring domains of one link-check
 * run, and how links and domains came and went over the complete runs. Each writer gathers the
 * runs from the store, hands them with small reader callbacks to the profile calculation, and
 * prints the result through TableOutput. Problems are thrown as HistoryError for the caller to
 * print.
 */
#include "cli/HistoryProfile.h"

#include "cli/TableOutput.h"
#include "core/RunChanges.h"
#include "net/RegistrableDomain.h"
#include "store/LinkProfile.h"

namespace veltrane {

namespace {

// An id given by the user must exist and be a link check, but its state is not tested. Without an
// id, the first complete link run in the store's order is taken, for the requested site if there
// is one.
RunRecord ChosenRun(HistoryStore& store, const ProfileRequest& request) {
    if (request.run) {
        const std::optional<RunRecord> run = store.Run(*request.run);
        if (!run) throw HistoryError("no run " + std::to_string(*request.run) + " in the history " + store.Location());
        if (!IsLinkRun(run->kind))
            throw HistoryError("run " + std::to_string(run->id) + " is a keywords run; referring domains come from "
                               "link checks");
        return *run;
    }
    for (const RunRecord& run : store.Runs({true, request.site, {}}))
        if (run.state == RunState::Complete) return run;
    const std::string of = request.site.empty() ? std::string() : " of " + SiteTarget(request.site);
    throw HistoryError("no complete link-check run" + of + " in the history " + store.Location());
}

// The reader keeps a reference to the store and must not outlive it. Rows are loaded when the
// calculation asks for a run.
LinkRowsReader RowsOf(HistoryStore& store) {
    return [&store](long long run) { return store.LinkRows(run); };
}

// What the profile needs of runs other than the one listed.
LinkStatusReader StatusesOf(HistoryStore& store) {
    return [&store](long long run, const LinkRowStatusSink& row) { store.ForEachLinkRowStatus(run, row); };
}

} // namespace

void WriteRunDomains(HistoryStore& store, const ProfileRequest& request) {
    const RunRecord run = ChosenRun(store, request);
    // The other runs are looked up by the chosen run's target, because the request has no site
    // when the run was named by id.
    const std::vector<ReferringDomain> domains = RunReferringDomains(
        run, store.Runs({true, run.target, {}}), RowsOf(store), CachedReferringDomainOf(), StatusesOf(store));
    TableOutput output(request.output, request.format, ReferringDomainTitles(), request.escapeFormulas);
    for (const ReferringDomain& domain : domains)
        output.WriteRow(ReferringDomainCells(domain), ReferringDomainJson(domain));
    output.Finish();
}

void WriteLinkVelocity(HistoryStore& store, const ProfileRequest& request) {
    const std::string target = SiteTarget(request.site);
    const std::vector<VelocityPoint> points =
        LinkVelocity(target, store.Runs({true, target, {}}), StatusesOf(store), CachedReferringDomainOf());
    // Checked before the output is set up, so a site without complete runs yields an error and no
    // table with headings alone.
    if (points.empty()) throw HistoryError("no complete link-check run of " + target + " in the history " +
                                           store.Location());
    TableOutput output(request.output, request.format, VelocityTitles(), request.escapeFormulas);
    for (const VelocityPoint& point : points)
        output.WriteRow(VelocityCells(point), VelocityJson(point));
    output.Finish();
}

} // namespace veltrane
