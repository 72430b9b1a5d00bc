// Which commands the lean program hands to the one with the browser.

#include "cli/Commands.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

// The answer depends on where the pages come from: the search source decides for keywords and the
// link source for deeplink. A dry run or a help text loads no page, so neither needs the browser.
TEST(CommandNeedsBrowser, OnlyThePagesThatABrowserLoads) {
    // Left at its defaults, which read search results and link lists from pages.
    ServiceSources pages;
    ServiceSources services;
    // Both sources are switched at once, so one object serves the keywords and the deeplink rows.
    services.search = SearchSource::Serper;
    services.links = LinkSource::Moz;
    const struct {
        const char* command;
        std::vector<std::string> args;
        const ServiceSources& sources;
        bool needs;
    } cases[] = {
        {"keywords", {"-"}, pages, true},
        {"keywords", {"-"}, services, false},
        {"keywords", {"-", "--dry-run"}, pages, false},
        {"deeplink", {"http://a.test/"}, pages, true},
        {"deeplink", {"http://a.test/"}, services, false},
        {"deeplink", {"http://a.test/", "--dry-run"}, pages, false},
        {"backlinks", {"list.txt"}, pages, false},
        {"deeplink", {"--help"}, pages, false},
        {"backlinks", {"list.txt", "--dry-run"}, pages, false}, // a usage error
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandNeedsBrowser(c.command, c.args, c.sources), c.needs)
            << c.command << " " << c.args.back() << " " << SourceName(c.sources.links);
}

} // namespace

} // namespace veltrane
