// By hand, for bench/cli/compare.sh: prints the PageRank request address of each page read
// from standard input, one per line, for the given service host.
//   pagerank_requests HOST[:PORT] < pages.txt

#include "core/PageRankQuery.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: pagerank_requests HOST[:PORT] < pages.txt\n";
        return 2;
    }
    for (std::string page; std::getline(std::cin, page);)
        if (!page.empty()) std::cout << veltrane::PageRankRequestUrl(argv[1], page) << '\n';
    return 0;
}
