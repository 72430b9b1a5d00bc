/*
 * Checks how a linking page is judged from its raw text, without a network. A text search finds
 * the site root in the page, the markup from there to the closing tag is stripped and cleaned into
 * the link text, and the PageRank is asked for once a link has been found. The fake web serves one
 * fixed page and records the downloads and rank queries, so the tests can also prove that a
 * request was not made.
 */
#include "deeplink/LinkCheck.h"
#include "deeplink/LinkText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

// The input begins in the middle of a tag, so everything up to the first '>' is dropped before
// tags are removed. The trailing blank in the first case stays, because trimming is left to
// CleanLinkText.
TEST(LinkText, MarkupScanStartsInsideTheStartTag) {
    // What the anchor looks like after the site root in href="http://site.com/...".
    EXPECT_EQ(StripMarkupFromInsideTag("/page\" class=l>Cheap <b>Flights</b> "), "Cheap Flights ");
    EXPECT_EQ(StripMarkupFromInsideTag("\"><img src=\"logo.png\" alt=\"Site\">"), "");
    // A plain-text mention before the link: everything after the next '>' counts.
    EXPECT_EQ(StripMarkupFromInsideTag(" is great.</p><p>Visit <a href=\"http://site.com\">Home"), "Visit Home");
}

// The order of the steps matters: tags are stripped first and entities decoded after, so
// "&lt;B&gt;" survives as visible text and is then lower-cased to "<b>". "&#8217;" becomes the
// three UTF-8 bytes E2 80 99, and a no-break space at the end is trimmed like a blank.
TEST(LinkText, CleaningDecodesLowerCasesAndTrims) {
    EXPECT_EQ(CleanLinkText("/\">  Tom &amp; Jerry&#8217;S &nbsp;"), "tom & jerry\xE2\x80\x99s");
    EXPECT_EQ(CleanLinkText("\">&lt;B&gt;Bold&lt;/B&gt;"), "<b>bold</b>");
    EXPECT_EQ(CleanLinkText("\">\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89"); // only A-Z fold
}

// The functions it hands out hold a pointer to it, so it must outlive them. They read page and
// rank when called, which lets a test set both after construction.
struct FakeWeb {
    std::string page;
    std::string rank = "4";
    std::vector<std::string> downloads;
    std::vector<std::string> rankQueries;
    PageFetcher Download() {
        return [this](const std::string& url) {
            downloads.push_back(url);
            return page;
        };
    }
    PageRankFetcher Rank() {
        return [this](const std::string& url) {
            rankQueries.push_back(url);
            return AuthorityFigureOf(rank);
        };
    }
};

// The link to other.com is passed over and the text ends at the first closing tag, so "Second" is
// not reached. The rank is asked for the linking page, not for the site.
TEST(CheckLinkingPage, FirstLinkToTheSiteGivesOkWithTextAndRank) {
    FakeWeb web;
    web.page = "<A href=\"http://other.com/\">Other</A> <A href=\"http://site.com/deep\">Deep <B>Page</B></A>"
               "<A href=\"http://site.com/\">Second</A>";
    const auto r = CheckLinkingPage("http://linker.com/p", "site.com", false, web.Download(), web.Rank());
    EXPECT_EQ(LinkStatusText(r.status), "OK");
    EXPECT_EQ(r.linkText, "deep page");
    EXPECT_EQ(LinkCheckCells(r, false)[3], "4");
    EXPECT_EQ(web.downloads, std::vector<std::string>{"http://linker.com/p"});
    EXPECT_EQ(web.rankQueries, std::vector<std::string>{"http://linker.com/p"});
}

TEST(CheckLinkingPage, SiteRootAndEndTagMatchInAnyCase) {
    FakeWeb web;
    web.page = "<a href=\"http://WWW.Site.COM/\">Hello</A>";
    EXPECT_EQ(CheckLinkingPage("http://l/", "www.site.com", false, web.Download(), web.Rank()).linkText, "hello");
}

// The status depends on finding the link and its closing tag, not on there being any text. An
// image's alt is not used here, unlike in the Anchor Text detail.
TEST(CheckLinkingPage, ImageOnlyLinkIsOkWithEmptyText) {
    FakeWeb web;
    web.page = "<A href=\"http://site.com/\"><IMG src=\"b.png\" alt=\"Site\"></A>";
    const auto r = CheckLinkingPage("http://l/", "site.com", false, web.Download(), web.Rank());
    EXPECT_EQ(LinkStatusText(r.status), "OK");
    EXPECT_EQ(r.linkText, "");
    EXPECT_EQ(LinkCheckCells(r, false)[3], "4");
}

TEST(CheckLinkingPage, FailuresGiveTheirStatusWithoutText) {
    struct Case {
        const char* page;
        const char* siteRoot;
        const char* status;
    } cases[] = {
        {"", "site.com", "Download Error"},
        {"<A href=\"http://other.com/\">x</A>", "site.com", "Link Not Found"},
        {"<A href=\"http://site.com/\">never closed", "site.com", "Link Not Found"},
        {"http://site.com</a>", "site.com", "Link Not Found"},                    // nothing between
        {"<A href=\"http://site.com/\">x</A>", "www.site.com", "Link Not Found"}, // www. typed
    };
    for (const auto& c : cases) {
        FakeWeb web;
        web.page = c.page;
        const auto r = CheckLinkingPage("http://l/", c.siteRoot, false, web.Download(), web.Rank());
        EXPECT_EQ(LinkStatusText(r.status), c.status) << c.page;
        EXPECT_EQ(r.linkText, "") << c.page;
        EXPECT_EQ(LinkCheckCells(r, false)[3], "-") << c.page;
        // A failed page must not cost a rank query.
        EXPECT_TRUE(web.rankQueries.empty()) << c.page;
    }
}

// The page does hold a link, so the empty request lists show that the duplicate flag is looked at
// before anything is fetched.
TEST(CheckLinkingPage, DuplicateDownloadsNothing) {
    FakeWeb web;
    web.page = "<A href=\"http://site.com/\">x</A>";
    const auto r = CheckLinkingPage("http://l/", "site.com", true, web.Download(), web.Rank());
    EXPECT_EQ(LinkStatusText(r.status), "Duplicate");
    EXPECT_EQ(r.linkText, "");
    EXPECT_EQ(LinkCheckCells(r, false)[3], "-");
    EXPECT_TRUE(web.downloads.empty());
    EXPECT_TRUE(web.rankQueries.empty());
}

// The whole answer has to be a number that fits: "4a" is not read as 4, and "99999999999" is
// refused for its size. "-999" is shown as a dash although "-1" is shown as it is. A bad rank
// leaves the status at OK.
TEST(CheckLinkingPage, PageRankThatIsNoNumberShowsDashAndStaysOk) {
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"}, {"10", "10"}, {"-999", "-"},        {"abc", "-"},
        {"", "-"},  {"4a", "-"},  {"99999999999", "-"}, {"-1", "-1"},
    };
    for (const auto& [answer, shown] : cases) {
        FakeWeb web;
        web.page = "<A href=\"http://site.com/\">x</A>";
        web.rank = answer;
        const auto r = CheckLinkingPage("http://l/", "site.com", false, web.Download(), web.Rank());
        EXPECT_EQ(LinkStatusText(r.status), "OK") << answer;
        EXPECT_EQ(LinkCheckCells(r, false)[3], shown) << answer;
    }
}

} // namespace

} // namespace veltrane
