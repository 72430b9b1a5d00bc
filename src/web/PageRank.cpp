/*
 * Gets a page's figure by chaining request building, download and answer reduction.
 */
#include "web/PageRank.h"

#include "app/ServiceHosts.h"
#include "web/Download.h"
#include "web/PageRankQuery.h"

std::string GetPageRank(std::string_view url) {
    return ReducePageRankAnswer(DownloadPage(PageRankRequestUrl(Hosts().pageRank, url)));
}
