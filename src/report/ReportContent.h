#pragma once

// What a client report holds for one site and period, gathered from the history through the
// functions the history commands use (LinkVelocity, LinkChanges, the run's rows, and for rank
// runs the rank summary and RankChanges), so that its figures are the commands' own; and the
// report's data as JSON, for scripts.

#include "core/RunChanges.h"
#include "report/ReportRankings.h"
#include "store/HistoryStore.h"
#include "store/LinkProfile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

// One end of the period: a date ("2026-12-07", UTC) or a run id.
struct PeriodEnd {
    std::optional<std::string> date;
    std::optional<long long> run;
};

// Reads "2026-12-07" or a run id; none (with error set) for anything else.
std::optional<PeriodEnd> ParsePeriodEnd(const std::string& text, std::string& error);

struct ReportRequest {
    std::string site;    // as the user gave it; SiteTarget reads it
    std::string project; // empty: a site of its own
    PeriodEnd from, to;  // empty: the last 30 days up to the latest complete run
};

// A change of one run, against the complete run before it in the period.
struct RunChange {
    long long run = 0;
    std::string date; // the run's start, "2026-12-07"
    LinkChange change;
};

// A share of the last run's rows: a link text or a status, and how many rows have it.
struct RowShare {
    std::string label;
    std::size_t rows = 0;
};

// A section the report leaves out, and why.
struct MissingSection {
    std::string section;
    std::string reason;
};

struct ReportContent {
    std::string site;    // SiteTarget of the request
    std::string project;
    std::string from, to; // the period's dates
    // One point per complete link check in the period, oldest first, as history velocity gives
    // them; none when the period holds rank runs only (the link figures below need one).
    std::vector<VelocityPoint> runs;
    // Lost links (lost, and gone while OK: what velocity counts as lost) and new referring domains.
    std::vector<RunChange> lostLinks;
    std::vector<RunChange> newDomains;
    std::vector<RowShare> linkTexts; // the last run's OK rows by link text, most first
    std::vector<RowShare> statuses;  // the last run's rows by status, most first
    std::optional<ReportRankings> rankings; // none when the period holds no rank run of the project or site
    std::vector<MissingSection> missing;

    // Summary figures; over the changes of the runs after the first one of the period.
    std::size_t OkLinksStart() const { return runs.front().ok; }
    std::size_t OkLinksEnd() const { return runs.back().ok; }
    std::size_t DomainsStart() const { return runs.front().domains; }
    std::size_t DomainsEnd() const { return runs.back().domains; }
    std::size_t LinksLost() const;
    std::size_t LinksNew() const;
};

enum class ReportFormat { Html, Pdf };
enum class PageSize { A4, Letter };

// The report's form: .html/.htm or .pdf (any case); none for another name.
std::optional<ReportFormat> ReportFormatOf(const std::string& path);

// How the report looks, beside what it holds.
struct ReportLook {
    std::string title;
    std::string logo; // a PNG or SVG file; empty: none
    PageSize page = PageSize::A4;
};

// The summary figures as the report prints them: "OK links at the start", "3".
std::vector<std::pair<std::string, std::string>> SummaryFigures(const ReportContent& content);

// A table of the report with its column titles.
struct ReportTable {
    std::string title;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
};
// Lost links (URL, old, new, run date), new referring domains (domain, OK rows, run date) and,
// with rankings, the tracked domain's rank changes (phrase, market, old, new).
std::vector<ReportTable> ReportTables(const ReportContent& content);
// One of the biggest movers as the summary names it: "PHRASE (MARKET) OLD to NEW".
std::string MoverText(const RankChange& move);

// Throws HistoryError with the message to print when the period holds neither a complete
// link-check run of the site nor a complete rank run of it (nothing is to be written then). The
// period's end defaults to the latest of either.
ReportContent GatherReport(HistoryStore& store, const ReportRequest& request, const DomainOf& domainOf);

// {"period":{...},"summary":{...},"charts":{...},"tables":{...},"missing":[...]}; "<" is
// written as \u003c, so the text can stand inside an HTML script element.
std::string ReportJson(const ReportContent& content, const std::string& title);

} // namespace veltrane
