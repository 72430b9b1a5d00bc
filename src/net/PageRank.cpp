#include "net/PageRank.h"

#include "core/PageRankQuery.h"
#include "net/Download.h"

namespace veltrane {

std::string GetPageRank(std::string_view host, std::string_view url) {
    return ReducePageRankAnswer(DownloadPage(PageRankRequestUrl(host, url)));
}

} // namespace veltrane
