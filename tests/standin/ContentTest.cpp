#include "core/PageRankQuery.h"
#include "core/Text.h"
#include "core/TextCut.h"
#include "standin/Content.h"
#include "standin/Query.h"
#include "standin/Routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace veltrane {

using namespace standin;

namespace {

// The figures expected below are tolerances around the intended shares, and were met with this
// seed. Another seed gives other counts.
constexpr Seed kSeed = 1;
constexpr std::string_view kHostPort = "127.0.0.1:8180";

// Moves on by one character after a match, so overlapping matches count as well: "aa" occurs twice
// in "aaa".
std::size_t Count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// What the link index scraper reads from a count page: the "Inlinks (" text inside the tab list.
std::string ScrapedCount(std::string page) {
    // The count stays empty if the tab list or the text in it is absent, which is how a page
    // without a count is recognised below.
    std::string tabs, count;
    TakeBlock(page, tabs, "<ol id=\"results-tab\" class=\"btn-list\">", "</ol>");
    TakeBetween(tabs, count, "Inlinks (", ")");
    return count;
}

} // namespace

// The phrase runs to the end of the query, so a raw ampersand belongs to it and does not start a
// new parameter. Percent escapes are decoded but a plus stays a plus, as "c++" shows. Surrounding
// quotes go, whether encoded or not.
TEST(StandinQuery, SearchPhraseIsTheDecodedQuotedValueToTheEnd) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"hl=en&source=hp&q=%22garden%20tools%22", "garden tools"},
        {"hl=en&source=hp&q=\"garden tools\"", "garden tools"},
        {"hl=en&source=hp&q=%22Tom%20&%20Jerry%22", "Tom & Jerry"},
        {"hl=en&source=hp&q=%22c++%20b%C3%A9b%C3%A9%22", "c++ b\xC3\xA9"
                                                         "b\xC3\xA9"},
        {"hl=en&source=hp&q=%22%22", ""},
        {"hl=en&source=hp&q=unquoted", "unquoted"},
    };
    for (const auto& [query, phrase] : cases)
        EXPECT_EQ(PhraseOfSearchQuery(query), phrase) << query;
}

TEST(StandinQuery, HostValuesThatCouldBreakAPageFallBackToTheLocalAddress) {
    EXPECT_EQ(ServiceHostPort("127.0.0.1:8180", 9), "127.0.0.1:8180");
    EXPECT_EQ(ServiceHostPort("localhost:8180", 9), "localhost:8180");
    for (std::string_view bad : {"", "x\">TSV<a href=\"", "a&b:1", "a b"})
        EXPECT_EQ(ServiceHostPort(bad, 9), "127.0.0.1:9") << bad;
}

TEST(StandinSearchPage, CarriesTheScrapersMarkersInOrder) {
    for (std::string_view phrase : {"garden tools", "cheap flights to paris", "", "Tom & Jerry", "\xC3\xA9t\xC3\xA9"}) {
        const auto page = SearchPage(kSeed, phrase, kHostPort);
        const std::string html = RenderSearchPage(page, phrase);
        ASSERT_GE(page.items.size(), 10u) << phrase;
        ASSERT_LE(page.items.size(), 12u) << phrase;
        // The markers are looked up one by one and their positions compared, because a scraper
        // that reads forward needs them in this order.
        const auto stats = html.find("<div id=resultStats>" + page.statsText + "<nobr> (" + page.seconds);
        const auto block = html.find("<div id=ires><ol>");
        const auto firstItem = html.find("<li class=g>");
        const auto blockEnd = html.find("</ol></div>");
        const auto foot = html.find("<div id=foot>");
        ASSERT_NE(stats, std::string::npos) << phrase;
        // A block or item that is not found has the position npos, the largest value there is, and
        // so fails the comparison with the marker after it.
        EXPECT_LT(stats, block);
        EXPECT_LT(block, firstItem);
        EXPECT_LT(firstItem, blockEnd);
        EXPECT_LT(blockEnd, foot);
        // Opening and closing markers must each occur once for each result, so no title or text
        // may contain them by accident.
        EXPECT_EQ(Count(html, "<li class=g>"), page.items.size());
        EXPECT_EQ(Count(html, "</a></h3>"), page.items.size());
        // In the page an ampersand of the address is written as &amp;, so the expected text is
        // escaped in the same way before the search.
        for (const auto& item : page.items) {
            EXPECT_NE(html.find("<li class=g><h3 class=r><a href=\"" + ReplaceAll(item.href, "&", "&amp;") +
                                "\" class=l>" + item.rawTitleHtml + "</a></h3>"),
                      std::string::npos)
                << item.href;
            EXPECT_EQ(item.titleText.find('<'), std::string::npos);
        }
    }
}

// Goes through 200 phrases, as one page has at most twelve results and need not show every kind of
// address.
TEST(StandinSearchPage, MixesAbsoluteRelativeAndHttpsResultsOnStandinSites) {
    std::size_t http = 0, www = 0, https = 0, relative = 0, emphasised = 0, withoutAbout = 0;
    for (int i = 0; i < 200; ++i) {
        const auto page = SearchPage(kSeed, "phrase number " + std::to_string(i), kHostPort);
        withoutAbout += page.statsText.starts_with("About ") ? 0 : 1;
        EXPECT_TRUE(page.statsText.ends_with(" results")) << page.statsText;
        for (const auto& item : page.items) {
            emphasised += item.rawTitleHtml.find("<em>") != std::string::npos;
            // Relative addresses have no host to look at, so the checks further down are skipped
            // for them.
            if (item.href.starts_with("/")) {
                ++relative;
                continue;
            }
            if (item.href.starts_with("https://"))
                ++https;
            else if (item.href.starts_with("http://www."))
                ++www;
            else if (item.href.starts_with("http://"))
                ++http;
            else
                ADD_FAILURE() << item.href;
            // The scraper takes the address up to the next quote, unescaped: keep both out.
            EXPECT_EQ(item.href.find_first_of("\"&"), std::string::npos) << item.href;
            EXPECT_NE(item.href.find(".localhost:8180/"), std::string::npos) << item.href;
        }
    }
    EXPECT_GT(http, www);
    EXPECT_GT(www, 0u);
    EXPECT_GT(https, 0u);
    EXPECT_GT(relative, 0u);
    EXPECT_GT(emphasised, 0u);
    EXPECT_GT(withoutAbout, 0u);
    // The short form without "About" must occur but stay the exception, on fewer than half of the
    // 200 pages.
    EXPECT_LT(withoutAbout, 100u);
}

TEST(StandinSearchPage, DependsOnPhraseAndSeedOnly) {
    EXPECT_EQ(RenderSearchPage(SearchPage(7, "garden tools", kHostPort), "garden tools"),
              RenderSearchPage(SearchPage(7, "garden tools", kHostPort), "garden tools"));
    // Another seed already changes the first address, so the equality above is not due to fixed
    // content.
    EXPECT_NE(SearchPage(7, "garden tools", kHostPort).items[0].href,
              SearchPage(8, "garden tools", kHostPort).items[0].href);
}

// Count kinds out of 4000 count pages (pages and sites) under a domain.
std::map<std::string, int> CountKinds(const std::string& domain) {
    std::map<std::string, int> kinds;
    for (int i = 0; i < 4000; ++i) {
        // Two neighbouring numbers share a host: 6 and 7 both give site3, with page6 and page7.
        // Each of the 2000 hosts is so asked once for a page count and once for a site count.
        const std::string url = "http://site" + std::to_string(i / 2) + "." + domain + ":8180/page" + std::to_string(i);
        const char scope = i % 2 ? 's' : 'u';
        // The count is taken straight from the generator and also scraped from the finished page.
        // Both must agree, and no count must scrape as an empty text.
        const auto text = InlinkCountText(kSeed, url, scope);
        const std::string page = RenderCountPage(kSeed, url, scope);
        EXPECT_EQ(ScrapedCount(page), text.value_or("")) << url;
        // An error page lacks the whole tab list, whereas an ordinary page without a count still
        // has it.
        const bool tabs = page.find("<ol id=\"results-tab\" class=\"btn-list\">") != std::string::npos;
        if (!text) {
            ++kinds["missing"];
            // Counted in addition to "missing" and not beside it, so the error pages must be left
            // out when the kinds are added up to 4000.
            kinds["error page"] += !tabs;
            continue;
        }
        EXPECT_TRUE(tabs) << url;
        const std::string digits = ReplaceAll(*text, ",", "");
        // Blanks are tested first, since a blank is not a digit either and would otherwise count
        // as letters. Huge means above 2147483647, the largest signed 32-bit number. For ten
        // digits the comparison as text gives the same order as one by value: 2147483648 is huge,
        // 999999999 with its nine digits is not.
        if (digits.find(' ') != std::string::npos)
            ++kinds["blank"];
        else if (digits.find_first_not_of("0123456789") != std::string::npos)
            ++kinds["letters"];
        else if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))
            ++kinds["huge"];
        else
            ++kinds["count"];
    }
    return kinds;
}

// Ordinary sites show what a real link index shows: a grouped count, now and then none.
// The odd-counts sites give the averages rule every fault, in fixed proportions.
TEST(StandinCounts, OnlyTheOddCountsSitesHaveFaultyCounts) {
    std::map<std::string, int> ordinary = CountKinds("localhost");
    EXPECT_NEAR(ordinary["missing"], 200, 60); // 5 %, each a count page without the count
    EXPECT_EQ(ordinary["error page"], 0);
    EXPECT_EQ(ordinary["letters"], 0);
    EXPECT_EQ(ordinary["blank"], 0);
    EXPECT_EQ(ordinary["huge"], 0);
    // No other kind is left, so every page either lacks its count or has a plain one.
    EXPECT_EQ(ordinary["count"], 4000 - ordinary["missing"]);

    // Host names ignore case, so the mixed spelling must give the same shares.
    for (const char* domain : {"odd-counts.localhost", "ODD-Counts.localhost"}) {
        std::map<std::string, int> odd = CountKinds(domain);
        // 10 %, 25 %, 15 % and 15 % of the pages; the rest are plain counts.
        EXPECT_NEAR(odd["missing"], 400, 80) << domain;
        EXPECT_NEAR(odd["error page"], 200, 60) << domain; // half of those
        EXPECT_NEAR(odd["letters"], 1000, 120) << domain;
        EXPECT_NEAR(odd["blank"], 600, 100) << domain;
        EXPECT_NEAR(odd["huge"], 600, 100) << domain;
        // What remains after 10, 25, 15 and 15 % is 35 %, or 1400 of 4000.
        EXPECT_NEAR(odd["count"], 1400, 120) << domain;
    }

    // Only that name and the names under it.
    const struct {
        // The name must be the end of the host and start at a dot or at the beginning. This rules
        // out shop-odd-counts and notodd-counts, and the same words in the path do not count.
        // Scheme and port may be there or not.
        const char* url;
        bool odd;
    } hosts[] = {
        {"http://shop.odd-counts.localhost:8180/a", true},
        {"http://www.shop.odd-counts.localhost/", true},
        {"HTTP://Shop.Odd-Counts.Localhost:1/", true},
        {"http://odd-counts.localhost:8180/", true},
        {"shop.odd-counts.localhost:8180", true},
        {"http://shop-odd-counts.localhost:8180/", false},
        {"http://odd-counts.localhost.example.com/", false},
        {"http://garden-tools.localhost:8180/odd-counts.localhost", false},
        {"http://notodd-counts.localhost/", false},
    };
    for (const auto& host : hosts)
        EXPECT_EQ(HasOddCounts(host.url), host.odd) << host.url;
}

// A search page asked for at the odd-counts name lists the same results on its sites.
TEST(StandinCounts, SearchAtTheOddCountsNameListsItsSites) {
    // The same seed and phrase under two host names. Entries are compared pairwise, so both lists
    // must have the same length and order.
    const auto ordinary = SearchPage(kSeed, "garden tools", kHostPort);
    const auto odd = SearchPage(kSeed, "garden tools", "odd-counts.localhost:8180");
    ASSERT_EQ(odd.items.size(), ordinary.items.size());
    std::size_t sites = 0;
    for (std::size_t i = 0; i < odd.items.size(); ++i) {
        const std::string& href = ordinary.items[i].href;
        const auto at = href.find(".localhost:8180");
        // An address that does not name a site under .localhost:8180 has nothing to rewrite and
        // must be equal on both pages.
        if (at == std::string::npos) {
            EXPECT_EQ(odd.items[i].href, href);
            continue;
        }
        ++sites;
        // The extra label goes in right before .localhost: garden-tools.localhost:8180 becomes
        // garden-tools.odd-counts.localhost:8180, and the path behind it is unchanged.
        EXPECT_EQ(odd.items[i].href, href.substr(0, at) + ".odd-counts" + href.substr(at));
        // Cuts at the first "http", because a relative result carries the site's address further
        // inside. For an absolute one the cut is at 0.
        EXPECT_TRUE(HasOddCounts(odd.items[i].href.substr(odd.items[i].href.find("http"))));
        EXPECT_FALSE(HasOddCounts(href.substr(href.find("http"))));
    }
    // Makes sure that the loop did not skip nearly everything and pass without having compared a
    // site.
    EXPECT_GE(sites, 10u);
}

TEST(StandinCounts, SiteCountIsTheSameForEveryPageOfASite) {
    EXPECT_EQ(InlinkCountText(kSeed, "http://www.garden-tools.localhost:8180/a", 's'),
              InlinkCountText(kSeed, "http://garden-tools.localhost:9999/b/c", 's'));
}

TEST(StandinInlinkSearch, ExportLinkPointsBackAtTheHostWithoutAmpersand) {
    // The query of this address has an ampersand of its own, which must arrive as %26 in the
    // export link. A raw one would have to be escaped in the page and would split the parameter.
    const std::string site = "http://www.garden-tools.localhost:8180/rakes/?a=1&b=2";
    const std::string page = RenderInlinkSearchPage(kSeed, site, kHostPort);
    const std::string expected =
        "http://127.0.0.1:8180/export?p=http%3A%2F%2Fwww.garden-tools.localhost%3A8180%2Frakes%"
        "2F%3Fa%3D1%26b%3D2";
    EXPECT_EQ(ExportAddress(site, kHostPort), expected);
    EXPECT_NE(page.find("Export first 1000 results to <a href=\"" + expected + "\">TSV</a>"), std::string::npos);
    EXPECT_EQ(expected.find('&'), std::string::npos);
    // One link only, so a scraper that takes the first match gets the right one. The count pages
    // below must not have any.
    EXPECT_EQ(Count(page, "/export"), 1u);
    EXPECT_EQ(RenderCountPage(kSeed, site, 'u').find("/export"), std::string::npos);
    EXPECT_EQ(RenderCountPage(kSeed, site, 's').find("/export"), std::string::npos);
}

TEST(StandinExport, ListsSmallAndBigSitesInRunsWithSomeSkippedAddresses) {
    std::size_t big = 0, small = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string site = "site-" + std::to_string(i) + ".example.com";
        const auto lines = ExportLines(kSeed, site, kHostPort);
        // More than 1000 lines goes beyond the "first 1000 results" that the inlink page offers,
        // so a reader's own limit gets tested by such sites.
        if (lines.size() > 1000) ++big;
        if (lines.size() < 100) ++small;
        EXPECT_GE(lines.size(), 10u);
        EXPECT_LE(lines.size(), 1500u);
        const std::string text = RenderExport(lines);
        // Each line ends in CRLF, the last one included, and has three tabs, which makes four
        // columns.
        EXPECT_EQ(Count(text, "\r\n"), lines.size());
        EXPECT_EQ(Count(text, "\t"), 3 * lines.size());
    }
    EXPECT_GT(big, 5u);
    EXPECT_GT(small, 5u);
}

TEST(StandinExport, LinkingPagesKnowTheirTarget) {
    // The first big site: its list shows every variation.
    std::string name;
    std::vector<ExportLine> lines;
    // Tries names until a list has more than 1000 lines and gives up after 100 of them. On leaving
    // the loop, name and lines belong together, and the checks below depend on that.
    for (int i = 0; lines.size() <= 1000 && i < 100; ++i) {
        name = "garden-tools-" + std::to_string(i);
        lines = ExportLines(kSeed, "http://www." + name + ".localhost:8180/", kHostPort);
    }
    ASSERT_GT(lines.size(), 1000u);
    std::size_t listed = 0, skipped = 0, repeats = 0, www = 0;
    std::string previousRoot;
    for (const auto& line : lines) {
        EXPECT_EQ(line.title.find('\t'), std::string::npos);
        EXPECT_TRUE(line.url.ends_with(".html?to=" + name + ".localhost%3A8180")) << line.url;
        if (!line.url.starts_with("http://")) {
            ++skipped;
            EXPECT_TRUE(line.url.starts_with("https://") || line.url.starts_with("HTTP://")) << line.url;
            continue;
        }
        ++listed;
        www += line.url.starts_with("http://www.");
        const std::string root = line.url.substr(0, line.url.find('/', 7));
        // Counts lines with the same host as the listed line before, which shows that a host's
        // pages come in runs. Skipped lines in between do not break a run.
        repeats += root == previousRoot;
        previousRoot = root;
        // Closes the circle: the address from the export must lead to a page that names the site
        // the export was made for.
        const auto page = LinkingPageForUrl(kSeed, line.url);
        ASSERT_TRUE(page) << line.url;
        EXPECT_EQ(page->target, name + ".localhost:8180");
    }
    EXPECT_GT(listed, 1000u);
    EXPECT_GT(skipped, 10u);
    EXPECT_GT(repeats, 100u);
    EXPECT_GT(www, 100u);
    // A site name of blanks only gives an empty list.
    EXPECT_TRUE(ExportLines(kSeed, "   ", kHostPort).empty());
}

TEST(StandinLinkingPages, KindsOccurInFixedProportionsAndCarryTheirLink) {
    std::map<LinkKind, int> kinds;
    std::map<std::string, int> texts;
    int withWww = 0;
    const std::string target = "garden-tools.localhost:8180";
    for (int i = 0; i < 3000; ++i) {
        // 3000 pages spread over 300 hosts, ten on each, so the shares do not hang on a few hosts.
        const auto page = LinkingPageFor(kSeed, "links-" + std::to_string(i % 300) + ".localhost:8180",
                                         "/blog/p" + std::to_string(i) + ".html?to=garden-tools.localhost%3A8180");
        ASSERT_TRUE(page);
        ++kinds[page->kind];
        EXPECT_EQ(page->status, page->kind == LinkKind::NotFound ? 404 : 200);
        // Only a stalling page has a delay. Its status is 200 and its link is complete, so a
        // reader that waits long enough finds it.
        EXPECT_EQ(page->delayMs, page->kind == LinkKind::Stall ? kLinkingStallMs : 0);
        const std::string& html = page->html;
        switch (page->kind) {
        case LinkKind::TextLink:
        case LinkKind::Stall:
        case LinkKind::ImageLink: {
            // The link checker starts reading at the first mention of the target: it must be this link.
            const std::string link = "<a href=\"" + page->linkHref + "\">" + page->linkTextHtml + "</a>";
            EXPECT_NE(html.find(link), std::string::npos) << html;
            EXPECT_EQ(PosNoCase(target, html),
                      PosNoCase(page->linkHref, html) + 7 + (page->linkHref.starts_with("http://www.") ? 4 : 0));
            withWww += page->linkHref.starts_with("http://www.");
            if (page->kind == LinkKind::ImageLink)
                EXPECT_TRUE(page->linkTextHtml.starts_with("<img ")) << page->linkTextHtml;
            else
                ++texts[page->linkTextHtml];
            break;
        }
        case LinkKind::NoLink:
        case LinkKind::NotFound:
            // PosNoCase gives 0 when nothing is found. These pages must not name the target at
            // all, not even without its port.
            EXPECT_EQ(PosNoCase("garden-tools.localhost", html), 0u) << html;
            break;
        default:
            ADD_FAILURE() << "a page with a target is never a home or article page";
        }
    }
    // 62 %, 8 %, 17 %, 8 % and 5 %.
    EXPECT_NEAR(kinds[LinkKind::TextLink], 1860, 120);
    EXPECT_NEAR(kinds[LinkKind::ImageLink], 240, 60);
    EXPECT_NEAR(kinds[LinkKind::NoLink], 510, 80);
    EXPECT_NEAR(kinds[LinkKind::NotFound], 240, 60);
    EXPECT_NEAR(kinds[LinkKind::Stall], 150, 50);
    EXPECT_GT(withWww, 300);

    // Link texts follow a skewed distribution over about 30 texts, some with markup, entities and blanks.
    std::vector<int> counts;
    for (const auto& [text, n] : texts)
        counts.push_back(n);
    // Sorting through the reverse iterators puts the largest count first, so the middle element is
    // the median.
    std::sort(counts.rbegin(), counts.rend());
    EXPECT_GE(texts.size(), 25u);
    // The most frequent text must occur more than five times as often as the median one.
    EXPECT_GT(counts.front(), 5 * counts[counts.size() / 2]);
    // Asks whether at least one of the collected link texts meets a condition. Image links are not
    // among them.
    auto any = [&](auto predicate) {
        return std::any_of(texts.begin(), texts.end(), [&](auto& t) { return predicate(t.first); });
    };
    EXPECT_TRUE(any([](const std::string& t) { return t.find("<b>") != std::string::npos; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.find("&amp;") != std::string::npos; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.find("&#8217;") != std::string::npos; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.find("&quot;") != std::string::npos; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.find("&nbsp;") != std::string::npos; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.front() == ' ' && t.back() == ' '; }));
    EXPECT_TRUE(any([](const std::string& t) { return t.find("CLICK HERE") != std::string::npos; }));
}

TEST(StandinLinkingPages, HomeAndPlainPagesAndOtherHosts) {
    const auto home = LinkingPageFor(kSeed, "www.garden-tools.localhost:8180", "/");
    ASSERT_TRUE(home);
    EXPECT_EQ(home->kind, LinkKind::Home);
    EXPECT_NE(home->html.find("<title>Welcome to Garden Tools</title>"), std::string::npos);
    // A path without the to= parameter has no target and gives a plain article instead of one of
    // the linking kinds.
    const auto article = LinkingPageFor(kSeed, "garden-tools.localhost:8180", "/rakes/best-rakes.html");
    ASSERT_TRUE(article);
    EXPECT_EQ(article->kind, LinkKind::Article);
    EXPECT_EQ(article->status, 200);
    // Only names under .localhost have pages. The bare host, an IP address, an outside domain and
    // an empty label give no page, even with a target in the query.
    for (std::string_view host : {"127.0.0.1:8180", "localhost:8180", "example.com", ".localhost:1"})
        EXPECT_FALSE(LinkingPageFor(kSeed, host, "/x?to=a.com")) << host;
}

TEST(StandinPageRank, FiguresAreSkewedTowardsLowValues) {
    std::map<int, int> figures;
    for (int i = 0; i < 4000; ++i)
        ++figures[PageRankFigure(kSeed, "http://page" + std::to_string(i) + ".example/")];
    int low = 0;
    for (const auto& [figure, n] : figures) {
        EXPECT_GE(figure, 0);
        EXPECT_LE(figure, 10);
        // Figures of 5 or less have to make up more than 3400 of the 4000, which is over 85 %.
        if (figure <= 5) low += n;
    }
    // At least nine of the eleven possible figures must turn up, so high values are rare but not
    // absent.
    EXPECT_GE(figures.size(), 9u);
    EXPECT_GT(low, 3400);
}

TEST(StandinPageRank, OnlyTheRightChecksumIsAnswered) {
    const std::string url = "http://garden-tools.localhost:8180/rakes/";
    // Built by the program's own function, so the test also shows that both sides compute the same
    // checksum for an address.
    const std::string request = PageRankRequestUrl("h", url);
    const std::string query = request.substr(request.find('?') + 1);
    const auto answer = AnswerPageRankQuery(kSeed, query);
    EXPECT_TRUE(answer.accepted);
    EXPECT_EQ(answer.body, "Rank_1:1:" + std::to_string(PageRankFigure(kSeed, url)) + "\n");

    // Puts a 1 behind the leading 6 of the checksum and leaves the rest of the query as it was.
    // The loop below adds a changed leading digit, a query with no checksum and one with the bare
    // 6.
    const std::string forged = ReplaceAll(query, "ch=6", "ch=61");
    for (const std::string& bad : {forged, ReplaceAll(query, "ch=6", "ch=7"), std::string("q=info:") + url,
                                   std::string("client=navclient-auto&ch=6&q=info:x")}) {
        const auto refusal = AnswerPageRankQuery(kSeed, bad);
        EXPECT_FALSE(refusal.accepted) << bad;
        EXPECT_EQ(refusal.status, 403);
        // The body of a refusal is not a figure line, so the client's reduction turns it into "0".
        EXPECT_EQ(ReducePageRankAnswer(refusal.body), "0");
    }
}

} // namespace veltrane
