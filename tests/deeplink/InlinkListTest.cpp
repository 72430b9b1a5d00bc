/*
 * Checks the steps from a site name to a list of linking pages: building the search request,
 * waiting for the search page, cutting the export address out of it and filling the table from the
 * export text. The text steps are compared as plain strings. The waiting step runs a
 * PageRequestServer against a fake browser and a clock that the test moves by hand, so no real
 * time passes.
 */
#include "deeplink/InlinkList.h"

#include "FakePageBrowser.h"

#include "core/StringTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veltrane {

namespace {

// Row 0 holds the titles and is left out.
std::vector<std::string> Column0(const StringTable& t) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.push_back(t.Cell(0, r));
    return out;
}

struct ExportCase {
    const char* name;
    std::string text;
    // A list with no usable line is expected as one empty string, because the table keeps one
    // blank row below its titles.
    std::vector<std::string> rows; // column 0 of rows 1..
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.name;
}

class FillInlinkListTest : public testing::TestWithParam<ExportCase> {};

TEST_P(FillInlinkListTest, ListsOneAddressPerUsableLine) {
    // Four columns and two rows: the titles and one blank row.
    StringTable inlinks(4, 2);
    FillInlinkList(inlinks, GetParam().text);
    EXPECT_EQ(Column0(inlinks), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FillInlinkListTest,
    testing::Values(
        ExportCase{"Tsv",
                   "Title\tURL\tSize\nA page\thttp://a.example/x\t123\nB\thttp://b.example/\t9\n",
                   {"http://a.example/x", "http://b.example/"}},
        ExportCase{"LastHttpOnLineIsTaken",
                   "see http://first.example/\tand http://second.example/p\t1\n",
                   {"http://second.example/p"}},
        ExportCase{"AddressWithoutTabAfterItIsSkipped",
                   "t\thttp://a.example/\t1\nt\thttp://no-tab.example/\n",
                   {"http://a.example/"}},
        ExportCase{"LastAddressWithoutTabMakesTheLineUnusable", "t\thttp://a.example/\tx http://b.example/\n", {""}},
        ExportCase{"HttpsAndUpperCasePrefixesAreSkipped",
                   "t\thttps://s.example/\t1\nt\tHTTP://u.example/\t1\nt\tHttp://m.example/\t1\n",
                   {""}},
        ExportCase{"CrLineEndings",
                   "t\thttp://a.example/\t1\rt\thttp://b.example/\t2\r",
                   {"http://a.example/", "http://b.example/"}},
        ExportCase{"CrLfLineEndings",
                   "t\thttp://a.example/\t1\r\nt\thttp://b.example/\t2",
                   {"http://a.example/", "http://b.example/"}},
        ExportCase{"MixedEndingsAndEmptyLines",
                   "t\thttp://a.example/\t1\n\r\n\rt\thttp://b.example/\t2\r\n",
                   {"http://a.example/", "http://b.example/"}},
        ExportCase{"TabRightAfterPrefixGivesNothing", "t\thttp://\tx\n", {""}}, ExportCase{"EmptyText", "", {""}}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

// Starts with more rows than the new list needs. The old addresses and the old status must go,
// while the title row stays.
TEST(FillInlinkList, ReplacesWhatTheTableHeld) {
    StringTable inlinks(4, 5);
    inlinks.SetCell(0, 0, "URL");
    inlinks.SetCell(0, 1, "http://old.example/");
    inlinks.SetCell(1, 1, "OK");
    inlinks.SetCell(0, 4, "http://old4.example/");
    FillInlinkList(inlinks, "t\thttp://new.example/\t1\n");
    EXPECT_EQ(inlinks.Cell(0, 0), "URL");
    EXPECT_EQ(Column0(inlinks), std::vector<std::string>{"http://new.example/"});
    EXPECT_EQ(inlinks.Cell(1, 1), "");
}

TEST(InlinkSearch, RequestEncodesTheBoxTextAsTyped) {
    EXPECT_EQ(InlinkSearchRequest("127.0.0.1:8180", " www.site.com/a b"),
              "http://127.0.0.1:8180/search?p=%20www.site.com%2Fa%20b&fr=sfp&bwm=i");
    EXPECT_EQ(ReadyMarker("127.0.0.1:8180"), "127.0.0.1:8180/export");
}

// The address counts only when the lead-in text stands before the link and the link reads TSV, in
// any case. The last two inputs each lack one of these and give an empty string.
TEST(InlinkSearch, ExportAddressIsCutInAnyCaseAndLeftUndecoded) {
    EXPECT_EQ(ExportAddressOf("<P>Export first 1000 results to <A href=\"http://h:1/export?p=a&amp;b=1\">TSV</A>"),
              "http://h:1/export?p=a&amp;b=1");
    EXPECT_EQ(ExportAddressOf("export FIRST 1000 results to <a HREF=\"http://h/e\">tsv</a>"), "http://h/e");
    EXPECT_EQ(ExportAddressOf("<A href=\"http://h/export\">TSV</A>"), "");
    EXPECT_EQ(ExportAddressOf("Export first 1000 results to <a href=\"http://h/export\">CSV</a>"), "");
}

// The search page through the shared page-request server with the deep link timings.
struct SearchPageCase {
    const char* name;
    std::optional<std::string> page; // what the browser holds on the tick after the navigation
    std::int64_t elapsedMs;          // since the navigation
    PageRequestTick tick;
};

void PrintTo(const SearchPageCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchPageTimingsTest : public testing::TestWithParam<SearchPageCase> {};

TEST_P(SearchPageTimingsTest, NavigatesWithoutWaitingAndWaitsOutTheLimitForTheMarker) {
    // The server reads this variable through the lambda each time it needs the time, so adding to
    // it below is all it takes to let time pass.
    std::int64_t now = 1'000'000;
    PageRequestServer server(kDeepLinkPageTimings, [&now] { return now; });
    FakePageBrowser browser;
    PageRequest request{InlinkSearchRequest("h:1", "site.test"), "", ReadyMarker("h:1")};
    ASSERT_EQ(server.Tick(request, browser), PageRequestTick::Navigated);
    ASSERT_EQ(browser.navigations.size(), 1u);
    EXPECT_EQ(browser.navigations[0].url, "http://h:1/search?p=site.test&fr=sfp&bwm=i");
    EXPECT_EQ(browser.navigations[0].waitMs, 0u);
    EXPECT_EQ(browser.shown, 1);

    // Set only after the first tick, which navigates; the second tick is the one that looks at the
    // page.
    browser.document = GetParam().page;
    now += GetParam().elapsedMs;
    EXPECT_EQ(server.Tick(request, browser), GetParam().tick);
    // Only a drop ends the request. After a capture it is still active and holds the page.
    EXPECT_EQ(request.Active(), GetParam().tick != PageRequestTick::Dropped);
    EXPECT_EQ(request.capturedHTML, GetParam().tick == PageRequestTick::Captured ? *GetParam().page : "");
    // The second tick must not load the page again, whatever its outcome.
    EXPECT_EQ(browser.navigations.size(), 1u);
}

const std::string kSearchPage = "<P>Export first 1000 results to <A href=\"http://h:1/export?p=x\">TSV</A></P>";

// The limit is 12000 ms after the navigation: at 11999 the request still waits, at 12000 it is
// dropped. A page with the marker is captured even at 12000, so the marker has to be looked for
// before the limit is applied.
INSTANTIATE_TEST_SUITE_P(
    DeepLink, SearchPageTimingsTest,
    testing::Values(
        SearchPageCase{"NoDocumentBeforeTheLimit", std::nullopt, 11999, PageRequestTick::Idle},
        SearchPageCase{"NoDocumentAtTheLimit", std::nullopt, 12000, PageRequestTick::Dropped},
        SearchPageCase{"PageWithoutMarkerRightAway", "<P>Loading</P>", 0, PageRequestTick::Idle},
        SearchPageCase{"PageWithoutMarkerBeforeTheLimit", "<P>Loading</P>", 11999, PageRequestTick::Idle},
        SearchPageCase{"PageWithoutMarkerAtTheLimit", "<P>Loading</P>", 12000, PageRequestTick::Dropped},
        SearchPageCase{"MarkerIsCaseSensitive", "<A href=\"http://H:1/EXPORT\">", 11999, PageRequestTick::Idle},
        SearchPageCase{"PageWithMarker", kSearchPage, 0, PageRequestTick::Captured},
        SearchPageCase{"PageWithMarkerAtTheLimitIsStillTaken", kSearchPage, 12000, PageRequestTick::Captured}),
    [](const testing::TestParamInfo<SearchPageCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace veltrane
