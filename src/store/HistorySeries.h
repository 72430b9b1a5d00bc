#pragma once

// What the History window shows, worked out from the store without a widget: the run list's
// rows, the changes between two runs, the names a chart can be drawn for, and the series over
// time (a site's OK and lost links per run, the position of a page or domain for a phrase).
// The store is read through the functions handed in, so the tests need none.

#include "store/HistoryStore.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

using LinkRowsReader = std::function<std::vector<CheckedLink>(long long run)>;
using PhrasesReader = std::function<std::vector<PhraseResults>(long long run)>;

// The run list's rows, in the runs' order; a keyword run's phrases on one line.
std::vector<std::vector<std::string>> HistoryRunRows(const std::vector<RunRecord>& runs);

// "History: PATH (3 runs)".
std::string HistoryListHeading(const std::string& location, std::size_t runs);

// The change kinds the filter offers after "All changes", in their order.
std::vector<std::string> ChangeKindNames(bool links);

// A run by id, date and time (UTC, to the minute): "run 3 of 2026-12-07 09:30".
std::string RunName(const RunRecord& run);

// What makes two runs an odd pair to compare: "runs of different kinds: deeplink, backlinks",
// "runs of different sites: a.test, b.test" (both, with "; "); empty for runs of one kind and site.
std::string ComparisonCaveat(const RunRecord& before, const RunRecord& after);

// The changes from the older to the newer of two runs, as the changes table shows them.
struct RunComparison {
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    // "From run 3 of 2026-12-07 09:30 to run 5 of 2026-12-08 10:02: 2 lost, 1 new"; runs of
    // different kinds or sites say so (ComparisonCaveat).
    std::string heading;
};
// With domainOf, the referring domains' changes too.
RunComparison CompareLinkRuns(RunRecord first, RunRecord second, const LinkRowsReader& rowsOf,
                              const DomainOf& domainOf = {});
RunComparison CompareKeywordRuns(RunRecord first, RunRecord second, const PhrasesReader& phrasesOf);

// What a chart can be drawn for: each site (links) or phrase (keywords) of the runs, once, in
// the runs' order.
std::vector<std::string> ChartTargets(const std::vector<RunRecord>& runs, bool links);

// A run's start, in milliseconds since 1970 (UTC); 0 when it cannot be read.
long long RunStartedMs(const RunRecord& run);

struct LinkCountPoint {
    long long startedMs = 0;
    std::size_t ok = 0;   // rows whose link was found
    std::size_t lost = 0; // links lost since the run before (none for the first)
    bool operator==(const LinkCountPoint&) const = default;
};

// Over the complete link checks of the site (as SiteTarget reads it) among runsNewestFirst,
// as the store lists them, oldest first.
struct LinkCountSeries {
    std::vector<LinkCountPoint> points;
    double highest = 1; // the count axis reaches at least this
    std::string title;
};
LinkCountSeries LinkCountsOverTime(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                   const LinkRowsReader& rowsOf);

struct PositionPoint {
    long long startedMs = 0;
    int position = 0;
    bool operator==(const PositionPoint&) const = default;
};

// Over every complete keyword run that holds the phrase, oldest first; a run where the page
// or domain is not among the results has no point.
struct PositionSeries {
    std::vector<PositionPoint> points;
    std::size_t runsWithPhrase = 0;
    int lowest = 10;      // the deepest position the axis shows
    int tickInterval = 1; // between the axis's labels
    std::string title;
};
PositionSeries PositionsOverTime(const std::string& phrase, const std::string& urlOrDomain,
                                 const std::vector<RunRecord>& runsNewestFirst, const PhrasesReader& phrasesOf);

// The time axis over a series from firstMs to lastMs: a margin on both sides (one run gets
// an hour around it), and labels as fine as the runs are apart, so no two read the same.
struct TimeAxisLayout {
    long long fromMs = 0;
    long long toMs = 0;
    std::string format; // a QDateTime format
    std::string title;
};
TimeAxisLayout TimeAxisFor(long long firstMs, long long lastMs);

} // namespace veltrane
