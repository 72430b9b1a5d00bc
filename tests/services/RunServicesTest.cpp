// The one composition of a run's services: which clients a run of each use gets for the
// chosen sources, and the authority of a Common Crawl run without ranks on disk.

#include "services/RunServices.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace veltrane {

namespace {

TEST(RunServices, ClientsFollowTheSourcesAndTheUse) {
    ServiceSources pages;
    ServiceSources paid;
    paid.search = SearchSource::Serper;
    paid.links = LinkSource::Moz;
    paid.authority = AuthoritySource::OpenPageRank;
    const struct {
        const ServiceSources& sources;
        SourceUse use;
        bool search;
        bool links;
    } cases[] = {
        {pages, {true, true}, false, false}, {paid, {true, true}, true, true}, {paid, {false, true}, false, true},
        {paid, {}, false, false},            {paid, {true, false}, true, false},
    };
    for (const auto& c : cases) {
        const RunServices run = ComposeRunServices(c.sources, {}, FixedKeys(), c.use);
        ASSERT_NE(run.authority, nullptr);
        EXPECT_EQ(run.search != nullptr, c.search) << c.use.search << c.use.links;
        EXPECT_EQ(run.links != nullptr, c.links) << c.use.search << c.use.links;
    }
}

// Ranks are read from the data folder when the run starts; none there, every figure stays
// empty and the run says how to get them.
TEST(RunServices, CommonCrawlWithoutRanksSaysHowToGetThem) {
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("veltrane-services-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ServiceSources sources;
    sources.authority = AuthoritySource::CommonCrawl;
    const auto authority = ComposeAuthority(sources, "unused:1", FixedKeys());
    EXPECT_EQ(authority->PageRankOf("http://a.test/").shown, "");
    const std::string failure = authority->Failure();
    EXPECT_EQ(failure.rfind("Common Crawl: no domain ranks imported", 0), 0u) << failure;
    EXPECT_NE(failure.find(data.string()), std::string::npos) << "looked for in the data folder: " << failure;
    EXPECT_NE(failure.find(kGetRanksHint), std::string::npos) << failure;
    // The windows without services ask the toolbar service, which needs no ranks.
    EXPECT_FALSE(ComposeAuthority(nullptr, "unused:1")->Outcome().has_value());
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
}

} // namespace

} // namespace veltrane
