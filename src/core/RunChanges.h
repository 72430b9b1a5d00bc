#pragma once

// What changed between two runs of the same check: the rows the history's changes table
// lists, one per URL and kind of change, and the one-line summary a command prints.

#include "core/CheckedLink.h"
#include "core/KeywordResult.h"
#include "core/ReferringDomains.h"
#include "core/RunChangesPairing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// In the order the rows of one URL are listed; the domain kinds follow every URL's rows.
enum class LinkChangeKind { New, Gone, Lost, Recovered, Text, Rel, Robots, Redirect, Http, PageRank, DomainNew, DomainLost };
enum class KeywordChangeKind { Results, Entered, Left, Moved };

std::string_view LinkChangeName(LinkChangeKind kind);
std::string_view KeywordChangeName(KeywordChangeKind kind);

// old/new: the cells as the tables show them; none where a side has no row or no value.
struct LinkChange {
    LinkChangeKind kind = LinkChangeKind::New;
    std::string url;
    std::optional<std::string> oldValue;
    std::optional<std::string> newValue;
    bool operator==(const LinkChange&) const = default;
};

struct KeywordChange {
    KeywordChangeKind kind = KeywordChangeKind::Entered;
    std::string phrase;
    std::string url; // empty for a change of the results statistics
    std::optional<std::string> oldValue;
    std::optional<std::string> newValue;
    bool operator==(const KeywordChange&) const = default;
};

// One side of a link-check comparison: its rows in list order, and whether they carry the
// detail columns.
struct LinkRunRows {
    const std::vector<CheckedLink>& rows;
    bool details = false;
};

// Rows of the same page are paired in their order of appearance: their URLs may differ in the
// case of scheme and host, an empty path, a default port or a fragment (UrlKeyOf); a change
// shows the URL as its run has it. A row that was never checked takes part in new and gone
// only: there is nothing else of it to compare. Lost needs a page that was OK and is now
// checked and not OK (recovered the reverse); a Duplicate tells nothing of its page. Where a
// site's pages were checked one for all (a Duplicate of that site in either run), the site is
// lost only while none of its pages is OK now, and once, on the first page that tells;
// recovered likewise. The detail kinds need details on both sides; text, rel, robots and
// PageRank need the link found (OK) on both; redirect and http need the page downloaded (no
// Duplicate) on both. With domainOf, the referring domains' changes come last (DomainChanges).
std::vector<LinkChange> LinkChanges(const LinkRunRows& oldRun, const LinkRunRows& newRun,
                                    const DomainOf& domainOf = {});

// domain-new (an OK row from the domain now, none before), then domain-lost (the reverse),
// each by name; the url cell holds the domain, old and new its OK rows.
std::vector<LinkChange> DomainChanges(const std::map<std::string, std::size_t>& oldOk,
                                      const std::map<std::string, std::size_t>& newOk);

// What the link velocity counts of the changes, without making them: new and recovered rows,
// and lost rows with the gone rows of pages that were OK.
struct LinkFlow {
    std::size_t gained = 0;
    std::size_t lost = 0;
    bool operator==(const LinkFlow&) const = default;
};
LinkFlow LinkFlowOf(const LinkRunRows& oldRun, const LinkRunRows& newRun);
// The same of two runs keyed by one RowKeys: what a run's history reuses for both its neighbours.
LinkFlow LinkFlowOf(const KeyedRun& oldRun, const KeyedRun& newRun, const RowKeys& keys);

// OkDomainCounts of a keyed run (its keys made with a DomainOf).
std::map<std::string, std::size_t> OkDomainsByName(const KeyedRun& run, const RowKeys& keys);

// The phrases both sides hold, in newRun's phrase order, each by position; results pair by
// page as link rows do.
std::vector<KeywordChange> KeywordChanges(const std::vector<PhraseResults>& oldRun,
                                          const std::vector<PhraseResults>& newRun);

// "3 lost, 1 recovered, 2 new, 1 gone, 1 rel, 2 domains lost, 1 new": lost and recovered
// first, then the others in their order, the domains last; "no changes" when there are none.
std::string LinkChangeSummary(const std::vector<LinkChange>& changes);
std::string KeywordChangeSummary(const std::vector<KeywordChange>& changes);

// The changes table: its titles, a row's cells and its JSON object.
std::vector<std::string> LinkChangeTitles();
std::vector<std::string> LinkChangeCells(const LinkChange& change);
std::string LinkChangeJson(const LinkChange& change);
std::vector<std::string> KeywordChangeTitles();
std::vector<std::string> KeywordChangeCells(const KeywordChange& change);
std::string KeywordChangeJson(const KeywordChange& change);

// A link check's target: "http://WWW.Example.com:80/x" gives "example.com".
std::string SiteTarget(const std::string& site);

// Figures of one run for the charts over time.
// Rows whose link was found.
std::size_t OkLinkCount(const std::vector<CheckedLink>& rows);
// The position of the phrase's first result at urlOrDomain: an address (with or without
// its scheme; any case, a final "/" aside) names one page, a bare name a domain with its
// subdomains ("example.com" takes "www.example.com" and "shop.example.com"). None when no
// result is there.
std::optional<int> PositionOf(const PhraseResults& phrase, const std::string& urlOrDomain);

} // namespace veltrane
