/*
 * Gathers one site's link checks and rank runs over a period from the history and turns them into
 * figures, tables and JSON. GatherReport picks the runs, AddLinkSections fills the link changes
 * and shares, and RankingsOf supplies the rank part, on a thread of its own when both kinds are
 * present. SummaryFigures, ReportTables and ReportJson then work from the ReportContent without
 * going back to the store. A kind of run the period lacks is recorded as missing; if both are
 * lacking, HistoryError is thrown.
 */
#include "report/ReportContent.h"

#include "core/JsonText.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <future>
#include <map>

namespace veltrane {

namespace {

constexpr int kDefaultDays = 30;

// The day part of the start time. Days are compared as text below, which gives time order because
// the form is year, month, day.
std::string DateOf(const RunRecord& run) {
    return run.started.substr(0, 10);
}

bool IsDate(const std::string& text) {
    // The length test refuses text that goes on after the date, and isValid refuses a day that
    // does not exist, such as 2023-02-30.
    return text.size() == 10 && QDate::fromString(QString::fromStdString(text), Qt::ISODate).isValid();
}

// Counts calendar days across month ends: 30 days before 2024-03-31 is 2024-03-01.
std::string DaysBefore(const std::string& date, int days) {
    return QDate::fromString(QString::fromStdString(date), Qt::ISODate).addDays(-days).toString(Qt::ISODate).toStdString();
}

// The complete runs in the period, oldest first; the period's dates beside. A run id names a
// run of the list (a link check or a rank run), or none.
std::vector<RunRecord> RunsInPeriod(const std::vector<RunRecord>& newestFirst, const ReportRequest& request,
                                    std::string& from, std::string& to) {
    std::vector<RunRecord> complete;
    // Walking the list backwards puts the oldest run first, so ids rise along complete; the break
    // in the loop further down relies on that.
    for (auto run = newestFirst.rbegin(); run != newestFirst.rend(); ++run)
        if (run->state == RunState::Complete) complete.push_back(*run);
    // The newest complete run that meets the end asked for, by id or by date; with no end given,
    // the newest of all.
    const auto last = [&]() -> std::optional<RunRecord> {
        for (auto run = complete.rbegin(); run != complete.rend(); ++run)
            if ((!request.to.run || run->id <= *request.to.run) && (!request.to.date || DateOf(*run) <= *request.to.date))
                return *run;
        return std::nullopt;
    }();
    to = request.to.date ? *request.to.date : last ? DateOf(*last) : std::string();
    // Asked for run 12 with 11 and 13 in the list, last is 11. Clearing to makes the choice empty,
    // where the period would otherwise end at a run nobody named.
    if (request.to.run && last && last->id != *request.to.run) to.clear(); // that run is none of the site's
    // A start date wins; without one the period reaches kDefaultDays back from its end. When a
    // start run is given, this value is replaced below by the day of the first chosen run.
    from = request.from.date ? *request.from.date : to.empty() ? std::string() : DaysBefore(to, kDefaultDays);
    std::vector<RunRecord> chosen;
    if (!last || to.empty()) return chosen;
    for (const RunRecord& run : complete) {
        if (run.id > last->id) break;
        // A start run is compared by id and takes the place of the date test, so a run started
        // earlier the same day stays out.
        if (request.from.run ? run.id >= *request.from.run : DateOf(run) >= from) chosen.push_back(run);
    }
    if (request.from.run && !chosen.empty()) from = DateOf(chosen.front());
    return chosen;
}

std::vector<RowShare> SharesOf(const std::map<std::string, std::size_t>& counts) {
    std::vector<RowShare> shares;
    for (const auto& [label, rows] : counts)
        shares.push_back({label, rows});
    // The map yields labels in text order and the stable sort keeps that order among equal counts,
    // so the same rows always give the same list.
    std::stable_sort(shares.begin(), shares.end(), [](const RowShare& a, const RowShare& b) { return a.rows > b.rows; });
    return shares;
}

void AddRowShares(ReportContent& content, const std::vector<CheckedLink>& rows) {
    std::map<std::string, std::size_t> texts;
    std::map<std::string, std::size_t> statuses;
    for (const CheckedLink& row : rows) {
        // Unchecked rows are counted here under a name of their own, but they stay out of the link
        // texts, which cover OK links alone.
        statuses[row.checked ? std::string(LinkStatusText(row.status)) : std::string("Not checked")]++;
        if (row.checked && row.status == LinkStatus::OK) texts[row.linkText.empty() ? "(no text)" : row.linkText]++;
    }
    content.linkTexts = SharesOf(texts);
    content.statuses = SharesOf(statuses);
}

// The period's runs and the complete one before its first, whose flow its first point carries:
// velocity need read no run outside them. Newest first, as the store lists them.
std::vector<RunRecord> VelocityRuns(const std::vector<RunRecord>& newestFirst, const std::vector<RunRecord>& period) {
    std::vector<RunRecord> runs;
    for (const RunRecord& run : newestFirst) {
        // The period must hold at least one run, since its front and back are read for each run of
        // the list.
        if (run.id > period.back().id) continue;
        runs.push_back(run);
        // The run that ends the loop is kept: for a period of runs 7 and 9 and a list of 10, 9, 8,
        // 7, 6, 5, the result is 9, 8, 7, 6 when 6 is a complete link check. Were 6 incomplete, it
        // would be kept and the search would go on to 5.
        if (run.id < period.front().id && run.state == RunState::Complete && IsLinkRun(run.kind)) break;
    }
    return runs;
}

// The lost links (lost, and gone while OK: what velocity counts as lost) and the new referring
// domains of one run against the one before it.
void AddLinkChanges(ReportContent& content, const RunRecord& earlier, const RunRecord& run,
                    const std::vector<CheckedLink>& before, const std::vector<CheckedLink>& now,
                    const DomainOf& domainOf) {
    for (LinkChange& change : LinkChanges({before, earlier.details}, {now, run.details}, domainOf)) {
        const bool lost = change.kind == LinkChangeKind::Lost ||
                          (change.kind == LinkChangeKind::Gone && change.oldValue == LinkStatusText(LinkStatus::OK));
        if (lost) content.lostLinks.push_back({run.id, DateOf(run), change});
        // The change is moved here and copied above. That order holds because a DomainNew change
        // does not match the lost test, and nothing reads change afterwards.
        if (change.kind == LinkChangeKind::DomainNew)
            content.newDomains.push_back({run.id, DateOf(run), std::move(change)});
    }
}

// A project's rank runs carry its name; a site's are those tracking its host or its
// registrable domain ("shop.example.co.uk" or "example.co.uk").
RankRunChoice RankChoiceOf(const ReportRequest& request, const std::string& site, const DomainOf& domainOf) {
    RankRunChoice choice;
    choice.project = request.project;
    choice.trackedDomains = {site};
    if (domainOf) {
        // domainOf is given an address, so the bare site is wrapped in one. An empty answer or the
        // site itself adds nothing, so the last entry is the registrable domain where it differs
        // and the site otherwise.
        const std::string registrable = domainOf("http://" + site + "/");
        if (!registrable.empty() && registrable != site) choice.trackedDomains.push_back(registrable);
    }
    return choice;
}

// The site's link checks and the chosen rank runs, newest first.
std::vector<RunRecord> NewestFirst(std::vector<RunRecord> links, std::vector<RunRecord> ranks) {
    links.insert(links.end(), std::make_move_iterator(ranks.begin()), std::make_move_iterator(ranks.end()));
    // Ids decide the order across both kinds, because RunsInPeriod picks and cuts by id.
    std::sort(links.begin(), links.end(), [](const RunRecord& a, const RunRecord& b) { return a.id > b.id; });
    return links;
}

// Declared ahead because GatherReport calls it; the body stands in the next unnamed namespace
// block, which is the same namespace.
void AddLinkSections(HistoryStore& store, const std::vector<RunRecord>& newestFirst,
                     const std::vector<RunRecord>& period, const DomainOf& domainOf, ReportContent& content);

} // namespace

std::optional<PeriodEnd> ParsePeriodEnd(const std::string& text, std::string& error) {
    PeriodEnd end;
    long long id = 0;
    const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be a number: "2024-03-01" parses as 2024 but stops at the first '-', so
    // it goes on to the date test, while "20240301" is taken as a run id. "0" and negative numbers
    // are refused as neither.
    if (!text.empty() && ec == std::errc() && stop == text.data() + text.size() && id > 0) {
        end.run = id;
        return end;
    }
    if (IsDate(text)) {
        end.date = text;
        return end;
    }
    error = "takes a date (YYYY-MM-DD) or a run id, not '" + text + "'";
    return std::nullopt;
}

std::optional<ReportFormat> ReportFormatOf(const std::string& path) {
    // Lowered first, so "Report.PDF" counts as a PDF.
    const QString name = QString::fromStdString(path).toLower();
    if (name.endsWith(".html") || name.endsWith(".htm")) return ReportFormat::Html;
    if (name.endsWith(".pdf")) return ReportFormat::Pdf;
    return std::nullopt;
}

std::size_t ReportContent::LinksLost() const {
    std::size_t lost = 0;
    // Starts at the second run, since the first point's flow is measured against a run before the
    // period: lost counts of 4, 2 and 3 give 2 + 3 = 5. With fewer than two runs the sum is 0.
    for (std::size_t i = 1; i < runs.size(); ++i)
        lost += runs[i].lostLinks.value_or(0);
    return lost;
}

std::size_t ReportContent::LinksNew() const {
    std::size_t gained = 0;
    // Leaves out the first point as LinksLost does, so both figures cover the same steps between
    // runs.
    for (std::size_t i = 1; i < runs.size(); ++i)
        gained += runs[i].newLinks.value_or(0);
    return gained;
}

ReportContent GatherReport(HistoryStore& store, const ReportRequest& request, const DomainOf& domainOf) {
    ReportContent content;
    content.site = SiteTarget(request.site);
    content.project = request.project;
    const std::vector<RunRecord> linkRuns = store.Runs({true, content.site, {}});
    const RankRunChoice choice = RankChoiceOf(request, content.site, domainOf);
    // Both kinds are merged before the period is cut, so a default end is the newest run of either
    // kind and links and rankings share the same dates.
    const std::vector<RunRecord> chosen =
        RunsInPeriod(NewestFirst(linkRuns, ChosenRankRuns(store, choice)), request, content.from, content.to);
    if (chosen.empty()) {
        const std::string span = content.to.empty() ? std::string() : " from " + content.from + " to " + content.to;
        // span is left out when the period has no end, as when the named run is not in the list.
        throw HistoryError("no complete link-check run of " + content.site + span + " in the history " +
                           store.Location() + " (nor a rank run); no report written");
    }
    std::vector<RunRecord> period;
    std::vector<RunRecord> rankRuns;
    // The conditional picks the list each run goes to, and both lists stay oldest first.
    for (const RunRecord& run : chosen)
        (run.kind == RunKind::Rank ? rankRuns : period).push_back(run);
    // The rank runs are read on a connection of their own while the link checks are read here.
    std::future<std::optional<ReportRankings>> rankings;
    // The thread reads rankRuns by reference. The future is declared after that list and so is
    // destroyed before it; should the link reads throw, its destructor waits for the thread while
    // the list still exists.
    if (!period.empty() && !rankRuns.empty())
        rankings = std::async(std::launch::async, [location = store.Location(), &rankRuns] {
            HistoryStore own(location, HistoryAccess::Read);
            return RankingsOf(own, rankRuns);
        });
    if (!period.empty()) AddLinkSections(store, linkRuns, period, domainOf, content);
    else content.missing.push_back({"Links", "the period holds no complete link-check run of " + content.site});
    // get waits for the thread and rethrows here what it threw. Without a thread the future is not
    // valid, and the rank runs are read through the caller's store.
    content.rankings = rankings.valid() ? rankings.get() : RankingsOf(store, rankRuns);
    if (!content.rankings) {
        const std::string whose = request.project.empty() ? "tracking " + choice.trackedDomains.back()
                                                          : "of project " + request.project;
        content.missing.push_back({"Rankings", "the period holds no complete rank run " + whose});
    }
    return content;
}

namespace {

void AddLinkSections(HistoryStore& store, const std::vector<RunRecord>& newestFirst,
                     const std::vector<RunRecord>& period, const DomainOf& domainOf, ReportContent& content) {
    // Velocity reads each run's rows once, oldest first: the changes between the period's runs
    // come from the same reads (a run it did not read in that order is read after it).
    std::size_t next = 0;
    // Holds the rows of period[next - 1], the last run taken; it is empty until the first take.
    std::vector<CheckedLink> before;
    const auto take = [&](std::vector<CheckedLink> rows) {
        // The period's first run has no earlier one in the period to compare with, so its rows are
        // just kept for the next call.
        if (next > 0) AddLinkChanges(content, period[next - 1], period[next], before, rows, domainOf);
        before = std::move(rows);
        ++next;
    };
    const LinkRowsReader rowsOf = [&](long long run) {
        std::vector<CheckedLink> rows = store.LinkRows(run);
        // A run is taken only when its turn has come, because changes are between neighbours in
        // the period. take gets a copy of the rows, as the caller still needs them.
        if (next < period.size() && period[next].id == run) take(rows);
        return rows;
    };
    // VelocityRuns may add a run before the period to compare with; points outside the period are
    // dropped here.
    for (const VelocityPoint& point : LinkVelocity(content.site, VelocityRuns(newestFirst, period), rowsOf, domainOf))
        if (point.run >= period.front().id && point.run <= period.back().id) content.runs.push_back(point);
    // Takes in order the runs the reader did not, so that every neighbouring pair is compared and
    // before ends with the last run's rows.
    while (next < period.size())
        take(store.LinkRows(period[next].id));
    // before now holds the period's last run, so the shares describe that run alone.
    AddRowShares(content, before);
}

std::string PositionOrNone(const std::string& position) {
    return position.empty() ? "(not found)" : position;
}

void AddRankFigures(const ReportRankings& r, std::vector<std::pair<std::string, std::string>>& figures) {
    // Needs at least one rank run; with exactly one, the start and end figures are the same. Each
    // run's summaries are read by the index of the domain in r.domains.
    const RankRunPoint& start = r.runs.front();
    const RankRunPoint& end = r.runs.back();
    for (std::size_t d = 0; d < r.domains.size(); ++d) {
        const std::string& domain = r.domains[d];
        figures.push_back({"Visibility of " + domain + " at the start", start.summaries[d].visibility});
        figures.push_back({"Visibility of " + domain + " at the end", end.summaries[d].visibility});
        figures.push_back({"Share of voice of " + domain + " at the start", start.summaries[d].shareOfVoice});
        figures.push_back({"Share of voice of " + domain + " at the end", end.summaries[d].shareOfVoice});
    }
    figures.push_back({"Phrases up", std::to_string(r.PhrasesUp())});
    figures.push_back({"Phrases down", std::to_string(r.PhrasesDown())});
    std::string movers;
    for (const RankChange& move : r.BiggestMovers())
        movers += (movers.empty() ? "" : "; ") + MoverText(move);
    figures.push_back({"Biggest movers", movers.empty() ? "none" : movers});
}

} // namespace

std::vector<std::pair<std::string, std::string>> SummaryFigures(const ReportContent& content) {
    const auto n = [](std::size_t value) { return std::to_string(value); };
    std::string runs;
    // Builds text such as "3 runs, 1 rank run"; a kind the period lacks is left out along with its
    // comma.
    if (!content.runs.empty()) runs = n(content.runs.size()) + (content.runs.size() == 1 ? " run" : " runs");
    if (content.rankings)
        runs += (runs.empty() ? "" : ", ") + n(content.rankings->runs.size()) +
                (content.rankings->runs.size() == 1 ? " rank run" : " rank runs");
    std::vector<std::pair<std::string, std::string>> figures = {
        {"Period", content.from + " to " + content.to + " (" + runs + ")"}};
    if (!content.runs.empty())
        figures.insert(figures.end(), {{"OK links at the start", n(content.OkLinksStart())},
                                       {"OK links at the end", n(content.OkLinksEnd())},
                                       {"Links lost", n(content.LinksLost())},
                                       {"Links new", n(content.LinksNew())},
                                       {"Referring domains at the start", n(content.DomainsStart())},
                                       {"Referring domains at the end", n(content.DomainsEnd())}});
    if (content.rankings) AddRankFigures(*content.rankings, figures);
    return figures;
}

std::string MoverText(const RankChange& move) {
    return move.phrase + " (" + move.market + ") " + move.oldValue + " to " + move.newValue;
}

std::vector<ReportTable> ReportTables(const ReportContent& content) {
    ReportTable lost{"Lost links", {"URL", "Old", "New", "Run date"}, {}};
    // A missing old value becomes an empty cell, while a missing new value reads "(gone)" because
    // the link is no longer there.
    for (const RunChange& row : content.lostLinks)
        lost.rows.push_back({row.change.url, row.change.oldValue.value_or(""), row.change.newValue.value_or("(gone)"),
                             row.date});
    ReportTable domains{"New referring domains", {"Domain", "OK links", "Run date"}, {}};
    // For a new referring domain the change's url holds the domain and its newValue the number of
    // OK links.
    for (const RunChange& row : content.newDomains)
        domains.rows.push_back({row.change.url, row.change.newValue.value_or(""), row.date});
    std::vector<ReportTable> tables;
    if (!content.runs.empty()) tables = {lost, domains}; // else the link section is named as missing
    // Without rankings the table is left out altogether, and Tracked can be read below because
    // rankings is known to be set.
    if (!content.rankings) return tables;
    ReportTable ranks{"Rank changes of " + content.rankings->Tracked(), {"Phrase", "Market", "Old", "New"}, {}};
    for (const RankChange& change : content.rankings->changes)
        ranks.rows.push_back({change.phrase, change.market, PositionOrNone(change.oldValue),
                              PositionOrNone(change.newValue)});
    tables.push_back(std::move(ranks));
    return tables;
}

namespace {

std::string SharesJson(const std::vector<RowShare>& shares, const std::string& key) {
    // A size above 1 means an entry already follows the opening bracket, so a comma is due. The
    // key goes in unescaped and must be a plain name such as "text", while labels pass through
    // JsonString.
    std::string json = "[";
    for (const RowShare& share : shares)
        json += (json.size() > 1 ? "," : "") + std::string("{\"") + key + "\":" + JsonString(share.label) +
                ",\"rows\":" + std::to_string(share.rows) + "}";
    return json + "]";
}

std::string ChangesJson(const std::vector<RunChange>& changes) {
    std::string json = "[";
    // The std::string around the opening text makes the sum a string concatenation rather than
    // pointer arithmetic on literals.
    for (const RunChange& row : changes)
        json += (json.size() > 1 ? "," : "") + std::string("{\"run\":") + std::to_string(row.run) +
                ",\"date\":" + JsonString(row.date) + ",\"change\":" + LinkChangeJson(row.change) + "}";
    return json + "]";
}

} // namespace

std::string ReportJson(const ReportContent& content, const std::string& title) {
    std::string velocity = "[";
    for (const VelocityPoint& point : content.runs)
        velocity += (velocity.size() > 1 ? "," : "") + VelocityJson(point);
    velocity += "]";
    std::string missing = "[";
    for (const MissingSection& section : content.missing)
        missing += (missing.size() > 1 ? "," : "") + std::string("{\"section\":") + JsonString(section.section) +
                   ",\"reason\":" + JsonString(section.reason) + "}";
    missing += "]";
    const bool links = !content.runs.empty();
    // Without a link check in the period its figures are null.
    const auto n = [&](std::size_t (ReportContent::*figure)() const) {
        // The member function is called just when there are runs, so without any no figure is
        // worked out.
        return links ? std::to_string((content.*figure)()) : std::string("null");
    };
    // point is null when the period has no link check, so links is tested before point is read.
    const auto run = [links](const VelocityPoint* point) { return links ? std::to_string(point->run) : "null"; };
    // The rank parts are spliced in as ready-made members. RankSummaryMembers follows a value
    // directly and must bring its own leading comma; the other two come after a comma written
    // here, so they must yield at least one member even without rankings.
    std::string json =
        "{\"title\":" + JsonString(title) + ",\"site\":" + JsonString(content.site) +
        ",\"project\":" + (content.project.empty() ? std::string("null") : JsonString(content.project)) +
        ",\"period\":{\"from\":" + JsonString(content.from) + ",\"to\":" + JsonString(content.to) +
        ",\"first_run\":" + run(links ? &content.runs.front() : nullptr) +
        ",\"last_run\":" + run(links ? &content.runs.back() : nullptr) +
        ",\"runs\":" + std::to_string(content.runs.size()) +
        "},\"summary\":{\"ok_links_start\":" + n(&ReportContent::OkLinksStart) +
        ",\"ok_links_end\":" + n(&ReportContent::OkLinksEnd) + ",\"links_lost\":" + n(&ReportContent::LinksLost) +
        ",\"links_new\":" + n(&ReportContent::LinksNew) +
        ",\"referring_domains_start\":" + n(&ReportContent::DomainsStart) +
        ",\"referring_domains_end\":" + n(&ReportContent::DomainsEnd) + RankSummaryMembers(content.rankings) +
        "},\"charts\":{\"links_over_time\":" + velocity +
        ",\"link_texts\":" + SharesJson(content.linkTexts, "text") +
        ",\"statuses\":" + SharesJson(content.statuses, "status") + "," + RankChartMembers(content.rankings) +
        "},\"tables\":{\"lost_links\":" + ChangesJson(content.lostLinks) +
        ",\"new_domains\":" + ChangesJson(content.newDomains) + "," + RankTableMembers(content.rankings) +
        "},\"missing\":" + missing + "}";
    // In JSON a '<' can stand only inside a string, so its escape leaves the parsed value the
    // same. It keeps a closing script tag in a link text from ending the element when the JSON is
    // placed inside a page.
    std::string safe;
    for (const char c : json)
        safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return safe;
}

} // namespace veltrane
