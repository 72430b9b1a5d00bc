#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

TEST(CommandLine, HostOptionsReplaceTheDefaults) {
    const auto line = ParseCommandLine({"veltrane", "--search-host", "127.0.0.1:8180", "--link-index-host=idx.local",
                                        "--pagerank-host", "pr:9"});
    ASSERT_EQ(line.error, "");
    EXPECT_EQ(line.hosts.search, "127.0.0.1:8180");
    EXPECT_EQ(line.hosts.linkIndex, "idx.local");
    EXPECT_EQ(line.hosts.pageRank, "pr:9");
    EXPECT_FALSE(line.help);
}

TEST(CommandLine, DefaultsStayWithoutOptions) {
    ServiceHosts defaults;
    const auto line = ParseCommandLine({"veltrane"}, defaults);
    EXPECT_EQ(line.hosts.search, defaults.search);
    EXPECT_EQ(line.hosts.linkIndex, defaults.linkIndex);
    EXPECT_EQ(line.hosts.pageRank, defaults.pageRank);
}

TEST(CommandLine, RejectsWhatIsNotAHost) {
    struct {
        std::vector<std::string> args;
        const char* errorStart;
    } cases[] = {
        {{"v", "--search-host"}, "--search-host needs a value"},
        {{"v", "--search-host", "a/b"}, "not a host"},
        {{"v", "--pagerank-host", "h:0"}, "not a host"},
        {{"v", "--pagerank-host", "h:65536"}, "not a host"},
        {{"v", "--link-index-host=x y"}, "not a host"},
        {{"v", "--link-index-host", "http://x"}, "not a host"},
        {{"v", "--frobnicate"}, "unknown option"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error.rfind(c.errorStart, 0), 0u) << c.args.back();
}

TEST(CommandLine, HelpVersionAndQtOptions) {
    const auto line = ParseCommandLine({"v", "--help", "--version", "-platform", "offscreen"});
    EXPECT_TRUE(line.help);
    EXPECT_TRUE(line.version);
    EXPECT_EQ(line.passThrough, (std::vector<std::string>{"-platform", "offscreen"}));
}

} // namespace

} // namespace veltrane
