#pragma once

// What veltrane-standin serves, as pure functions of the seed and the request. The server
// only adds HTTP around them, so tests link this library to know the titles, URLs, counts,
// link kinds and PageRank figures a run will meet.
//
// hostPort is the request's Host value ("127.0.0.1:8180"): stand-in sites are named
// "<name>.localhost" plus that port, and the export link points back at it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::standin {

using Seed = std::uint64_t;

// ---- PageRank: /search?client=navclient-auto&ch=6<checksum>&features=Rank&q=info:<url>

// The page's figure, 0 to 10, mostly 0 to 5. pageUrl is the text after "info:" as sent.
int PageRankFigure(Seed seed, std::string_view pageUrl);

struct PageRankAnswer {
    bool accepted = false; // the checksum after "ch=6" matched the query text
    int status = 200;      // 403 for a refusal
    std::string body;      // "Rank_1:1:<n>\n", or a refusal page
};
// query: the raw query string. The query text is everything after the first "q=" parameter,
// as sent; the checksum is PageRankChecksum of its PercentDecode.
PageRankAnswer AnswerPageRankQuery(Seed seed, std::string_view query);

// ---- Web search page: /search?hl=en&source=hp&q=%22<phrase>%22

// The phrase of a search query: the value after "q=" (to the end, so it may hold '&'),
// percent-decoded, without its surrounding double quotes.
std::string PhraseOfSearchQuery(std::string_view query);

struct SearchItem {
    std::string href;         // the link's address as the DOM holds it (absolute or relative)
    std::string rawTitleHtml; // the link's content, may hold <em>...</em>
    std::string titleText;    // the same without tags
    std::string snippetHtml;
};
struct SearchPageContent {
    std::string statsText;         // "About 1,230,000 results" or "840 results"
    std::string seconds;           // "0.21"
    std::vector<SearchItem> items; // 10 to 12
};
SearchPageContent SearchPage(Seed seed, std::string_view phrase, std::string_view hostPort);
std::string RenderSearchPage(const SearchPageContent& page, std::string_view phrase);

// ---- Link index count pages: /search?p=<url>&bwm=i&bwmo=&bwmf=u|s

// The sites under odd-counts.localhost ("shop.odd-counts.localhost:8180") are the tests'
// sites for odd counts: their count pages often carry no count (or are an error page), or a
// count text that holds a letter ("32,81k") or a blank ("677 148") or exceeds 2147483647.
// Every other site's count page holds a plain grouped count, or now and then none, as a
// real link index's does.
// A search page asked for at this name (Host "odd-counts.localhost:PORT") lists its
// results on such sites, so a keyword run can be pointed at them.
inline constexpr std::string_view kOddCountsDomain = "odd-counts.localhost";
// Whether the host of url (an address, or a bare host[:port]) is kOddCountsDomain or under it.
bool HasOddCounts(std::string_view url);

// The text between "Inlinks (" and ")" on the count page for the decoded p value, or
// nothing when the page carries no such count. scope: 'u' (the URL) or 's' (its site).
std::optional<std::string> InlinkCountText(Seed seed, std::string_view url, char scope);
std::string RenderCountPage(Seed seed, std::string_view url, char scope);
// The same count as a number, as a link-index API gives it: nothing when the page carries
// no count or one that is not digits grouped by ",".
std::optional<std::uint64_t> InlinkCount(Seed seed, std::string_view url, char scope);

// ---- Inlink search page (/search?p=<site>&fr=sfp&bwm=i) and its TSV export (/export?p=<site>)

// "http://<hostPort>/export?p=<UrlEncode(site)>"
std::string ExportAddress(std::string_view site, std::string_view hostPort);
std::string RenderInlinkSearchPage(Seed seed, std::string_view site, std::string_view hostPort);

// The host (and port) the linking pages of a site link to: the site's host without scheme,
// "www." or path. Empty when the site names no host.
std::string LinkTargetOf(std::string_view site);

struct ExportLine {
    std::string title;
    std::string url; // "http://[www.]<name>.localhost:PORT/<section>/<slug>.html?to=<UrlEncode(target)>";
                     // a few lines use "https://" or "HTTP://" instead
    std::string size;
    std::string format;
};
// The linking pages of a site: tens for small sites, 1000 to 1500 for big ones, in runs
// of pages from one linking site.
std::vector<ExportLine> ExportLines(Seed seed, std::string_view site, std::string_view hostPort);
// The linking pages a link-index API lists for a site: the export's pages the export reader
// takes (those starting "http://"), without repeats, at most 1000, in export order.
std::vector<std::string> ListedInlinks(Seed seed, std::string_view site, std::string_view hostPort);
// Tab-separated, one line per entry, CR LF line ends.
std::string RenderExport(const std::vector<ExportLine>& lines);

// ---- Linking pages: any request whose Host is <name>.localhost[:PORT] or www.<name>...

bool IsLinkingSiteHost(std::string_view hostPort);

enum class LinkKind {
    Home,      // "/": the site's home page
    Article,   // a path without "to=": a page that links nowhere in particular
    TextLink,  // links to the target with text
    ImageLink, // links to the target with an image only
    NoLink,    // does not mention the target at all
    NotFound,  // 404 with a body
    Stall,     // answers after 7 s with a TextLink page
};

struct LinkingPage {
    LinkKind kind = LinkKind::Article;
    int status = 200;
    int delayMs = 0;
    std::string target;       // decoded to= value, empty for Home and Article
    std::string linkHref;     // "http://[www.]<target>/..." for TextLink, ImageLink and Stall
    std::string linkTextHtml; // that link's content as written in the page
    std::string html;         // the whole body
};
// pathAndQuery: the raw request target. Nothing when hostPort is no linking site host.
std::optional<LinkingPage> LinkingPageFor(Seed seed, std::string_view hostPort, std::string_view pathAndQuery);
// The same for an absolute URL as listed in an export ("http://host/path?query").
std::optional<LinkingPage> LinkingPageForUrl(Seed seed, std::string_view url);

inline constexpr int kLinkingStallMs = 7000;

} // namespace veltrane::standin
