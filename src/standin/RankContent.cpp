/*
 * Builds a phrase's ranked results from hashes alone, so equal arguments give equal answers and
 * nothing is stored between calls. BaseResults draws the list from the seed and the phrase, and
 * RankedResults reorders it for a market. RankedPage and RankedPageFeatures both rebuild that
 * whole list before cutting or picking from it, which keeps their links in agreement.
 */
#include "standin/RankContent.h"

#include "standin/Hashing.h"
#include "standin/Query.h"
#include "standin/Words.h"

#include <algorithm>
#include <numeric>

namespace veltrane::standin {

namespace {

// what keeps the draws for moves, repeats and features apart; place tells one result or page from
// the next within a draw.
std::uint64_t MarketHash(Seed seed, std::string_view phrase, const RankMarket& market, std::string_view what,
                         std::string_view place) {
    return HashParts(seed, {"rank", what, phrase, market.country, market.language, market.device, market.location,
                            place});
}

struct BaseResult {
    std::string site; // host with port
    std::string path;
    std::string title;
};

// The phrase's list before any market reorders it.
std::vector<BaseResult> BaseResults(Seed seed, std::string_view phrase, std::string_view hostPort) {
    // Seeded without the market, so all markets share one base list. The draws form one sequence:
    // adding, dropping or moving one changes the results after it.
    Rng rng(HashParts(seed, {"rank", phrase}));
    std::vector<std::string> words = WordsOf(phrase, 3);
    // A phrase without ASCII letters or digits yields no words, so topic words stand in.
    if (words.empty()) words = TopicWords(rng, 2);
    const std::string port = PortSuffixOf(hostPort);
    std::vector<BaseResult> results;
    std::vector<std::string> links;
    while (results.size() < kRankedResults) {
        BaseResult result;
        if (results.size() > 3 && rng.Chance(20)) {
            result.site = results[rng.Below(results.size())].site; // a site's second page
        } else {
            const std::string name = SiteNameAbout(rng, words);
            result.site = (rng.Chance(25) ? "www." : "") + name + ".localhost" + port;
        }
        result.path = rng.Chance(30) ? "/" : "/" + Slug(rng, words) + "/";
        const std::string link = "http://" + result.site + result.path;
        if (std::find(links.begin(), links.end(), link) != links.end()) continue;
        links.push_back(link);
        const std::string host = result.site.starts_with("www.") ? result.site.substr(4) : result.site;
        result.title = TitleCase(words) + " - " + TitleCase(NameWords(host.substr(0, host.find('.'))));
        results.push_back(std::move(result));
    }
    return results;
}

std::string HomeOf(const std::string& link) {
    const std::size_t slash = link.find('/', link.find("://") + 3);
    return slash == std::string::npos ? link + "/" : link.substr(0, slash + 1);
}

} // namespace

std::vector<RankedResult> RankedResults(Seed seed, std::string_view phrase, const RankMarket& market,
                                        std::string_view hostPort) {
    const std::vector<BaseResult> base = BaseResults(seed, phrase, hostPort);
    // Places in halves: each result moves by -7 to +7 halves.
    std::vector<long> moved(base.size());
    // Place 10 becomes 20 and lands between 13 and 27. The remainder is made signed before 7 is
    // taken off, so the move can be negative.
    for (std::size_t i = 0; i < base.size(); ++i)
        moved[i] = 2 * static_cast<long>(i) +
                   static_cast<long>(MarketHash(seed, phrase, market, "move", std::to_string(i)) % 15) - 7;
    std::vector<std::size_t> order(base.size());
    std::iota(order.begin(), order.end(), 0);
    // Place 4 moved by -7 stands at 1 and passes place 0 moved by +7. Seven places apart can at
    // most tie, and the stable sort then keeps their order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return moved[a] < moved[b]; });
    std::vector<RankedResult> results;
    for (std::size_t i : order)
        results.push_back({"http://" + base[i].site + base[i].path, base[i].title});
    return results;
}

std::vector<RankedResult> RankedPage(Seed seed, std::string_view phrase, const RankMarket& market, int page,
                                     std::string_view hostPort) {
    const std::vector<RankedResult> all = RankedResults(seed, phrase, market, hostPort);
    // A negative page counts as 0; cast directly it would become a huge index.
    const std::size_t first = static_cast<std::size_t>(std::max(page, 0)) * 10;
    std::vector<RankedResult> served;
    if (first >= all.size()) return served;
    // Page 1 may open with all[9] and then holds 11 results.
    if (first > 0 && MarketHash(seed, phrase, market, "repeat", std::to_string(page)) % 2 == 0)
        served.push_back(all[first - 1]);
    for (std::size_t i = first; i < std::min(first + 10, all.size()); ++i)
        served.push_back(all[i]);
    return served;
}

RankedFeatures RankedPageFeatures(Seed seed, std::string_view phrase, const RankMarket& market,
                                  std::string_view hostPort) {
    const std::vector<RankedResult> all = RankedResults(seed, phrase, market, hostPort);
    Rng rng(MarketHash(seed, phrase, market, "features", ""));
    // Indexed in the order of SerpFeature; a feature added without a value here would get 0.
    static constexpr std::array<unsigned, kSerpFeatures.size()> kChances = {30, 50, 30, 20, 25, 40, 30, 25};
    RankedFeatures features;
    for (std::size_t i = 0; i < kChances.size(); ++i)
        features.present[i] = rng.Chance(kChances[i]);
    using enum SerpFeature;
    if (features.present[static_cast<std::size_t>(AnswerBox)]) features.answerLink = all[rng.Below(3)].link;
    // A place without a website keeps an empty entry, so the pack still has three.
    if (features.present[static_cast<std::size_t>(LocalPack)])
        for (int place = 0; place < 3; ++place)
            features.placeSites.push_back(rng.Chance(80) ? HomeOf(all[rng.Below(20)].link) : std::string());
    if (features.present[static_cast<std::size_t>(KnowledgePanel)]) features.panelSite = HomeOf(all[rng.Below(10)].link);
    return features;
}

} // namespace veltrane::standin
