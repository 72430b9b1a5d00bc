#pragma once

// The rankings a report holds: the period's complete rank runs of the project or site, read as
// history show reads them (RankRowsOfSerp), summarised as rank --summary does (SummariseRanks),
// and compared first to last as history changes does (RankChanges).

#include "core/Visibility.h"
#include "rank/RankHistory.h"
#include "store/HistoryStore.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// One complete rank run of the period.
struct RankRunPoint {
    long long run = 0;
    std::string date;                     // the run's start, "2026-12-07"
    std::vector<DomainSummary> summaries; // the report's domains, as rank --summary gives them
};

// A phrase in a market of the last run: each domain's position in each run, none where it was
// not found or the run did not ask it.
struct RankSeries {
    std::string phrase;
    RankMarket market;
    std::vector<std::vector<std::optional<int>>> positions; // [domain][run]
};

struct ReportRankings {
    // The period's last run's domains, the tracked one first; every run is read for them, so a
    // competitor added later is charted back in time.
    std::vector<std::string> domains;
    std::vector<RankRunPoint> runs; // oldest first
    std::vector<RankSeries> series; // in the last run's order
    // The tracked domain's moves (up, down, entered, left) from the first run to the last.
    std::vector<RankChange> changes;

    const std::string& Tracked() const { return domains.front(); }
    // Phrases x markets the tracked domain went up on (up or entered), or down on (down or left).
    std::size_t PhrasesUp() const;
    std::size_t PhrasesDown() const;
    // The five largest moves between two found positions, largest first (ties in the run's order).
    std::vector<RankChange> BiggestMovers() const;
};

// Which rank runs belong to the report: a project's (by the name its runs carry), else those
// whose tracked domain is the site's host or its registrable domain.
struct RankRunChoice {
    std::string project;
    std::vector<std::string> trackedDomains;
};

// The complete rank runs chosen, newest first.
std::vector<RunRecord> ChosenRankRuns(HistoryStore& store, const RankRunChoice& choice);
// The rankings of those runs (oldest first); none when there is none.
std::optional<ReportRankings> RankingsOf(HistoryStore& store, const std::vector<RunRecord>& oldestFirst);
// The complete rank runs chosen whose start falls within from..to (dates, inclusive).
std::optional<ReportRankings> GatherRankings(HistoryStore& store, const RankRunChoice& choice, const std::string& from,
                                             const std::string& to);

// The JSON members the rankings add: to "summary" (starting with a comma, empty without
// rankings), to "charts" and to "tables" (each an array member, empty arrays without).
std::string RankSummaryMembers(const std::optional<ReportRankings>& rankings);
std::string RankChartMembers(const std::optional<ReportRankings>& rankings);
std::string RankTableMembers(const std::optional<ReportRankings>& rankings);

} // namespace veltrane
