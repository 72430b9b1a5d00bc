/*
 * Settles one row by early returns, cheapest answer first: a duplicate costs no request, and an
 * empty page or a page without the link ends the check before PageRank is asked for. The two
 * fetchers passed in do all the network work.
 */
#include "deeplink/LinkCheck.h"

#include "core/TextCut.h"
#include "deeplink/LinkText.h"

namespace veltrane {

std::optional<int> PageRankFigure(const AuthorityFigure& answer) {
    if (!answer.value || *answer.value == -999) return std::nullopt;
    return *answer.value;
}

CheckedLink CheckLinkingPage(const std::string& pageURL, const std::string& siteRoot, bool duplicate,
                             const PageFetcher& download, const PageRankFetcher& pageRank) {
    CheckedLink result;
    result.url = pageURL;
    result.checked = true;
    if (duplicate) {
        result.status = LinkStatus::Duplicate;
        return result;
    }
    std::string page = download(pageURL);
    if (page.empty()) {
        result.status = LinkStatus::DownloadError;
        return result;
    }
    // The first mention of the site root anywhere in the page, up to the next "</a>".
    std::string anchor;
    TakeBetween(page, anchor, siteRoot, "</a>");
    if (anchor.empty()) {
        result.status = LinkStatus::LinkNotFound;
        return result;
    }
    result.linkText = CleanLinkText(anchor);
    // Asked for only once the link is found, so each earlier return leaves the figure as
    // CheckedLink starts it.
    result.pageRank = PageRankFigure(pageRank(pageURL));
    result.status = LinkStatus::OK;
    return result;
}

} // namespace veltrane
