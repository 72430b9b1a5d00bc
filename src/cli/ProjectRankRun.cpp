/*
 * Runs a project's rank tracking and turns the result into alerts. RunProjectRanks writes the
 * phrases to a temporary file, fills in the options and hands over to RunRankTracking. Afterwards
 * NewestRankRun finds the recorded run in the history, and RankRunAlerts compares it with the
 * complete rank run before it. The two halves share no state but the history, so the run must be
 * recorded before its alerts can be made.
 */
#include "cli/ProjectRankRun.h"

#include "cli/RankCommand.h"
#include "core/RankAlerts.h"
#include "rank/RankHistory.h"
#include "rank/TrackedDomains.h"
#include "store/ProjectStore.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace veltrane {

namespace {

std::string RunName(const RunRecord& run) {
    return "rank run " + std::to_string(run.id);
}

// "2 up, 1 down, 1 feature-won", or "no changes".
std::string RankChangeSummary(const std::vector<RankChange>& changes) {
    // Sets the order of the summary. A kind missing here is not told: if the changes held nothing
    // else, the text would be "no changes".
    constexpr std::array kinds = {RankChangeKind::Up,   RankChangeKind::Down,       RankChangeKind::Entered,
                                  RankChangeKind::Left, RankChangeKind::FeatureWon, RankChangeKind::FeatureLost};
    std::string summary;
    for (const RankChangeKind kind : kinds) {
        std::size_t count = 0;
        for (const RankChange& change : changes)
            count += change.kind == kind;
        if (count == 0) continue;
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(RankChangeName(kind));
    }
    return summary.empty() ? "no changes" : summary;
}

// Flattens the result pages into one list of rows for the given domains, in the order of the
// pages.
std::vector<RankRow> RowsOf(const std::vector<RankSerp>& serps, const std::vector<std::string>& domains) {
    std::vector<RankRow> rows;
    for (const RankSerp& serp : serps)
        for (RankRow& row : RankRowsOfSerp(serp, domains))
            rows.push_back(std::move(row));
    return rows;
}

} // namespace

// A domain without phrases plans no rank run, and neither do phrases without a domain.
bool TracksRanks(const Project& project) {
    return !project.rankDomain.empty() && !project.phrases.empty();
}

int RunProjectRanks(const Project& project, const std::string& db, bool quiet, const CommandContext& context,
                    InterruptFlags& interrupt, const QTemporaryDir& folder) {
    RankRunOptions o;
    o.input = folder.filePath(QStringLiteral("rank-phrases.txt")).toStdString();
    {
        // The inner block closes the file, so the phrases are on disk before RunRankTracking opens
        // it.
        std::ofstream out(o.input, std::ios::binary);
        for (const std::string& phrase : project.phrases)
            out << phrase << "\n";
    }
    o.output = folder.filePath(QStringLiteral("rank.csv")).toStdString();
    o.domain = project.rankDomain;
    o.competitors = project.competitors;
    o.depth = project.depth;
    for (const std::string& text : project.markets) {
        std::string error;
        // RankTrackingError has read them before the run.
        if (const std::optional<RankMarket> market = ParseMarket(text, error)) o.markets.push_back(*market);
    }
    // Without stored markets the run uses one default market, as RankTrackingError assumed when it
    // checked.
    if (o.markets.empty()) o.markets.emplace_back();
    o.quiet = quiet;
    o.db = db;
    o.project = project.name;
    return RunRankTracking(o, context, interrupt);
}

// Takes the first rank run in the list, so it relies on Runs giving the newest first.
std::optional<RunRecord> NewestRankRun(HistoryStore& history, const std::string& project) {
    for (const RunRecord& run : history.Runs({std::nullopt, {}, project}))
        if (run.kind == RunKind::Rank) return run;
    return std::nullopt;
}

// summary is set on each path, also when the batch comes back without alerts.
AlertBatch RankRunAlerts(const Project& project, HistoryStore& history, const RunRecord& run, std::string& summary) {
    AlertBatch batch{project.name, project.site, run.id, 0, {}};
    const std::optional<RunRecord> before =
        ProjectStore(history).PreviousCompleteRun(project.name, RunKind::Rank, run.id);
    if (!before) {
        summary = RunName(run) + ": the project's first, nothing to compare";
        return batch;
    }
    batch.previousRun = before->id;
    // The newer run's domains, the tracked one first: a competitor added since is compared
    // back in the older run's stored results.
    const std::vector<std::string> domains = RankTargetDomains(run.target);
    const std::vector<RankSerp> oldSerps = history.RankSerps(before->id);
    const std::vector<RankSerp> newSerps = history.RankSerps(run.id);
    const std::vector<RankChange> changes = RankChanges(oldSerps, newSerps, domains);
    summary = RunName(run) + " against run " + std::to_string(before->id) + ": " + RankChangeSummary(changes);
    // front() and begin() + 1 below need at least one domain. With exactly one, the competitors
    // are empty.
    if (domains.empty()) return batch;
    const std::vector<RankRow> oldRows = RowsOf(oldSerps, domains);
    const std::vector<RankRow> newRows = RowsOf(newSerps, domains);
    const std::vector<std::string> competitors(domains.begin() + 1, domains.end());
    batch.alerts = RankAlerts({domains.front(), competitors, changes, oldRows, newRows}, project.rules);
    return batch;
}

} // namespace veltrane
