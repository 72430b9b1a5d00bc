/*
 * Turns stored rank runs into the figures, positions and moves a report shows, and writes them as
 * JSON text. ChosenRankRuns picks the runs, GatherRankings narrows them to a period and puts them
 * oldest first, and RankingsOf reads their result pages from the store into one ReportRankings.
 * The last run decides which domains, phrases and markets are followed, and the earlier runs are
 * read against those. The JSON writers only read the finished object and return members without
 * the enclosing braces.
 */
#include "report/ReportRankings.h"

#include "core/JsonText.h"

#include <algorithm>
#include <cstdlib>

namespace veltrane {

namespace {

constexpr std::size_t kMovers = 5;

// RankingsOf filters the tracked domain's changes with this, so won and lost features never reach
// the counts, the movers or the table.
bool IsMove(RankChangeKind kind) {
    return kind != RankChangeKind::FeatureWon && kind != RankChangeKind::FeatureLost;
}

// A named project decides alone, and trackedDomains is then not looked at. Without one, the first
// domain of the run's target must be in that list. A target that gives no domains does not match,
// and that test has to come before front() is read.
bool Chosen(const RunRecord& run, const RankRunChoice& choice) {
    if (run.kind != RunKind::Rank || run.state != RunState::Complete) return false;
    if (!choice.project.empty()) return run.project == choice.project;
    const std::vector<std::string> domains = RankTargetDomains(run.target);
    return !domains.empty() && std::find(choice.trackedDomains.begin(), choice.trackedDomains.end(), domains.front()) !=
                                   choice.trackedDomains.end();
}

using SlotKey = std::pair<std::string, std::string>; // phrase, market

// The run's rows for the domains (as history show reads them), summarised as rank --summary
// does, and the positions of the last run's slots entered in their series.
RankRunPoint AddRun(const RunRecord& run, const std::vector<RankSerp>& serps, ReportRankings& rankings,
                    const std::map<SlotKey, std::size_t>& slots) {
    RankRunPoint point;
    point.run = run.id;
    point.date = run.started.substr(0, 10);
    // The run takes the next place in rankings.runs, so this is its column in every positions row.
    // The caller must append the returned point before it calls AddRun again, or two runs would
    // write to the same column.
    const std::size_t index = rankings.runs.size();
    std::vector<RankRow> rows;
    for (const RankSerp& serp : serps) {
        // Row d is read below as the row of domain d, so the rows must come in the order of
        // rankings.domains.
        std::vector<RankRow> slotRows = RankRowsOfSerp(serp, rankings.domains);
        // A phrase and market the last run did not ask has no series, but its rows still count in
        // this run's summary.
        if (const auto at = slots.find({serp.phrase, serp.market.Text()}); at != slots.end())
            for (std::size_t d = 0; d < slotRows.size(); ++d)
                rankings.series[at->second].positions[d][index] = slotRows[d].position;
        // The rows are moved out only after their positions were read above.
        for (RankRow& row : slotRows)
            rows.push_back(std::move(row));
    }
    point.summaries = SummariseRanks(rows, rankings.domains, static_cast<std::int64_t>(serps.size()));
    return point;
}

// A one-decimal figure as a JSON number; null when there is none (an average never found).
std::string Figure(const std::string& text) {
    return text.empty() ? std::string("null") : text;
}

// The figures kept as text are written without quotes, so they must already have the form of a
// JSON number.
std::string SummaryJson(const DomainSummary& s) {
    return "{\"domain\":" + JsonString(s.domain) + ",\"visibility\":" + Figure(s.visibility) +
           ",\"share_of_voice\":" + Figure(s.shareOfVoice) + ",\"top3\":" + std::to_string(s.top3) +
           ",\"top10\":" + std::to_string(s.top10) + ",\"found\":" + std::to_string(s.found) +
           ",\"average_position\":" + Figure(s.averagePosition) + "}";
}

// Text longer than the opening bracket means an item was already written, so a comma goes before
// each item but the first. No items give "[]". The write function must return some text for every
// item, or the comma after it would be missing.
template <typename Items, typename Write> std::string JsonArray(const Items& items, Write write) {
    std::string json = "[";
    for (const auto& item : items)
        json += (json.size() > 1 ? "," : "") + write(item);
    return json + "]";
}

// Positions 3, none, 7 are written as [3,null,7], so every entry keeps the place of its run.
std::string PositionText(const std::optional<int>& position) {
    return position ? std::to_string(*position) : std::string("null");
}

// One object a series, with one positions array a domain. RankingsOf sized positions by the same
// domains, which keeps the index d in range.
std::string PositionsJson(const ReportRankings& r) {
    return JsonArray(r.series, [&r](const RankSeries& series) {
        std::string domains = "[";
        for (std::size_t d = 0; d < r.domains.size(); ++d)
            domains += (domains.size() > 1 ? "," : "") + std::string("{\"domain\":") + JsonString(r.domains[d]) +
                       ",\"positions\":" + JsonArray(series.positions[d], PositionText) + "}";
        return "{\"phrase\":" + JsonString(series.phrase) + ",\"market\":" + JsonString(series.market.Text()) +
               ",\"domains\":" + domains + "]}";
    });
}

} // namespace

// Entering the results counts as up, so this can be more than the Up moves that BiggestMovers
// starts from.
std::size_t ReportRankings::PhrasesUp() const {
    return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), [](const RankChange& c) {
        return c.kind == RankChangeKind::Up || c.kind == RankChangeKind::Entered;
    }));
}

std::size_t ReportRankings::PhrasesDown() const {
    return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), [](const RankChange& c) {
        return c.kind == RankChangeKind::Down || c.kind == RankChangeKind::Left;
    }));
}

std::vector<RankChange> ReportRankings::BiggestMovers() const {
    std::vector<RankChange> moves;
    for (const RankChange& change : changes)
        if (change.kind == RankChangeKind::Up || change.kind == RankChangeKind::Down) moves.push_back(change);
    // Only Up and Down get here, because std::stoi throws on text that holds no number and needs
    // both positions. A move from 12 to 4 and one from 4 to 12 both have size 8.
    const auto size = [](const RankChange& c) { return std::abs(std::stoi(c.oldValue) - std::stoi(c.newValue)); };
    // Sizes 3, 8, 3 become 8, 3, 3 with the two equal moves as they stood, which std::sort would
    // not promise.
    std::stable_sort(moves.begin(), moves.end(),
                     [&](const RankChange& a, const RankChange& b) { return size(a) > size(b); });
    // Without the test, resize would pad a shorter list with blank changes.
    if (moves.size() > kMovers) moves.resize(kMovers);
    return moves;
}

std::vector<RunRecord> ChosenRankRuns(HistoryStore& store, const RankRunChoice& choice) {
    std::vector<RunRecord> chosen;
    // Keeps the order the store gives, on which GatherRankings relies when it walks the list
    // backwards.
    for (RunRecord& run : store.Runs({std::nullopt, {}, choice.project}))
        if (Chosen(run, choice)) chosen.push_back(std::move(run));
    return chosen;
}

std::optional<ReportRankings> GatherRankings(HistoryStore& store, const RankRunChoice& choice, const std::string& from,
                                             const std::string& to) {
    std::vector<RunRecord> inPeriod;
    const std::vector<RunRecord> newestFirst = ChosenRankRuns(store, choice);
    // RankingsOf takes the front as the first run and the back as the last, so the order is turned
    // here.
    for (auto run = newestFirst.rbegin(); run != newestFirst.rend(); ++run) {
        const std::string date = run->started.substr(0, 10);
        // Dates written year, month, day sort as text in the order of time, so from and to must
        // have that same form.
        if (date >= from && date <= to) inPeriod.push_back(*run);
    }
    return RankingsOf(store, inPeriod);
}

std::optional<ReportRankings> RankingsOf(HistoryStore& store, const std::vector<RunRecord>& chosen) {
    if (chosen.empty()) return std::nullopt;
    ReportRankings rankings;
    rankings.domains = RankTargetDomains(chosen.back().target);
    // Past this check there is a first domain, which Tracked() reads without a test of its own.
    if (rankings.domains.empty()) return std::nullopt;
    // The last run's slots first, so the series go in its order.
    std::map<SlotKey, std::size_t> slots;
    std::vector<RankSerp> last = store.RankSerps(chosen.back().id);
    // emplace refuses a phrase and market met before, so a repeated one keeps its first series.
    // The size stored is the index the push_back then fills. Positions start as none for every
    // domain and run, and a run that did not ask the phrase leaves them so.
    for (const RankSerp& serp : last)
        if (slots.emplace(SlotKey{serp.phrase, serp.market.Text()}, rankings.series.size()).second)
            rankings.series.push_back({serp.phrase, serp.market,
                                       std::vector<std::vector<std::optional<int>>>(
                                           rankings.domains.size(), std::vector<std::optional<int>>(chosen.size()))});
    std::vector<RankSerp> first;
    // Stops short of the last run, whose pages were already read above. The first run's pages are
    // kept for the comparison, and moved only after AddRun has read them.
    for (std::size_t i = 0; i + 1 < chosen.size(); ++i) {
        std::vector<RankSerp> serps = store.RankSerps(chosen[i].id);
        rankings.runs.push_back(AddRun(chosen[i], serps, rankings, slots));
        if (i == 0) first = std::move(serps);
    }
    rankings.runs.push_back(AddRun(chosen.back(), last, rankings, slots));
    // With a single run the loop above had no turn and left first empty, so that run is compared
    // with itself.
    if (chosen.size() == 1) first = last;
    for (RankChange& change : RankChanges(first, last, {rankings.Tracked()}))
        if (IsMove(change.kind)) rankings.changes.push_back(std::move(change));
    return rankings;
}

std::string RankSummaryMembers(const std::optional<ReportRankings>& rankings) {
    if (!rankings) return {};
    // RankingsOf returns rankings only with at least one run, so front() and back() are valid.
    // With a single run both summaries are the same.
    const ReportRankings& r = *rankings;
    return ",\"tracked_domain\":" + JsonString(r.Tracked()) + ",\"rank_runs\":" + std::to_string(r.runs.size()) +
           ",\"first_rank_run\":" + std::to_string(r.runs.front().run) +
           ",\"last_rank_run\":" + std::to_string(r.runs.back().run) +
           ",\"rank_summary_start\":" + JsonArray(r.runs.front().summaries, SummaryJson) +
           ",\"rank_summary_end\":" + JsonArray(r.runs.back().summaries, SummaryJson) +
           ",\"phrases_up\":" + std::to_string(r.PhrasesUp()) + ",\"phrases_down\":" + std::to_string(r.PhrasesDown()) +
           ",\"biggest_movers\":" + JsonArray(r.BiggestMovers(), RankChangeJson);
}

std::string RankChartMembers(const std::optional<ReportRankings>& rankings) {
    if (!rankings) return "\"rank_runs\":[],\"rank_positions\":[],\"visibility_over_time\":[]";
    const ReportRankings& r = *rankings;
    // The runs are listed in the order of the positions arrays, so the third position belongs to
    // the third run here.
    const auto runJson = [](const RankRunPoint& run) {
        return "{\"run\":" + std::to_string(run.run) + ",\"date\":" + JsonString(run.date) + "}";
    };
    const auto visibilityJson = [](const RankRunPoint& run) {
        return "{\"run\":" + std::to_string(run.run) + ",\"date\":" + JsonString(run.date) + ",\"domains\":" +
               JsonArray(run.summaries,
                         [](const DomainSummary& s) {
                             return "{\"domain\":" + JsonString(s.domain) + ",\"visibility\":" + Figure(s.visibility) +
                                    ",\"share_of_voice\":" + Figure(s.shareOfVoice) + "}";
                         }) +
               "}";
    };
    return "\"rank_runs\":" + JsonArray(r.runs, runJson) + ",\"rank_positions\":" + PositionsJson(r) +
           ",\"visibility_over_time\":" + JsonArray(r.runs, visibilityJson);
}

std::string RankTableMembers(const std::optional<ReportRankings>& rankings) {
    return "\"rank_changes\":" + (rankings ? JsonArray(rankings->changes, RankChangeJson) : std::string("[]"));
}

} // namespace veltrane
