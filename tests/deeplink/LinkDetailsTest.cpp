/*
 * Checks the detail columns read from a parsed page: HTTP status, final URL, rel, robots, link
 * type and anchor text. The small parts come first (URL resolving, hosts, rel and robots words),
 * then whole pages run through ReadLinkDetails, then the markup budget that cuts a page before
 * parsing it gets too costly. The last test runs CheckPage, where the plain text search for the
 * status and the parsed details work on the same download and may settle on different places in
 * the page.
 */
#include "deeplink/LinkDetails.h"
#include "CostlyMarkup.h"
#include "DetailCells.h"
#include "deeplink/LinkCheck.h"
#include "deeplink/MarkupCost.h"
#include "deeplink/PageCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace veltrane {

namespace {

// Surplus ".." steps stop at the root, so "../../../g" from /b/c/ gives /g. Blanks and line ends
// around a reference are dropped and backslashes read as slashes, which turns "\\site.test\x" into
// a link to another host. "http:r" with the base's own scheme counts as relative. The scheme is
// lower-cased while the host keeps its spelling, and a base without a scheme gives an empty
// result.
TEST(ResolveUrl, ResolvesAsBrowsersDo) {
    const struct {
        const char* base;
        const char* reference;
        const char* resolved;
    } cases[] = {
        {"http://a.test/b/c/d;p?q", "g", "http://a.test/b/c/g"},
        {"http://a.test/b/c/d;p?q", "./g/", "http://a.test/b/c/g/"},
        {"http://a.test/b/c/d;p?q", "/g", "http://a.test/g"},
        {"http://a.test/b/c/d;p?q", "//g.test", "http://g.test/"},
        {"http://a.test/b/c/d;p?q", "?y", "http://a.test/b/c/d;p?y"},
        {"http://a.test/b/c/d;p?q", "#s", "http://a.test/b/c/d;p?q#s"},
        {"http://a.test/b/c/d;p?q", "", "http://a.test/b/c/d;p?q"},
        {"http://a.test/b/c/d;p?q", "../../../g", "http://a.test/g"},
        {"http://a.test/b/c/d;p?q", "g/./h/../i", "http://a.test/b/c/g/i"},
        {"https://a.test", "x", "https://a.test/x"},
        {"http://a.test/p/", "  \\\\site.test\\x\n ", "http://site.test/x"},
        {"http://a.test/p/q", "http:r", "http://a.test/p/r"},
        {"http://a.test/", "HTTPS://Site.Test", "https://Site.Test/"},
        {"http://a.test/", "mailto:me@site.test", "mailto:me@site.test"},
        {"relative/base", "x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveUrl(c.base, c.reference), c.resolved) << c.base << " + " << c.reference;
}

TEST(LinkDetailsParts, HostsRelAndRobots) {
    EXPECT_EQ(HostOf("http://user@WWW.Site.Test:8180/x?y"), "www.site.test");
    EXPECT_EQ(HostOf("site.test"), "site.test");
    EXPECT_EQ(HostOf("https://site.test./"), "site.test");
    EXPECT_TRUE(SameSiteHost("www.site.test", "SITE.test"));
    EXPECT_FALSE(SameSiteHost("site.test", "notsite.test"));
    EXPECT_FALSE(SameSiteHost("", ""));

    // The column has a fixed order (nofollow, ugc, sponsored) whatever the order in the page.
    // Blanks, tabs and commas all separate words, and a word must match in full: "nofollowed" is
    // not nofollow.
    EXPECT_EQ(RelColumn("NoFollow UGC"), "nofollow ugc");
    EXPECT_EQ(RelColumn("sponsored,nofollow"), "nofollow sponsored");
    EXPECT_EQ(RelColumn(" noopener\tsponsored , ugc nofollow"), "nofollow ugc sponsored");
    EXPECT_EQ(RelColumn("noopener nofollowed"), "");

    const struct {
        const char* text;
        const char* column;
    } robots[] = {{"noindex", "noindex"},          {"NOFOLLOW", "nofollow"},
                  {"none", "noindex,nofollow"},     {"googlebot: noindex, nofollow", "noindex,nofollow"},
                  {"index, follow", ""},            {"unavailable_after: 25 Jun 2030", ""}};
    for (const auto& r : robots) {
        // A new object for each case, so that directives read from one text do not show up in the
        // column of the next.
        RobotsDirectives d;
        d.Read(r.text);
        EXPECT_EQ(d.Column(), r.column) << r.text;
    }
}

// The detail columns the page reader gives, as the table shows them.
template <typename... Args>
DetailCells ShownDetails(Args&&... args) {
    return Shown(ReadLinkDetails(std::forward<Args>(args)...));
}

PageDownload Answer(std::string body, std::string finalUrl = "http://linker.test/page") {
    PageDownload page;
    page.body = std::move(body);
    page.status = 200;
    page.finalUrl = std::move(finalUrl);
    return page;
}

// A link counts when its resolved address has the site's host, so text that merely names the site
// is not enough. Robots directives are read even if no link is found. When there is none, rel,
// link type and anchor text stay empty while status and final URL are still shown.
TEST(ReadLinkDetails, FindsTheFirstLinkToTheSiteAndReadsItsFacts) {
    const struct {
        const char* name;
        PageDownload page;
        const char* siteRoot;
        DetailCells expected; // status, final URL, rel, robots, link type, anchor text
    } cases[] = {
        {"TextLinkWithRel",
         Answer("<p><a href='http://other.test/'>x</a><a rel='NoFollow UGC' href='http://site.test/'>Site</a>"),
         "site.test", {"200", "http://linker.test/page", "nofollow ugc", "", "text", "Site"}},
        {"ImageWithAlt",
         Answer("<a href=\"https://www.site.test/\"><img src=i.png alt=\"Site\"></a>"), "http://site.test",
         {"200", "http://linker.test/page", "", "", "image", "Site"}},
        {"ImageWithoutAltAndBlankText", Answer("<a href=http://site.test/>\n&nbsp;<img src=i.png> </a>"), "site.test",
         {"200", "http://linker.test/page", "", "", "image", ""}},
        {"CaseAndWwwOfTheHostDoNotMatter", Answer("<a href=http://WWW.SITE.TEST/A rel=sponsored,nofollow>A</a>"),
         "http://site.test", {"200", "http://linker.test/page", "nofollow sponsored", "", "text", "A"}},
        {"RelativeLinkOnTheSiteItself", Answer("<a href=/x>Here</a>", "https://site.test/from"), "site.test",
         {"200", "https://site.test/from", "", "", "text", "Here"}},
        {"BaseHrefMovesRelativeLinks",
         Answer("<head><base href='http://site.test/dir/'></head><a href=other.html rel=ugc>Rel</a>"), "site.test",
         {"200", "http://linker.test/page", "ugc", "", "text", "Rel"}},
        {"RelativeLinkWithoutBaseIsTheLinkersOwn", Answer("<a href=/site.test/>Not it</a>"), "site.test",
         {"200", "http://linker.test/page", "", "", "", ""}},
        {"MetaRobotsNoindex", Answer("<meta name=ROBOTS content=noindex><a href=http://site.test>s</a>"),
         "site.test", {"200", "http://linker.test/page", "", "noindex", "text", "s"}},
        {"MetaGooglebotNone", Answer("<meta name=googlebot content=none>"), "site.test",
         {"200", "http://linker.test/page", "", "noindex,nofollow", "", ""}},
        {"OtherMetaIsIgnored", Answer("<meta name=bingbot content=noindex>"), "site.test",
         {"200", "http://linker.test/page", "", "", "", ""}},
        // The specified status search finds the mention; the details find no link.
        {"SiteOnlyMentionedInText", Answer("<p>see site.test</p><a href=http://x.test/>elsewhere</a>"), "site.test",
         {"200", "http://linker.test/page", "", "", "", ""}},
        // The anchor is the link's own text: entities decoded, white space collapsed, an
        // image's alt in its place, scripts left out.
        {"AnchorTextAsAReaderSeesIt",
         Answer("<p>read <a href='http://site.test/p'>\n  our&nbsp;<b>pro</b>ducts &amp;\t<img alt='Banner' src=b.png>"
                "<script>x()</script>  sales </a> now</p>"),
         "site.test", {"200", "http://linker.test/page", "", "", "text", "our products & Banner sales"}},
        {"AnchorOfTheLinkFoundUnderBaseHref",
         Answer("<head><base href='http://site.test/'></head><h1>link details sample</h1>"
                "<p>read <a href=products.html>our products</a></p>"),
         "site.test", {"200", "http://linker.test/page", "", "", "text", "our products"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DetailCells d = ShownDetails(c.page, "http://linker.test/page", c.siteRoot);
        EXPECT_EQ(d.httpStatus, c.expected.httpStatus);
        EXPECT_EQ(d.finalUrl, c.expected.finalUrl);
        EXPECT_EQ(d.rel, c.expected.rel);
        EXPECT_EQ(d.robots, c.expected.robots);
        EXPECT_EQ(d.linkType, c.expected.linkType);
        EXPECT_EQ(d.anchorText, c.expected.anchorText);
    }
}

// Directives from the meta element and from several headers add up. The one for otherbot is passed
// over, googlebot's noindex joins the meta nofollow, and the column puts noindex first.
TEST(ReadLinkDetails, HeadersAddToTheMetaRobots) {
    PageDownload page = Answer("<meta name=robots content=nofollow>");
    page.headers = {{"x-robots-tag", "otherbot: nofollow"}, {"x-robots-tag", "googlebot: noindex"}};
    EXPECT_EQ(ShownDetails(page, "", "site.test").robots, "noindex,nofollow");
    // No response at all: every detail stays empty.
    const DetailCells none = ShownDetails(PageDownload{}, "http://linker.test/", "site.test");
    // The joined string is empty only if each of the five parts is.
    EXPECT_EQ(none.httpStatus + none.finalUrl + none.rel + none.robots + none.linkType, "");
}

// In the first page the repeated "hr" glued to "ef" would read as "href" and invent a link. In the
// second, the repeated "x" glued to "HREF" would hide a real one.
TEST(ReadLinkDetails, RepeatedAttributeNamesDoNotJoinTheNextName) {
    // The parser glues a repeated name to the one after it; the link is read by the names
    // as written: no href in the first page, a real one in the second.
    const DetailCells glued = ShownDetails(Answer("<a rel=ugc hr hr ef='http://site.test/'>x</a>"), "", "site.test");
    EXPECT_EQ(glued.rel + glued.linkType, "");
    const DetailCells real = ShownDetails(Answer("<a rel=ugc x x\nHREF='http://site.test/'>x</a>"), "http://l.test/", "site.test");
    EXPECT_EQ(real.rel, "ugc");
    EXPECT_EQ(real.linkType, "text");
}

// The 200000 open spans take 1.2 MB before the link appears. Code that called itself once per
// level would go 200000 calls deep.
TEST(ReadLinkDetails, DeeplyNestedPageDoesNotOverflowTheStack) {
    std::string body;
    for (int i = 0; i < 200000; ++i)
        body += "<span>";
    body += "<a href=http://site.test/>deep</a>";
    // Read up to the markup budget only: the link past it is not claimed.
    EXPECT_EQ(ShownDetails(Answer(body), "", "site.test").linkType, "");
}

// Runs each costly page with the link before and after the expensive part, asking for about 1 MiB
// of markup. Pages named in the set must be cut and the others read to the end, so the check fails
// both when the budget is too loose and when it is too strict.
TEST(ReadLinkDetails, CostlyMarkupIsCutAndTheCutIsNotGuessedAcross) {
    const std::set<std::string> cut = {"nested divs",   "many attributes",        "misnested formatting",
                                       "nested fonts",  "foster-parented tables", "unclosed formatting",
                                       "repeated nobr", "reopened formatting"};
    for (LinkPlace place : {LinkPlace::Before, LinkPlace::After}) {
        for (const CostlyPage& page : CostlyPages("http://site.test", std::size_t(1) << 20, place)) {
            SCOPED_TRACE(page.name + (place == LinkPlace::Before ? " before" : " after"));
            const bool isCut = cut.count(page.name) > 0;
            EXPECT_EQ(AffordableMarkupLength(page.body) < page.body.size(), isCut);
            const DetailCells d = ShownDetails(Answer(page.body), "", "site.test");
            // A link ahead of the costly part is found even on a cut page; one behind it is found
            // only if the page was not cut.
            const bool found = place == LinkPlace::Before || !isCut;
            EXPECT_EQ(d.linkType, found ? "text" : "");
            EXPECT_EQ(d.rel, found && page.name != "repeated &#" ? "nofollow" : "");
            // The status columns' text search reads the whole page, and its link text decodes
            // in one pass: "&#" without a ";" stays as it stands.
            const CheckedLink status = CheckLinkingPage(
                "http://linker.test/", "http://site.test", false, [&](const std::string&) { return page.body; },
                [](const std::string&) { return AuthorityFigureOf("2"); });
            EXPECT_EQ(status.status, LinkStatus::OK);
            if (page.name == "repeated &#") {
                // The expected length is the number of bytes from the first "&#" to the closing
                // tag, so nothing was decoded, dropped or added on the way.
                EXPECT_EQ(status.linkText.size(), page.body.find("</a>") - page.body.find("&#"));
                EXPECT_EQ(status.linkText.substr(0, 6), "&#&#&#");
            }
        }
    }
}

// Distinct ids make the elements differ, so the parser lists them all for reopening. With the same
// id they are identical and it keeps three, which is what separates a costly page from a cheap one
// of nearly the same size.
std::string Bolds(int count, bool distinct) {
    std::string bolds;
    for (int i = 0; i < count; ++i)
        bolds += distinct ? "<b id=" + std::to_string(i) + ">" : std::string("<b id=x>");
    return bolds;
}

// "<p>", `count` bold elements, "</p>", then `paragraphs` paragraphs, in each of which the
// parser reopens the bold elements it still lists.
std::string BoldThenParagraphs(int count, bool distinct, int paragraphs) {
    std::string page = "<p>" + Bolds(count, distinct) + "</p>";
    for (int i = 0; i < paragraphs; ++i)
        page += "<p>x</p>";
    return page;
}

// Adds whole units until the size is reached, so the result can run over by less than one unit.
// The unit must not be empty, or the loop would not end.
std::string Repeated(const std::string& unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += unit;
    return out;
}

// The cost follows from reopened elements and not from page size. 300 distinct bolds over 3000
// paragraphs make 900000 reopened elements and are cut; 300 identical ones make 3 x 3000 = 9000
// and are not. Likewise 4 MiB of text in one open font passes, while 1 MiB behind 3000 open bolds
// does not.
TEST(MarkupBudget, CountsTheFormattingTheParserReopensAndNoMore) {
    const struct {
        const char* page;
        std::string body;
        bool cut;
    } cases[] = {
        // Every paragraph reopens all the distinct ones: 1029 x 1029 elements from 18 KiB.
        {"18 KiB of distinct ids", ReopenedFormatting(18 << 10), true},
        {"2 KiB of distinct ids", ReopenedFormatting(2 << 10), false},
        {"300 distinct ids, 3000 paragraphs", BoldThenParagraphs(300, true, 3000), true},
        // The list keeps three identical ones, so each paragraph reopens three.
        {"300 identical, 3000 paragraphs", BoldThenParagraphs(300, false, 3000), false},
        // Ordinary pages that make the parser reopen a few elements many times.
        {"a font in every paragraph, never closed",
         Repeated("<p><font face=\"Verdana, Arial\" size=\"2\">Some text of the paragraph.\n", 200 << 10), false},
        {"bold left open across list items", "<ul><li><b>" + Repeated("<li>item text\n", 1 << 20) + "</ul>", false},
        {"bold left open across table cells",
         "<table>" + Repeated("<tr><td><b>cell<td><i id=k>x</td></tr>\n", 100 << 10) + "</table>", false},
        {"misnested bold and italic", Repeated("<p><b>bold <i>both</b> italic</i> plain</p>\n", 200 << 10), false},
        // Each character looks the latest listed element up on the stack of open elements.
        {"text after 3000 open bold elements", Bolds(3000, true) + std::string(1 << 20, 'y'), true},
        {"text in one open font", "<font face=arial>" + std::string(4 << 20, 'y'), false},
    };
    // The affordable length equals the body's size when nothing has to be cut, so a smaller value
    // means a cut.
    for (const auto& c : cases)
        EXPECT_EQ(AffordableMarkupLength(c.body) < c.body.size(), c.cut) << c.page;

    // The cut falls among the paragraphs, where the reopening happens; the whole page counts
    // every one of its n x n reopened elements, each at least 128 units (256 bytes).
    const std::string costly = ReopenedFormatting(18 << 10);
    const std::size_t parsed = AffordableMarkupLength(costly);
    EXPECT_GT(parsed, costly.find("</p>"));
    // Measures the kept part again by itself: what is handed to the parser must fit the budget,
    // not just be shorter than the page.
    EXPECT_LE(MarkupWork(costly.substr(0, parsed)), kMarkupWorkBudget);
    // Takes n from the page by counting its x letters, so the bound follows if the size changes.
    // With the 1029 named above it comes to 1029 x 1029 x 128, about 135.5 million units.
    const auto n = static_cast<std::size_t>(std::count(costly.begin(), costly.end(), 'x'));
    EXPECT_GE(MarkupWork(costly), n * n * 128);
}

// A base address without a host is ignored, so "/x" resolves against linker.test and is not a link
// to the site. A crawler name before the colon limits a header to that crawler, and googlebot is
// the one that counts, in any case; "googlebot-news" is a different name. The colon in
// "unavailable_after:" does not mark a crawler, so a noindex ahead of it still applies.
TEST(ReadLinkDetails, BaseWithoutAHostAndRobotsForOtherCrawlersAreIgnored) {
    const DetailCells base = ShownDetails(Answer("<base href='http://'><a href=/x rel=ugc>Rel</a>"),
                                             "http://linker.test/page", "site.test");
    EXPECT_EQ(base.rel + base.linkType, "");
    const struct {
        const char* header;
        const char* robots;
    } headers[] = {
        {"noindex", "noindex"},
        {"googlebot: noindex, nofollow", "noindex,nofollow"},
        {"GoogleBot: none", "noindex,nofollow"},
        {"bingbot: noindex", ""},
        {"googlebot-news: noindex", ""},
        {"unavailable_after: 25 Jun 2010 15:00:00 PST", ""},
        {"noindex, unavailable_after: 25 Jun 2010", "noindex"},
    };
    for (const auto& h : headers) {
        PageDownload page = Answer("<p>x</p>");
        page.headers = {{"x-robots-tag", h.header}};
        EXPECT_EQ(ShownDetails(page, "", "site.test").robots, h.robots) << h.header;
    }
}

// Both readings of the page share one download. The counter proves it: of the first three jobs two
// fetch once each, and the duplicate not at all.
TEST(CheckPage, StatusColumnsKeepTheirRulesBesideTheDetails) {
    int downloads = 0;
    const auto download = [&](const std::string& url) {
        ++downloads;
        PageDownload page =
            Answer("<p>site.test is <b>good</b></p><a rel=nofollow href='http://site.test/'>Link</a>");
        // Differs from the address asked for, so the Final URL cell can be seen to come from the
        // response and not from the job.
        page.finalUrl = url + "?moved";
        page.status = 200;
        return page;
    };
    const auto rank = [](const std::string&) { return AuthorityFigureOf("5"); };

    // The last two values are the duplicate flag and whether the details are wanted; the cases
    // below change them one at a time.
    PageCheckJob job{"http://linker.test/", "site.test", false, true};
    // Status, Link Text, PageRank and the six details, as the table shows them.
    const auto cells = [&](const PageCheckJob& j, const PageDownloader& d) {
        // Asks for the cells with the detail columns and drops the first one, so the lists below
        // begin with the status. The detail cells are there even when empty, which keeps every row
        // at nine values.
        const auto all = LinkCheckCells(CheckPage(j, d, rank), true);
        return std::vector<std::string>(all.begin() + 1, all.end());
    };
    // The text search starts at the plain-text mention (and keeps what follows its next
    // '>'); the details see the real link, and Anchor Text its own text.
    EXPECT_EQ(cells(job, download), (std::vector<std::string>{"OK", "goodlink", "5", "200", "http://linker.test/?moved",
                                                              "nofollow", "", "text", "Link"}));
    job.details = false;
    EXPECT_EQ(cells(job, download), (std::vector<std::string>{"OK", "goodlink", "5", "", "", "", "", "", ""}));

    job = {"http://linker.test/", "site.test", true, true};
    EXPECT_EQ(cells(job, download), (std::vector<std::string>{"Duplicate", "", "-", "", "", "", "", "", ""}));
    EXPECT_EQ(downloads, 2);

    // An error page without the link: "Link Not Found", yet its status shows.
    const auto missing = [](const std::string&) {
        // The address asked for is ignored here, so the final URL shown is the default one from
        // Answer.
        PageDownload page = Answer("<h1>Gone</h1>");
        page.status = 404;
        return page;
    };
    // The rank cell is a dash because no link was found, while the details still report the 404.
    // That lets a reader tell a missing page from a page that lost its link.
    EXPECT_EQ(cells({"http://linker.test/", "site.test", false, true}, missing),
              (std::vector<std::string>{"Link Not Found", "", "-", "404", "http://linker.test/page", "", "", "", ""}));
}

} // namespace

} // namespace veltrane
