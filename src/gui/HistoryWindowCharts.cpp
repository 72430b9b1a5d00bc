// The History window's charts over time, read from the store as they are drawn.

#include "gui/HistoryWindow.h"

#include "gui/BusyCursor.h"
#include "gui/HistoryCharts.h"
#include "net/RegistrableDomain.h"
#include "store/LinkProfile.h"

#include <QApplication>
#include <QChart>

namespace veltrane {

// The complete runs of the site, oldest first: its OK links, and the links lost since the
// run before.
void HistoryWindow::DrawLinkChart(const std::string& site) {
    HistoryStore* store = Store();
    if (!store) return;
    LinkCountSeries series;
    try {
        BusyCursor busy;
        RunFilter filter;
        filter.links = true;
        filter.site = site;
        series = LinkCountsOverTime(site, store->Runs(filter), [store](long long run) { return store->LinkRows(run); });
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
        return;
    }
    ShowChart(LinkCountChart(series));
}

// The complete runs of the site, oldest first: the links and referring domains gained and
// lost against the run before, and the OK links and domains of each.
void HistoryWindow::DrawVelocityChart(const std::string& site) {
    HistoryStore* store = Store();
    if (!store) return;
    VelocitySeries series;
    try {
        BusyCursor busy;
        RunFilter filter;
        filter.links = true;
        filter.site = site;
        // Velocity needs each row's address and status only.
        const auto statuses = [store](long long run, const LinkRowStatusSink& row) {
            store->ForEachLinkRowStatus(run, row);
        };
        series = VelocityChartSeries(site, LinkVelocity(site, store->Runs(filter), statuses, CachedReferringDomainOf()));
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
        return;
    }
    ShowChart(LinkVelocityChart(series));
}

// Every complete keyword run that holds the phrase, oldest first: the position of the page
// or domain among its results, position 1 at the top.
void HistoryWindow::DrawPositionChart(const std::string& phrase, const std::string& urlOrDomain) {
    HistoryStore* store = Store();
    if (!store) return;
    PositionSeries series;
    try {
        BusyCursor busy;
        RunFilter filter;
        filter.links = false;
        series = PositionsOverTime(phrase, urlOrDomain, store->Runs(filter),
                                   [store](long long run) { return store->Phrases(run); });
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
        return;
    }
    ShowChart(PositionChart(series, urlOrDomain));
}

} // namespace veltrane
