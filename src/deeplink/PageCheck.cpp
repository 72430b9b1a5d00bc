#include "deeplink/PageCheck.h"

namespace veltrane {

PageCheckOutcome CheckPage(const PageCheckJob& job, const PageDownloader& download, const PageFetcher& pageRank) {
    PageCheckOutcome outcome;
    PageDownload page;
    outcome.result = CheckLinkingPage(
        job.pageURL, job.siteRoot, job.duplicate,
        [&](const std::string& url) {
            page = download(url);
            return page.body;
        },
        pageRank);
    if (job.details && !job.duplicate && page.status != 0) {
        outcome.details.httpStatus = std::to_string(page.status);
        outcome.details.finalUrl = page.finalUrl;
    }
    return outcome;
}

} // namespace veltrane
