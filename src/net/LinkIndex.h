#pragma once

// The paid link indexes that can stand in for the link-index pages: DataForSEO's Backlinks
// API and the Moz Links API. They give the Backlinks and Site Links counts of a keyword run
// (one request per phrase) and the list of pages linking to a site (a deep link run's Start).

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"
#include "net/ServiceCall.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

inline constexpr std::size_t kDataForSeoTargetsPerRequest = 1000;
inline constexpr std::size_t kMozTargetsPerRequest = 50;
inline constexpr std::size_t kMozLinksPerPage = 50;
// The most linking pages a list holds, as the export of the link-index pages.
inline constexpr std::size_t kInlinkRowLimit = 1000;

// The counts of one page: its own inlinks and those of its site; nothing where the index
// gave no usable figure.
struct LinkCounts {
    std::optional<std::uint64_t> backlinks;
    std::optional<std::uint64_t> siteLinks;
};

struct LinkCountsAnswer {
    std::vector<LinkCounts> counts; // one per asked page, in order (all empty on a failure)
    std::string failure;            // "DataForSEO: <reason>"; empty when the index answered
};

struct InlinkAnswer {
    std::vector<std::string> pages; // http(s) addresses, no repeats, at most kInlinkRowLimit, in answer order
    std::string failure;            // "Moz: <reason>"; the pages so far are kept
};

class LinkIndexClient {
public:
    virtual ~LinkIndexClient() = default;
    virtual LinkCountsAnswer Counts(const std::vector<std::string>& pageUrls) = 0;
    // site: the URL box as typed; its host without "www." is asked for.
    virtual InlinkAnswer Inlinks(const std::string& site) = 0;
    // Requests sent so far (a 429 retry is the same request).
    virtual std::size_t RequestsSent() const = 0;
};

// Nothing for LinkSource::Page (the link-index pages). The credentials are read once, here.
std::unique_ptr<LinkIndexClient> MakeLinkIndexClient(const ServiceSources& sources, const KeyProvider& keys,
                                                     ServiceTransport transport = {});

// "DataForSEO", "Moz" (the names messages use); empty for the pages.
std::string_view LinkSourceTitle(LinkSource source);

// What a run would send: the count requests for one phrase with this many pages to count,
// and the most list requests of a deep link run.
std::size_t CountRequestsFor(LinkSource source, std::size_t pages);
std::size_t MostInlinkRequestsFor(LinkSource source);

// The host (with its port, if any) of a URL or URL box text in lower case, without "www.":
// the site a domain-wide count or a list is asked for.
std::string LinkIndexSiteOf(std::string_view url);

// ---- DataForSEO: Basic authorisation, JSON arrays of tasks, status_code 20000 for success.

std::string BasicAuthorization(std::string_view login, std::string_view password);
std::string DataForSeoCountsBody(const std::vector<std::string>& targets);
std::string DataForSeoInlinksBody(const std::string& site);

struct DataForSeoResult {
    std::map<std::string, std::uint64_t> backlinks; // the counts answer: target -> backlinks
    std::vector<std::string> urlFrom;               // the list answer: url_from in order
    std::string failure;                            // without the service name
};
DataForSeoResult ParseDataForSeoCounts(const std::string& body);
DataForSeoResult ParseDataForSeoInlinks(const std::string& body);

// ---- Moz Links API v2: x-moz-token, JSON objects.

std::string MozCountsBody(const std::vector<std::string>& targets);
std::string MozLinksBody(const std::string& site, const std::string& nextToken);

struct MozCountsResult {
    std::vector<LinkCounts> counts; // results[i] for targets[i]; missing entries empty
    std::string failure;
};
MozCountsResult ParseMozCounts(const std::string& body, std::size_t asked);

struct MozLinksResult {
    std::vector<std::string> pages; // results[].source.page as given
    std::string nextToken;          // empty: the last page
    std::string failure;
};
MozLinksResult ParseMozLinks(const std::string& body);

// Adds a linking page to a list the way the export reader takes rows: a page without a
// scheme gets "http://"; one that is no http(s) address, names no host or repeats an
// earlier one is skipped; false once the list is full.
bool AddInlinkRow(std::vector<std::string>& rows, std::set<std::string>& seen, std::string page);

} // namespace veltrane
