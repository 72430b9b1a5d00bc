/*
 * Checks how page addresses turn into Common Crawl rank figures, with a small in-memory table in
 * place of an imported index. The lookup reduces an address to its registrable domain, asks the
 * table for it with the labels reversed, and shows the first number of the rank found. A domain
 * missing from the table shows "0", while a missing table leaves cells empty and sets a failure.
 * The last test covers picking a release from graphinfo.json and building its download address.
 */
#include "net/Authority.h"
#include "net/RanksDownload.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane {
namespace {

class FakeRanks final : public DomainRankTable {
public:
    std::optional<DomainRank> Find(std::string_view reversedDomain) const override {
        // The map compares std::string keys only, so the view is copied into a string for the
        // search.
        const auto found = ranks.find(std::string(reversedDomain));
        if (found == ranks.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, DomainRank> ranks{{"uk.co.bbc", {7, 12}}, {"com.example", {0, 900}}};
};

TEST(DomainRanksLookupTest, EachPageGetsTheFigureOfItsRegistrableDomain) {
    ServiceSources sources;
    sources.authority = AuthoritySource::CommonCrawl;
    // The keys and the transport are empty, so the figures can come from the table alone.
    const auto lookup =
        MakeAuthorityLookup(sources, "unused:1", FixedKeys(), {}, std::make_shared<FakeRanks>(), std::string());
    const struct {
        const char* url;
        const char* figure;
    } cases[] = {
        {"http://www.bbc.co.uk/news/", "7"},
        {"HTTPS://News.BBC.co.uk:8080/x?y", "7"},
        {"http://example.com/", "0"},      // in the file with the lowest figure
        {"http://unknown.org/page", "0"},  // not in the file: the graph knows no link to it
        {"not an address", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup->PageRankOf(c.url).shown, c.figure) << c.url;
    // Neither an unlisted domain nor text that is no address counts as a failure of the run.
    EXPECT_EQ(lookup->Failure(), "");
}

TEST(DomainRanksLookupTest, WithoutAnIndexEveryCellStaysEmptyAndTheRunSaysHowToGetOne) {
    ServiceSources sources;
    sources.authority = AuthoritySource::CommonCrawl;
    const auto lookup = MakeAuthorityLookup(sources, "unused:1", FixedKeys(), {}, nullptr,
                                            "no domain ranks imported (/x/domain-ranks.idx does not exist)");
    // This page shows "7" when a table is present; without one even an unlisted domain must be
    // empty, not "0".
    EXPECT_EQ(lookup->PageRankOf("http://www.bbc.co.uk/").shown, "");
    EXPECT_EQ(lookup->PageRankOf("http://unknown.org/").shown, "");
    const std::string failure = lookup->Failure();
    EXPECT_EQ(failure.rfind("Common Crawl: no domain ranks imported", 0), 0u) << failure;
    EXPECT_NE(failure.find("veltrane ranks download"), std::string::npos) << failure;
    EXPECT_NE(failure.find("Settings"), std::string::npos) << failure;
}

TEST(DomainRanksLookupTest, TheNewestReleaseIsTheFirstOfGraphInfo) {
    std::string error;
    EXPECT_EQ(NewestReleaseOf(R"([{"id": "cc-main-2024-feb-apr-may", "crawls": []}, {"id": "older"}])", error),
              "cc-main-2024-feb-apr-may");
    const char* refused[] = {"", "{}", "[]", R"([{"name": "x"}])", R"([{"id": 5}])", R"([{"id": "../../etc"}])",
                             R"([{"id": "a b"}])", "not json"};
    for (const char* text : refused) {
        // The string is reused, so a message left by the previous text would otherwise satisfy the
        // check below.
        error.clear();
        EXPECT_EQ(NewestReleaseOf(text, error), "") << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The release name goes into the address twice, as a directory and as the start of the file
    // name.
    EXPECT_EQ(DomainRanksUrl("https://data.commoncrawl.org", "cc-main-2024-feb-apr-may"),
              "https://data.commoncrawl.org/projects/hyperlinkgraph/cc-main-2024-feb-apr-may/domain/"
              "cc-main-2024-feb-apr-may-domain-ranks.txt.gz");
}

} // namespace
} // namespace veltrane
