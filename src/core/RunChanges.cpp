/*
 * Compares two runs of one check and lists the differences as change rows, which the output
 * functions turn into summaries, table cells and JSON. For link checks both runs are keyed with
 * one RowKeys, PairRows matches the rows by page, and Turns decides which pairs count as lost or
 * recovered; ComparePair then adds the cell differences, and unpaired rows become new or gone.
 * Keyword runs are matched by phrase and then by page. LinkFlowOf takes the same pairing and turns
 * but only counts. The last functions work on a single run or address.
 */
#include "core/RunChanges.h"

#include "core/CsvFile.h"
#include "core/JsonText.h"
#include "core/Text.h"
#include "core/Url.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

namespace veltrane {

namespace {

// Indexed by the value of LinkChangeKind, so a name must stand at its kind's place.
// LinkChangeSummary lists its kinds by these same numbers and has to follow any reordering.
constexpr std::array<std::string_view, 12> kLinkChangeNames = {
    "new", "gone", "lost", "recovered", "text", "rel", "robots", "redirect", "http", "pagerank", "domain-new",
    "domain-lost"};
constexpr std::array<std::string_view, 4> kKeywordChangeNames = {"results", "entered", "left", "moved"};

// Column indexes of LinkCheckCells.
enum Cell : std::size_t { kStatus = 1, kText = 2, kPageRank = 3, kHttp = 4, kFinalUrl = 5, kRel = 6, kRobots = 7 };

using Cells = std::vector<std::string>;

// An empty cell means that the side has no value, which JSON shows as null.
std::optional<std::string> Present(const std::string& cell) {
    if (cell.empty()) return std::nullopt;
    return cell;
}

// Both rows must hold the column asked for, as the index is not checked. A value that appears or
// goes is a change too, with one side left empty.
void CompareCell(std::vector<LinkChange>& out, LinkChangeKind kind, const std::string& url, const Cells& oldCells,
                 const Cells& newCells, std::size_t cell) {
    if (oldCells[cell] != newCells[cell]) out.push_back({kind, url, Present(oldCells[cell]), Present(newCells[cell])});
}

// The changes of one URL present on both sides, in kind order.
void ComparePair(std::vector<LinkChange>& out, const CheckedLink& oldRow, bool oldDetails, const CheckedLink& newRow,
                 bool newDetails, Turn turn) {
    if (!oldRow.checked || !newRow.checked) return;
    // Both rows are laid out with the same flag, so an index means the same column on both sides.
    // The detail columns are read only when both runs carry them.
    const bool details = oldDetails && newDetails;
    const Cells oldCells = LinkCheckCells(oldRow, details);
    const Cells newCells = LinkCheckCells(newRow, details);
    const bool wasOk = oldRow.status == LinkStatus::OK;
    const bool isOk = newRow.status == LinkStatus::OK;
    const std::string& url = newRow.url;
    // The turn comes from the caller because it depends on the whole site: a page that went from
    // OK to not OK may still have none, when another page already told it.
    if (turn == Turn::Lost) out.push_back({LinkChangeKind::Lost, url, oldCells[kStatus], newCells[kStatus]});
    if (turn == Turn::Recovered) out.push_back({LinkChangeKind::Recovered, url, oldCells[kStatus], newCells[kStatus]});
    // The link's own cells (text, rel, robots, PageRank) exist only where it was found: that
    // they appear or go with the status is the status's change, told above.
    const bool bothOk = wasOk && isOk;
    // A Duplicate's page was never downloaded, so its empty HTTP and final address cells say
    // nothing of the page.
    const bool bothDownloaded = oldRow.status != LinkStatus::Duplicate && newRow.status != LinkStatus::Duplicate;
    // From here on the order of the calls is the order of the enum, which keeps one URL's rows in
    // kind order.
    if (bothOk) CompareCell(out, LinkChangeKind::Text, url, oldCells, newCells, kText);
    if (details) {
        if (bothOk) CompareCell(out, LinkChangeKind::Rel, url, oldCells, newCells, kRel);
        if (bothOk) CompareCell(out, LinkChangeKind::Robots, url, oldCells, newCells, kRobots);
        if (bothDownloaded) CompareCell(out, LinkChangeKind::Redirect, url, oldCells, newCells, kFinalUrl);
        if (bothDownloaded) CompareCell(out, LinkChangeKind::Http, url, oldCells, newCells, kHttp);
    }
    if (bothOk) CompareCell(out, LinkChangeKind::PageRank, url, oldCells, newCells, kPageRank);
}

std::optional<std::string> StatusCell(const CheckedLink& row) {
    return Present(LinkCheckCells(row, false)[kStatus]);
}

// The values are table cells, so the CSV markup is taken off before they are quoted for JSON.
std::string JsonOrNull(const std::optional<std::string>& value) {
    return value ? JsonString(RemoveCsvMarkup(*value)) : std::string("null");
}

// The order list decides both the sequence and the selection: a kind missing from it is counted
// but not printed. Each kind value must be below kinds, since it indexes the counts.
template <typename Change, typename Name>
std::string Summary(const std::vector<Change>& changes, std::size_t kinds, const std::vector<std::size_t>& order,
                    Name name) {
    std::vector<std::size_t> counts(kinds, 0);
    for (const Change& change : changes)
        ++counts[static_cast<std::size_t>(change.kind)];
    std::string out;
    for (std::size_t kind : order) {
        if (counts[kind] == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(counts[kind]) + " " + std::string(name(kind));
    }
    return out.empty() ? std::string("no changes") : out;
}

// The changes of one phrase held by both runs: its statistics, then its results by position.
void AddPhraseChanges(std::vector<KeywordChange>& out, const PhraseResults& before, const PhraseResults& now) {
    if (before.statistics.shown != now.statistics.shown)
        out.push_back({KeywordChangeKind::Results, now.phrase, "", Present(before.statistics.shown),
                       Present(now.statistics.shown)});
    // Each change with the position it sorts by; results of one page (UrlKeyOf) pair by
    // occurrence, and a row shows its own run's URL.
    std::vector<std::pair<int, KeywordChange>> rows;
    std::map<std::string, std::vector<const KeywordResult*>> oldResults;
    for (const KeywordResult& result : before.results)
        oldResults[UrlKeyOf(result.url).page].push_back(&result);
    // How many results of each page the new run has used up so far. With a page at 3 and 8 before
    // and only at 2 now, the first pair gives a move from 3 to 2 and the count stops at 1.
    std::map<std::string, std::size_t> used;
    for (const KeywordResult& result : now.results) {
        const std::string page = UrlKeyOf(result.url).page;
        // A page the old run lacks gets an empty list here, so its result counts as entered, and
        // the loop over the old results finds nothing in that list.
        const std::vector<const KeywordResult*>& earlier = oldResults[page];
        const std::size_t k = used[page]++;
        const std::string position = std::to_string(result.position);
        if (k >= earlier.size())
            rows.push_back(
                {result.position, {KeywordChangeKind::Entered, now.phrase, result.url, std::nullopt, position}});
        else if (earlier[k]->position != result.position)
            rows.push_back({result.position, {KeywordChangeKind::Moved, now.phrase, result.url,
                                              std::to_string(earlier[k]->position), position}});
    }
    // Starts after the old results already paired, so in the example above only the one at 8 has
    // left. A page absent from the new run starts at 0 and leaves with all its results.
    for (const auto& [page, earlier] : oldResults)
        for (std::size_t k = used[page]; k < earlier.size(); ++k)
            rows.push_back({earlier[k]->position, {KeywordChangeKind::Left, now.phrase, earlier[k]->url,
                                                   std::to_string(earlier[k]->position), std::nullopt}});
    // A result that left sorts by its old position, the others by their new one. At one position
    // the enum's order holds: entered, left, moved.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.kind < b.second.kind;
    });
    for (auto& row : rows)
        out.push_back(std::move(row.second));
}

} // namespace

std::string_view LinkChangeName(LinkChangeKind kind) {
    return kLinkChangeNames[static_cast<std::size_t>(kind)];
}

std::string_view KeywordChangeName(KeywordChangeKind kind) {
    return kKeywordChangeNames[static_cast<std::size_t>(kind)];
}

std::vector<LinkChange> LinkChanges(const LinkRunRows& oldRun, const LinkRunRows& newRun, const DomainOf& domainOf) {
    // One RowKeys numbers the pages of both runs, so equal numbers mean equal pages. Both runs
    // must be keyed before PairRows and Turns, which size their tables by the pages and sites
    // known by then.
    RowKeys keys(domainOf);
    const KeyedRun oldKeyed = KeyedRunOf(oldRun.rows, keys);
    const KeyedRun newKeyed = KeyedRunOf(newRun.rows, keys);
    const Pairing pairing = PairRows(oldKeyed, newKeyed, keys);
    const std::vector<Turn> turns = Turns(oldKeyed, newKeyed, pairing, keys);
    std::vector<LinkChange> out;
    for (std::size_t i = 0; i < newRun.rows.size(); ++i) {
        const CheckedLink& row = newRun.rows[i];
        if (pairing.oldOf[i] != Pairing::kNone)
            ComparePair(out, oldRun.rows[pairing.oldOf[i]], oldRun.details, row, newRun.details, turns[i]);
        else
            out.push_back({LinkChangeKind::New, row.url, std::nullopt, StatusCell(row)});
    }
    // Gone rows have no place in the new list, so they follow it in the old run's order.
    for (std::size_t i = 0; i < oldRun.rows.size(); ++i)
        if (!pairing.paired[i])
            out.push_back({LinkChangeKind::Gone, oldRun.rows[i].url, StatusCell(oldRun.rows[i]), std::nullopt});
    if (domainOf) {
        std::vector<LinkChange> domains =
            DomainChanges(OkDomainsByName(oldKeyed, keys), OkDomainsByName(newKeyed, keys));
        std::move(domains.begin(), domains.end(), std::back_inserter(out));
    }
    return out;
}

// Only presence in the maps is compared, so they must leave out domains without OK rows. A domain
// going from 5 OK rows to 2 gives no change.
std::vector<LinkChange> DomainChanges(const std::map<std::string, std::size_t>& oldOk,
                                      const std::map<std::string, std::size_t>& newOk) {
    std::vector<LinkChange> out;
    for (const auto& [domain, ok] : newOk)
        if (!oldOk.contains(domain)) out.push_back({LinkChangeKind::DomainNew, domain, "0", std::to_string(ok)});
    for (const auto& [domain, ok] : oldOk)
        if (!newOk.contains(domain)) out.push_back({LinkChangeKind::DomainLost, domain, std::to_string(ok), "0"});
    return out;
}

LinkFlow LinkFlowOf(const LinkRunRows& oldRun, const LinkRunRows& newRun) {
    // No domain function is given, as the flow needs only pages and sites.
    RowKeys keys;
    const KeyedRun oldKeyed = KeyedRunOf(oldRun.rows, keys);
    return LinkFlowOf(oldKeyed, KeyedRunOf(newRun.rows, keys), keys);
}

// Every unpaired new row counts as gained, whatever its status, while an unpaired old row counts
// as lost only if it was OK. Both runs must have been keyed with the keys passed here, or their
// numbers would not match.
LinkFlow LinkFlowOf(const KeyedRun& oldRun, const KeyedRun& newRun, const RowKeys& keys) {
    const Pairing pairing = PairRows(oldRun, newRun, keys);
    const std::vector<Turn> turns = Turns(oldRun, newRun, pairing, keys);
    LinkFlow flow;
    for (std::size_t i = 0; i < newRun.keys.size(); ++i) {
        if (pairing.oldOf[i] == Pairing::kNone || turns[i] == Turn::Recovered) ++flow.gained;
        if (turns[i] == Turn::Lost) ++flow.lost;
    }
    for (std::size_t i = 0; i < oldRun.keys.size(); ++i)
        if (!pairing.paired[i] && oldRun.IsOk(i)) ++flow.lost;
    return flow;
}

// Domain numbers start at 1. The keys may know domains from other runs too, and those have a count
// of 0 here and are skipped.
std::map<std::string, std::size_t> OkDomainsByName(const KeyedRun& run, const RowKeys& keys) {
    const std::vector<std::uint32_t> counts = OkRowsByDomain(run, keys);
    std::map<std::string, std::size_t> byName;
    for (std::uint32_t domain = 1; domain < counts.size(); ++domain)
        if (counts[domain] > 0) byName.emplace(keys.DomainName(domain), counts[domain]);
    return byName;
}

std::vector<KeywordChange> KeywordChanges(const std::vector<PhraseResults>& oldRun,
                                          const std::vector<PhraseResults>& newRun) {
    // Points into oldRun instead of copying the results. If a phrase occurs twice there, emplace
    // keeps the first.
    std::map<std::string, const PhraseResults*> oldPhrases;
    for (const PhraseResults& phrase : oldRun)
        oldPhrases.emplace(phrase.phrase, &phrase);
    std::vector<KeywordChange> out;
    for (const PhraseResults& now : newRun) {
        const auto found = oldPhrases.find(now.phrase);
        if (found != oldPhrases.end()) AddPhraseChanges(out, *found->second, now);
    }
    return out;
}

std::string LinkChangeSummary(const std::vector<LinkChange>& changes) {
    // Lost and recovered lead. The two domain kinds, 10 and 11, are left out because their wording
    // is built below.
    std::string summary = Summary(changes, kLinkChangeNames.size(), {2, 3, 0, 1, 4, 5, 6, 7, 8, 9},
                                  [](std::size_t kind) { return kLinkChangeNames[kind]; });
    const auto count = [&](LinkChangeKind kind) {
        return std::count_if(changes.begin(), changes.end(), [kind](const LinkChange& c) { return c.kind == kind; });
    };
    const auto lost = count(LinkChangeKind::DomainLost);
    const auto gained = count(LinkChangeKind::DomainNew);
    if (lost == 0 && gained == 0) return summary;
    // "2 domains lost, 1 new"; "1 new domain" alone.
    std::string domains;
    if (lost > 0) domains = std::to_string(lost) + (lost == 1 ? " domain lost" : " domains lost");
    if (lost > 0 && gained > 0) domains += ", " + std::to_string(gained) + " new";
    if (lost == 0) domains = std::to_string(gained) + (gained == 1 ? " new domain" : " new domains");
    // Compares with the very text Summary returns for an empty list; the two must stay the same,
    // or the domains would follow "no changes, ".
    return summary == "no changes" ? domains : summary + ", " + domains;
}

// Entered, left and moved come first, the statistics last.
std::string KeywordChangeSummary(const std::vector<KeywordChange>& changes) {
    return Summary(changes, kKeywordChangeNames.size(), {1, 2, 3, 0},
                   [](std::size_t kind) { return kKeywordChangeNames[kind]; });
}

std::vector<std::string> LinkChangeTitles() {
    return {"change", "url", "old", "new"};
}

std::vector<std::string> LinkChangeCells(const LinkChange& change) {
    return {std::string(LinkChangeName(change.kind)), change.url, change.oldValue.value_or(""),
            change.newValue.value_or("")};
}

std::string LinkChangeJson(const LinkChange& change) {
    return "{\"change\":" + JsonString(std::string(LinkChangeName(change.kind))) +
           ",\"url\":" + JsonString(RemoveCsvMarkup(change.url)) + ",\"old\":" + JsonOrNull(change.oldValue) +
           ",\"new\":" + JsonOrNull(change.newValue) + "}";
}

std::vector<std::string> KeywordChangeTitles() {
    return {"change", "phrase", "url", "old", "new"};
}

std::vector<std::string> KeywordChangeCells(const KeywordChange& change) {
    return {std::string(KeywordChangeName(change.kind)), change.phrase, change.url, change.oldValue.value_or(""),
            change.newValue.value_or("")};
}

// A change of the statistics belongs to no page, so its empty URL becomes null.
std::string KeywordChangeJson(const KeywordChange& change) {
    return "{\"change\":" + JsonString(std::string(KeywordChangeName(change.kind))) +
           ",\"phrase\":" + JsonString(change.phrase) +
           ",\"url\":" + (change.url.empty() ? std::string("null") : JsonString(RemoveCsvMarkup(change.url))) +
           ",\"old\":" + JsonOrNull(change.oldValue) + ",\"new\":" + JsonOrNull(change.newValue) + "}";
}

std::string SiteTarget(const std::string& site) {
    std::string host = LowerAscii(Trim(site));
    if (const auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    if (const auto end = host.find_first_of("/?#"); end != std::string::npos) host.erase(end);
    if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    // A bracketed IPv6 address keeps its colons; otherwise "[::1]" would be cut to "[:".
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos)
        host.erase(colon);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

std::size_t OkLinkCount(const std::vector<CheckedLink>& rows) {
    // An unchecked row is not counted, whatever its status field holds.
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const CheckedLink& row) {
        return row.checked && row.status == LinkStatus::OK;
    }));
}

namespace {

// "HTTP://Example.com/a/" and "example.com/a" both give "example.com/a".
std::string PageKey(const std::string& url) {
    // The path is lowered along with the host, so pages differing only in case share a key. The
    // port and the query stay part of it.
    std::string key = LowerAscii(Trim(url));
    if (const auto scheme = key.find("://"); scheme != std::string::npos) key.erase(0, scheme + 3);
    if (key.starts_with("www.")) key.erase(0, 4);
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

} // namespace

std::optional<int> PositionOf(const PhraseResults& phrase, const std::string& urlOrDomain) {
    const std::string wanted = Trim(urlOrDomain);
    if (wanted.empty()) return std::nullopt;
    // A slash anywhere makes it an address: "example.com/" asks for the home page alone,
    // "example.com" for the whole domain.
    const bool page = wanted.find("://") != std::string::npos || wanted.find('/') != std::string::npos;
    const std::string key = page ? PageKey(wanted) : SiteTarget(wanted);
    // The first match in list order wins, so the results are expected by position.
    for (const KeywordResult& result : phrase.results) {
        bool match = false;
        if (page) {
            match = PageKey(result.url) == key;
        } else {
            const std::string host = SiteTarget(result.url);
            // The character before the suffix must be a dot. For "example.com", "shop.example.com"
            // has one at 16 - 11 - 1 = 4 and matches, while "myexample.com" has "y" at 1 and does
            // not. The size test comes first, as it keeps that subtraction from wrapping.
            match = host == key || (host.size() > key.size() && host.ends_with(key) &&
                                    host[host.size() - key.size() - 1] == '.');
        }
        if (match) return result.position;
    }
    return std::nullopt;
}

} // namespace veltrane
