#pragma once

// One linking page, decided from its download: the status, link text and PageRank of the
// results table, and, when asked for, the link details. The link-check engine and the deep
// link window's Start workers call this same function; only their scheduling differs.

#include "core/CheckedLink.h"
#include "deeplink/LinkCheck.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

// What the HTTP client brought back for one page.
struct PageDownload {
    std::string body;       // empty on failure (or the part received before it)
    long status = 0;        // status of the last response; 0 when none came
    std::string finalUrl;   // address that answered last; empty when none answered
    std::vector<std::pair<std::string, std::string>> headers; // last response, names lower-cased
};

struct PageCheckJob {
    std::string pageURL;   // the linking page
    std::string siteRoot;  // the link looked for starts with this (the analysed site)
    bool duplicate = false;
    bool details = false;  // fill the link details too
};

using PageDownloader = std::function<PageDownload(const std::string& url)>;

CheckedLink CheckPage(const PageCheckJob& job, const PageDownloader& download, const PageRankFetcher& pageRank);

} // namespace veltrane
