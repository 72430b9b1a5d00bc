#include "deeplink/PageCheck.h"

#include "deeplink/LinkDetails.h"

namespace veltrane {

CheckedLink CheckPage(const PageCheckJob& job, const PageDownloader& download, const PageRankFetcher& pageRank) {
    PageDownload page;
    bool downloaded = false;
    // The status columns follow the rules of the text search alone; the details read the
    // same download.
    CheckedLink link = CheckLinkingPage(
        job.pageURL, job.siteRoot, job.duplicate,
        [&](const std::string& url) {
            page = download(url);
            downloaded = true;
            return page.body;
        },
        pageRank);
    if (job.details && downloaded) link.details = ReadLinkDetails(page, job.pageURL, job.siteRoot);
    return link;
}

} // namespace veltrane
