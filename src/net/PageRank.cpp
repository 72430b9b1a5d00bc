/*
 * Fetches a page's PageRank line over HTTP and reduces it to a figure. AskPageRank does the work
 * and adds the reason for a missing answer; GetPageRank drops that reason.
 */
#include "net/PageRank.h"

#include "core/PageRankQuery.h"
#include "core/Text.h"
#include "net/Download.h"
#include "net/ServiceCall.h"

namespace veltrane {

namespace {
constexpr std::uint32_t kPageRankReceiveTimeoutMs = 10000;
} // namespace

AuthorityFigure GetPageRank(std::string_view host, std::string_view url) {
    return AskPageRank(host, url).figure;
}

PageRankReply AskPageRank(std::string_view host, std::string_view url) {
    const FetchResponse response =
        Fetch(PageFetchRequest(PageRankRequestUrl(host, url), kFirefoxUserAgent, kPageRankReceiveTimeoutMs));
    // The figure is taken from whatever body arrived, before the checks; those fill in the failure
    // and leave the figure alone.
    PageRankReply reply{AuthorityFigureOf(ReducePageRankAnswer(response.body)), {}};
    if (!response.Complete()) {
        reply.failure = TransferFailure(response.end);
    } else if (response.status < 200 || response.status > 299) {
        reply.failure = "HTTP status " + std::to_string(response.status);
    } else {
        const std::string answer = Trim(response.body);
        // Trimmed first, so a body of mere white space counts as empty.
        if (!answer.empty() && answer.rfind("Rank_", 0) != 0) reply.failure = "an answer that is not a PageRank line";
    }
    return reply;
}

} // namespace veltrane
