/*
 * Answers PageRank queries by comparing the checksum a client sends with one computed from its
 * query text. A match returns a figure drawn from a generator seeded with the server's seed and
 * the URL's stable key, so a page keeps its figure between requests; anything else gets a 403
 * page.
 */
#include "standin/Content.h"

#include "core/PageRankQuery.h"
#include "core/UrlHelpers.h"
#include "standin/Hashing.h"
#include "standin/Query.h"

#include <array>

namespace veltrane::standin {

namespace {

// Most of the web sat at PageRank 0 to 5; 8 and above were rare.
constexpr std::array<unsigned, 11> kFigureWeights = {180, 160, 170, 170, 140, 90, 50, 22, 10, 5, 3};

// The text after its last ':' is long, so a client's reduction of it gives "0".
constexpr std::string_view kRefusalPage =
    "<html><head><title>403 Forbidden</title></head><body><h1>Forbidden</h1>\n"
    "<p>Your client does not have permission to get URL /search from this server: "
    "the request could not be verified. Automated queries must be signed correctly.</p>\n"
    "</body></html>\n";

} // namespace

int PageRankFigure(Seed seed, std::string_view pageUrl) {
    Rng rng(HashParts(seed, {"pagerank", StableUrlKey(pageUrl)}));
    // The index drawn is the figure itself, 0 to 10. The weights add up to 1000, so 4 has a weight
    // of 140 in 1000.
    return static_cast<int>(rng.Weighted(kFigureWeights));
}

PageRankAnswer AnswerPageRankQuery(Seed seed, std::string_view query) {
    PageRankAnswer answer;
    const auto queryText = RawTail(query, "q");
    const auto ch = RawParam(query, "ch");
    if (queryText && ch && ch->size() > 1 && (*ch)[0] == '6') {
        // The checksum covers the decoded text with its "info:" prefix, which is therefore removed
        // only after the comparison.
        const std::uint32_t checksum = PageRankChecksum(PercentDecode(*queryText));
        if (ch->substr(1) == std::to_string(checksum)) {
            std::string_view url = *queryText;
            if (url.substr(0, 5) == "info:") url.remove_prefix(5);
            answer.accepted = true;
            answer.body = "Rank_1:1:" + std::to_string(PageRankFigure(seed, url)) + "\n";
            return answer;
        }
    }
    answer.status = 403;
    answer.body = kRefusalPage;
    return answer;
}

} // namespace veltrane::standin
