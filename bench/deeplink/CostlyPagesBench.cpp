// CPU time of the page checks (the status columns' text search and the link details) on
// pages whose markup is costly to parse, beside ordinary pages of the same size.
//   costly_pages_bench [MiB]             (default 16)
//   costly_pages_bench --write DIR [MiB] writes the pages (link before the costly part) as
//                                        DIR/<n>.html for a run over a web server
#include "CostlyMarkup.h"
#include "deeplink/LinkCheck.h"
#include "deeplink/LinkDetails.h"
#include "deeplink/MarkupCost.h"

#include <algorithm>

#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <cstdlib>

using namespace veltrane;

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Check(const std::string& body, const std::string& site, CheckedLink& result, LinkFacts& details) {
    const double start = CpuSeconds();
    result = CheckLinkingPage(
        "http://page.localhost/", site, false, [&](const std::string&) { return body; },
        [](const std::string&) { return AuthorityFigureOf("3"); });
    PageDownload page;
    page.status = 200;
    page.body = body;
    details = ReadLinkDetails(page, "http://page.localhost/", site);
    return CpuSeconds() - start;
}

} // namespace

int main(int argc, char** argv) {
    const std::string site = "http://site.localhost";
    if (argc > 2 && std::strcmp(argv[1], "--write") == 0) {
        const std::size_t mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 16;
        int n = 0;
        for (const CostlyPage& page : CostlyPages(site, mib << 20, LinkPlace::Before)) {
            if (page.name == "ordinary markup" || page.name == "table rows") continue;
            std::ofstream(std::string(argv[2]) + "/" + std::to_string(n++) + ".html", std::ios::binary) << page.body;
        }
        return 0;
    }
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    std::printf("%-24s %-7s %6s %12s %12s %8s  %-14s %-8s %s\n", "page", "link", "MiB", "work (4 MiB)",
                "parsed MiB", "CPU s", "status", "rel", "type");
    double costly = 0, ordinary = 0;
    for (LinkPlace place : {LinkPlace::Before, LinkPlace::After}) {
        for (const CostlyPage& page : CostlyPages(site, mib << 20, place)) {
            CheckedLink result;
            LinkFacts details;
            const double seconds = Check(page.body, site, result, details);
            (page.name == "ordinary markup" || page.name == "table rows" ? ordinary : costly) += seconds;
            const std::string_view parsed = std::string_view(page.body).substr(0, std::size_t(4) << 20);
            std::printf("%-24s %-7s %6.1f %12zu %12.2f %8.3f  %-14s %-8s %s\n", page.name.c_str(),
                        place == LinkPlace::Before ? "before" : "after",
                        static_cast<double>(page.body.size()) / (1 << 20), MarkupWork(parsed),
                        static_cast<double>(AffordableMarkupLength(parsed)) / (1 << 20), seconds,
                        std::string(LinkStatusText(result.status)).c_str(), LinkFactCells(details)[2].c_str(),
                        LinkFactCells(details)[4].c_str());
        }
    }
    std::printf("total CPU: costly pages %.3f s, ordinary pages %.3f s\n", costly, ordinary);
    return 0;
}
