/*
 * Decides one linking page from a single download and turns the text results into typed values.
 * CheckPage hands the text search two callbacks that also keep what they fetched, so the PageRank
 * figure and the details are read afterwards without another request.
 */
#include "deeplink/PageCheck.h"

#include "deeplink/LinkDetails.h"

namespace veltrane {

namespace {

// Empty pieces are dropped, so "a,,b" split at commas gives "a" and "b", and an empty column gives
// no tokens.
std::vector<std::string> Tokens(const std::string& column, char separator) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start < column.size()) {
        std::size_t end = column.find(separator, start);
        if (end == std::string::npos) end = column.size();
        if (end > start) tokens.push_back(column.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

} // namespace

LinkFacts FactsOf(const LinkDetails& details) {
    LinkFacts facts;
    // std::stoi throws on an empty string, so a missing status leaves the field at its default.
    if (!details.httpStatus.empty()) facts.httpStatus = std::stoi(details.httpStatus);
    facts.finalUrl = details.finalUrl;
    facts.rel = Tokens(details.rel, ' ');
    facts.robots = Tokens(details.robots, ',');
    facts.linkType = LinkTypeFromText(details.linkType);
    facts.anchorText = details.anchorText;
    return facts;
}

CheckedLink CheckPage(const PageCheckJob& job, const PageDownloader& download, const PageFetcher& pageRank) {
    CheckedLink link;
    link.url = job.pageURL;
    link.checked = true;
    PageDownload page;
    bool downloaded = false;
    // The status columns follow the rules of the text search alone; the details read the
    // same download.
    std::string rank;
    const LinkCheckResult result = CheckLinkingPage(
        job.pageURL, job.siteRoot, job.duplicate,
        [&](const std::string& url) {
            // Kept outside the callback because the details need the headers and final address as
            // well as the body.
            page = download(url);
            downloaded = true;
            return page.body;
        },
        [&](const std::string& url) {
            rank = pageRank(url);
            return rank;
        });
    // A status text with no matching enum value counts as a download error.
    link.status = LinkStatusFromText(result.status).value_or(LinkStatus::DownloadError);
    link.linkText = result.linkText;
    if (result.status == kStatusOK) link.pageRank = PageRankFigure(rank);
    // If the search never asked for the page, there is nothing to read details from.
    if (job.details && downloaded) link.details = FactsOf(ReadLinkDetails(page, job.pageURL, job.siteRoot));
    return link;
}

} // namespace veltrane
