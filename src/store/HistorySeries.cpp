/*
 * Turns stored history runs into the display data for run lists, run comparisons and charts. The
 * row data behind a run comes through reader callbacks keyed by run id, so nothing here opens a
 * store or keeps state between calls. Comparisons first put the two runs in id order, then read
 * both sides, compute the changes and derive the table rows and the heading from that one result.
 * The series builders walk the newest-first run list backwards, so points come out oldest first,
 * and they leave out runs that are not complete. Times are treated as UTC throughout.
 */
#include "store/HistorySeries.h"

#include "core/RunChanges.h"
#include "store/HistoryAddress.h"
#include "store/RunRecorder.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <set>
#include <utility>

namespace veltrane {

namespace {

// The older run first (ids grow with time).
std::pair<RunRecord, RunRecord> InOrder(RunRecord first, RunRecord second) {
    // Callers may pass the two runs in either order; without the swap, a lost link would be
    // reported as a new one.
    if (second.id < first.id) std::swap(first, second);
    return {std::move(first), std::move(second)};
}

std::string ComparisonHeading(const RunRecord& before, const RunRecord& after, const std::string& summary) {
    std::string heading = "From " + RunName(before) + " to " + RunName(after) + ": " + summary;
    if (const std::string caveat = ComparisonCaveat(before, after); !caveat.empty()) heading += " (" + caveat + ")";
    return heading;
}

std::string DateOf(long long ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyy-MM-dd").toStdString();
}

} // namespace

// Sixteen characters reach exactly to the minute: "2026-12-07T09:30:15" becomes "2026-12-07
// 09:30". The size check guards the index, so a short or empty start text is used as it is.
std::string RunName(const RunRecord& run) {
    std::string when = run.started.substr(0, 16);
    if (when.size() > 10 && when[10] == 'T') when[10] = ' ';
    return "run " + std::to_string(run.id) + " of " + when;
}

std::string ComparisonCaveat(const RunRecord& before, const RunRecord& after) {
    std::vector<std::string> caveats;
    if (before.kind != after.kind)
        caveats.push_back("runs of different kinds: " + std::string(RunKindName(before.kind)) + ", " +
                          std::string(RunKindName(after.kind)));
    // A link run's target is one site, so a difference matters. Other runs hold phrases there, and
    // differing lists raise no caveat.
    if (IsLinkRun(before.kind) && IsLinkRun(after.kind) && before.target != after.target)
        caveats.push_back("runs of different sites: " + before.target + ", " + after.target);
    std::string text;
    for (const std::string& caveat : caveats)
        text += (text.empty() ? "" : "; ") + caveat;
    return text;
}

std::vector<std::vector<std::string>> HistoryRunRows(const std::vector<RunRecord>& runs) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(runs.size());
    for (const RunRecord& run : runs) {
        rows.push_back(RunListCells(run));
        // Cell 4 is the one that can hold line breaks, so this index must follow the column order
        // of RunListCells.
        std::replace(rows.back()[4].begin(), rows.back()[4].end(), '\n', ';');
    }
    return rows;
}

std::string HistoryListHeading(const std::string& location, std::size_t runs) {
    return "History: " + MaskedLocation(location) + " (" + std::to_string(runs) + (runs == 1 ? " run)" : " runs)");
}

std::vector<std::string> ChangeKindNames(bool links) {
    std::vector<std::string> names;
    if (links) {
        // Walks the enum by value, which relies on the kinds being contiguous from 0 with
        // DomainLost last; a kind added after it would be missing from the filter.
        for (int k = 0; k <= static_cast<int>(LinkChangeKind::DomainLost); ++k)
            names.emplace_back(LinkChangeName(static_cast<LinkChangeKind>(k)));
    } else {
        for (const auto kind : {KeywordChangeKind::Entered, KeywordChangeKind::Left, KeywordChangeKind::Moved,
                                KeywordChangeKind::Results})
            names.emplace_back(KeywordChangeName(kind));
    }
    return names;
}

RunComparison CompareLinkRuns(RunRecord first, RunRecord second, const LinkRowsReader& rowsOf,
                              const DomainOf& domainOf) {
    const auto [before, after] = InOrder(std::move(first), std::move(second));
    const std::vector<CheckedLink> oldRows = rowsOf(before.id);
    const std::vector<CheckedLink> newRows = rowsOf(after.id);
    // Each side goes in with its own details flag, since the two runs may differ in whether they
    // hold details.
    const std::vector<LinkChange> found = LinkChanges({oldRows, before.details}, {newRows, after.details}, domainOf);
    RunComparison comparison;
    comparison.titles = LinkChangeTitles();
    for (const LinkChange& change : found)
        comparison.rows.push_back(LinkChangeCells(change));
    comparison.heading = ComparisonHeading(before, after, LinkChangeSummary(found));
    return comparison;
}

RunComparison CompareKeywordRuns(RunRecord first, RunRecord second, const PhrasesReader& phrasesOf) {
    const auto [before, after] = InOrder(std::move(first), std::move(second));
    const std::vector<KeywordChange> found = KeywordChanges(phrasesOf(before.id), phrasesOf(after.id));
    RunComparison comparison;
    comparison.titles = KeywordChangeTitles();
    for (const KeywordChange& change : found)
        comparison.rows.push_back(KeywordChangeCells(change));
    comparison.heading = ComparisonHeading(before, after, KeywordChangeSummary(found));
    return comparison;
}

std::vector<std::string> ChartTargets(const std::vector<RunRecord>& runs, bool links) {
    std::vector<std::string> targets;
    std::set<std::string> seen;
    for (const RunRecord& run : runs) {
        const std::vector<std::string> names = links ? std::vector<std::string>{run.target} : TargetPhrases(run.target);
        // The set drops repeats while the vector keeps first-seen order: runs with phrases a, b
        // and then b, c give a, b, c.
        for (const std::string& name : names)
            if (!name.empty() && seen.insert(name).second) targets.push_back(name);
    }
    return targets;
}

long long RunStartedMs(const RunRecord& run) {
    QDateTime at = QDateTime::fromString(QString::fromStdString(run.started), Qt::ISODate);
    if (!at.isValid()) return 0;
    // Relabels the parsed clock time as UTC without shifting it. A text without a zone is parsed
    // as local time, and would otherwise move by the machine's offset.
    at.setTimeSpec(Qt::UTC);
    return at.toMSecsSinceEpoch();
}

LinkCountSeries LinkCountsOverTime(const std::string& site, const std::vector<RunRecord>& runsNewestFirst,
                                   const LinkRowsReader& rowsOf) {
    LinkCountSeries series;
    const std::string target = SiteTarget(site);
    // Empty until the first matching run has been read, which differs from an earlier run with no
    // rows: only the former skips the comparison.
    std::optional<std::vector<CheckedLink>> previous;
    bool previousDetails = false;
    for (auto run = runsNewestFirst.rbegin(); run != runsNewestFirst.rend(); ++run) {
        // Skipped runs do not become the previous one either, so losses are counted against the
        // last complete run of the same site.
        if (run->state != RunState::Complete || !IsLinkRun(run->kind) || run->target != target) continue;
        std::vector<CheckedLink> rows = rowsOf(run->id);
        LinkCountPoint point;
        point.startedMs = RunStartedMs(*run);
        point.ok = OkLinkCount(rows);
        if (previous) {
            for (const LinkChange& change : LinkChanges({*previous, previousDetails}, {rows, run->details}))
                if (change.kind == LinkChangeKind::Lost) ++point.lost;
        }
        series.highest = std::max({series.highest, static_cast<double>(point.ok), static_cast<double>(point.lost)});
        series.points.push_back(point);
        // The rows are moved only after the count and the comparison have used them; this also
        // saves reading each run twice.
        previous = std::move(rows);
        previousDetails = run->details;
    }
    series.title =
        series.points.empty() ? "Links to " + site + ": no complete run yet" : "Links to " + site + " per complete run";
    return series;
}

PositionSeries PositionsOverTime(const std::string& phrase, const std::string& urlOrDomain,
                                 const std::vector<RunRecord>& runsNewestFirst, const PhrasesReader& phrasesOf) {
    PositionSeries series;
    for (auto run = runsNewestFirst.rbegin(); run != runsNewestFirst.rend(); ++run) {
        if (run->state != RunState::Complete || IsLinkRun(run->kind)) continue;
        const std::vector<std::string> phrases = TargetPhrases(run->target);
        // The target already names the phrases, so a run without this one is passed over before
        // its results are read.
        if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) continue;
        for (const PhraseResults& results : phrasesOf(run->id)) {
            if (results.phrase != phrase) continue;
            // Counted before the position is looked up, so the title can tell a phrase that was
            // never run from a page that was never found.
            ++series.runsWithPhrase;
            if (const std::optional<int> position = PositionOf(results, urlOrDomain)) {
                series.points.push_back({RunStartedMs(*run), *position});
                // A larger number is a deeper position, hence the maximum; the starting value of
                // 10 keeps the axis at least that deep.
                series.lowest = std::max(series.lowest, *position);
            }
            // One entry per run is enough; a repeated phrase would add a second point at the same
            // time.
            break;
        }
    }
    // A deepest position of 20 still gets a label at every step, 21 gets one at every fifth.
    series.tickInterval = series.lowest > 20 ? 5 : 1;
    series.title = "Position of " + urlOrDomain + " for \"" + phrase + "\"";
    if (series.points.empty())
        series.title +=
            series.runsWithPhrase == 0 ? ": no complete run holds the phrase" : ": not among the results of any run";
    return series;
}

TimeAxisLayout TimeAxisFor(long long firstMs, long long lastMs) {
    constexpr double kHour = 3600000, kDay = 24 * kHour;
    const double first = static_cast<double>(firstMs);
    const double last = static_cast<double>(lastMs);
    const double span = last - first;
    // A twentieth of the span on each side, or half an hour when there is no span. Runs 10 hours
    // apart get 30 minutes each side, so 11 hours are shown and the labels take the "MM-dd HH:mm"
    // form.
    const double pad = span > 0 ? span / 20 : 1800000;
    const double shown = span + 2 * pad;
    TimeAxisLayout axis;
    axis.fromMs = static_cast<long long>(first - pad);
    axis.toMs = static_cast<long long>(last + pad);
    axis.format = shown < 2 * kHour ? "HH:mm:ss" : shown < 5 * kDay ? "MM-dd HH:mm" : "yyyy-MM-dd";
    // Labels of hours, minutes and seconds carry no date, so the title names the first run's day.
    // The limit must match the one that picks the format above.
    axis.title = shown < 2 * kHour ? "Run started (UTC), " + DateOf(firstMs) : "Run started (UTC)";
    return axis;
}

} // namespace veltrane
