// What changed between two runs: every kind of change, in the order the table lists them.

#include "core/RunChanges.h"

#include <gtest/gtest.h>

#include <ostream>

namespace veltrane {

// Failures show the rows as the changes table writes them.
void PrintTo(const LinkChange& change, std::ostream* out) {
    *out << LinkChangeJson(change);
}
// GoogleTest finds PrintTo through the argument's namespace, so it has to stand in veltrane beside
// the type. In the unnamed namespace below it would not be found, and failures would lose this
// readable form.
void PrintTo(const KeywordChange& change, std::ostream* out) {
    *out << KeywordChangeJson(change);
}

namespace {

// A checked row with the same defaults for each call, so two runs built from it differ just where
// a case makes them differ. Failed rows are usually given an empty text and no PageRank, as a page
// without the link has neither.
CheckedLink Row(std::string url, LinkStatus status = LinkStatus::OK, std::string text = "t",
                std::optional<int> rank = 1) {
    CheckedLink row;
    row.url = std::move(url);
    row.checked = true;
    row.status = status;
    row.linkText = std::move(text);
    row.pageRank = rank;
    if (status == LinkStatus::OK) row.details.linkType = LinkType::Text;
    // Failed rows get 200 too, so an http change appears only where a case sets another status or
    // clears the details.
    row.details.httpStatus = 200;
    return row;
}

// Only the URL is known. Such a row has no status to report, so its new or gone change carries no
// value on either side.
CheckedLink Unchecked(std::string url) {
    CheckedLink row;
    row.url = std::move(url);
    return row;
}

// Edits its own copy of the row and returns it, so calls can be nested to stack several edits. The
// parameter is a plain function pointer: a lambda passed here must not capture anything.
CheckedLink With(CheckedLink row, void (*change)(CheckedLink&)) {
    change(row);
    return row;
}

using K = LinkChangeKind;
// The missing side of a change, as for a page that is in one run only. It is not the same as an
// empty text: the JSON writes null for it.
const std::optional<std::string> none;

// An old and a new run with the changes expected between them, in order. Each run says for itself
// whether its details were recorded, since the detail kinds need them on both sides.
struct LinkCase {
    const char* name;
    std::vector<CheckedLink> oldRows;
    bool oldDetails;
    std::vector<CheckedLink> newRows;
    bool newDetails;
    std::vector<LinkChange> expected;
};

// Each case holds one rule of the comparison, and the lists are compared whole, so a missing,
// extra or misplaced change fails it.
TEST(RunChangesTest, LinkChangesOfEveryKind) {
    // Each edit touches a single detail, so that each accounts for one change: rel, robots,
    // redirect and http in turn.
    const auto nofollow = [](CheckedLink& r) { r.details.rel = {"nofollow"}; };
    const auto noindex = [](CheckedLink& r) { r.details.robots = {"noindex"}; };
    const auto moved = [](CheckedLink& r) { r.details.finalUrl = "http://a/moved"; };
    const auto gone410 = [](CheckedLink& r) { r.details.httpStatus = 410; };
    const LinkCase cases[] = {
        {"nothing changed", {Row("http://a/")}, true, {Row("http://a/")}, true, {}},
        {"new and gone: NEW's order, then gone rows in OLD's order",
         {Row("http://g1/"), Row("http://a/"), Row("http://g2/", LinkStatus::LinkNotFound)}, false,
         {Row("http://n/"), Row("http://a/")}, false,
         {{K::New, "http://n/", none, "OK"}, {K::Gone, "http://g1/", "OK", none},
          {K::Gone, "http://g2/", "Link Not Found", none}}},
        {"lost and recovered: the PageRank that goes and comes with the link is no change of its own",
         {Row("http://a/"), Row("http://b/", LinkStatus::DownloadError, "", std::nullopt)}, false,
         {Row("http://a/", LinkStatus::LinkNotFound, "", std::nullopt), Row("http://b/")}, false,
         {{K::Lost, "http://a/", "OK", "Link Not Found"}, {K::Recovered, "http://b/", "Download Error", "OK"}}},
        {"a page that failed still tells its HTTP status",
         {Row("http://a/")}, true, {With(Row("http://a/", LinkStatus::DownloadError, "", std::nullopt), gone410)}, true,
         {{K::Lost, "http://a/", "OK", "Download Error"}, {K::Http, "http://a/", "200", "410"}}},
        {"text only when both are OK",
         {Row("http://a/", LinkStatus::OK, "old"), Row("http://b/", LinkStatus::LinkNotFound, "")}, false,
         {Row("http://a/", LinkStatus::OK, "new"), Row("http://b/", LinkStatus::LinkNotFound, "x")}, false,
         {{K::Text, "http://a/", "old", "new"}}},
        {"one URL with several changes, in kind order",
         {Row("http://a/", LinkStatus::OK, "old", 3)}, true,
         {With(With(With(With(Row("http://a/", LinkStatus::OK, "new", 5), nofollow), noindex), moved), gone410)}, true,
         {{K::Text, "http://a/", "old", "new"},
          {K::Rel, "http://a/", none, "nofollow"},
          {K::Robots, "http://a/", none, "noindex"},
          {K::Redirect, "http://a/", none, "http://a/moved"},
          {K::Http, "http://a/", "200", "410"},
          {K::PageRank, "http://a/", "3", "5"}}},
        {"details in one run only: no detail kinds",
         {Row("http://a/")}, false, {With(With(Row("http://a/"), nofollow), gone410)}, true, {}},
        {"duplicates pair in order of appearance",
         {Row("http://d/"), Row("http://d/", LinkStatus::Duplicate, "", std::nullopt)}, false,
         {Row("http://d/"), Row("http://d/", LinkStatus::Duplicate, "", std::nullopt), Row("http://d/")}, false,
         {{K::New, "http://d/", none, "OK"}}},
        {"a duplicate that went",
         {Row("http://d/"), Row("http://d/", LinkStatus::Duplicate, "", std::nullopt)}, false,
         {Row("http://d/")}, false,
         {{K::Gone, "http://d/", "Duplicate", none}}},
        {"rows not checked take part in new and gone only",
         {Row("http://a/"), Unchecked("http://b/"), Unchecked("http://c/")}, true,
         {Unchecked("http://a/"), Row("http://b/", LinkStatus::LinkNotFound), Unchecked("http://n/")}, true,
         {{K::New, "http://n/", none, none}, {K::Gone, "http://c/", none, none}}},
    };
    // The name is printed because a failure would otherwise show two lists without telling which
    // case they came from.
    for (const LinkCase& c : cases)
        EXPECT_EQ(LinkChanges({c.oldRows, c.oldDetails}, {c.newRows, c.newDetails}), c.expected) << c.name;
}

// Rows of one site as the one-page-per-site rule leaves them: the checked page with no
// PageRank figure (so only lost and recovered can differ), the others Duplicate.
CheckedLink Page(std::string url, LinkStatus status = LinkStatus::OK) {
    // Only an OK page has a link text, so a page that fails here also loses its text, and that
    // must not show up as a text change.
    return Row(std::move(url), status, status == LinkStatus::OK ? "t" : "", std::nullopt);
}
// A Duplicate's page is never downloaded: no detail of it is known.
CheckedLink Dup(std::string url) {
    CheckedLink row = Page(std::move(url), LinkStatus::Duplicate);
    // Page has filled in an HTTP status of 200, so the details are emptied afterwards. Left in
    // place, that 200 would match the other run's and the case of swapped rows would no longer try
    // an empty cell against a filled one.
    row.details = {};
    return row;
}

// A Duplicate in either run makes its site count as a whole. Lost then needs a page that went from
// OK to failed and no OK page of that site in the new run; recovered is the mirror image, with no
// OK page in the old run. Without a Duplicate, each page answers for itself.
TEST(RunChangesTest, RowsPairByPageAndLostCountsBySite) {
    constexpr LinkStatus kNotFound = LinkStatus::LinkNotFound, kFailed = LinkStatus::DownloadError;
    // In the reversed list b.test has no OK page left, yet nothing is lost: page 1 went from OK to
    // Duplicate and page 2 from Duplicate to Link Not Found, so no single page was seen both with
    // and without its link. Where each page is checked now, a.test/1 failed but a.test/2 is OK and
    // covers it, while b.test has only failures and is reported once. Ports pair only when they
    // are the scheme's default, so 8080 stays part of the address.
    const LinkCase cases[] = {
        {"hosts in capitals pair, a real loss among them is reported, each change shows the new run's text",
         {Page("http://a.test/x"), Page("http://b.test/y"), Page("http://c.test/z")}, false,
         {Page("HTTP://A.TEST/x"), Page("http://B.Test/y", kNotFound), Page("http://C.test/z")}, false,
         {{K::Lost, "http://B.Test/y", "OK", "Link Not Found"}}},
        {"an empty path, a default port and a fragment name the same page",
         {Page("http://h.test:8080"), Page("http://h.test:80/a"), Page("https://h.test/b#top")}, false,
         {Page("http://h.test:8080/"), Page("http://h.test/a"), Page("https://H.test:443/b")}, false, {}},
        {"a path in other letters is another page",
         {Page("http://h.test/A")}, false, {Page("http://h.test/a")}, false,
         {{K::New, "http://h.test/a", none, "OK"}, {K::Gone, "http://h.test/A", "OK", none}}},
        {"the list reversed: another page of each site is checked, nothing is lost or recovered",
         {Page("http://a.test/1"), Dup("http://a.test/2"), Dup("http://a.test/3"), Page("http://b.test/1"),
          Dup("http://b.test/2"), Page("http://c.test/1", kNotFound), Dup("http://c.test/2")}, false,
         {Page("http://c.test/2"), Dup("http://c.test/1"), Page("http://b.test/2", kNotFound), Dup("http://b.test/1"),
          Page("http://a.test/3"), Dup("http://a.test/2"), Dup("http://a.test/1")}, false,
         {}},
        {"the checked page of a site lost its link; another site's OK page does not cover it",
         {Page("http://a.test/1"), Dup("http://a.test/2"), Page("http://b.test/1"), Dup("http://b.test/2")}, false,
         {Page("http://a.test/1"), Dup("http://a.test/2"), Page("http://B.test/1", kNotFound), Dup("http://b.test/2")},
         false, {{K::Lost, "http://B.test/1", "OK", "Link Not Found"}}},
        {"one page of a site checked before, each page now: not lost while one of them is OK",
         {Page("http://a.test/1"), Dup("http://a.test/2"), Dup("http://a.test/3"), Page("http://b.test/1"),
          Dup("http://b.test/2")}, false,
         {Page("http://a.test/1", kNotFound), Page("http://a.test/2"), Page("http://a.test/3", kNotFound),
          Page("http://b.test/1", kFailed), Page("http://b.test/2", kNotFound)}, false,
         {{K::Lost, "http://b.test/1", "OK", "Download Error"}}},
        {"a site is lost once, on its first page that tells",
         {Page("http://a.test/1"), Page("http://a.test:80/2"), Dup("http://a.test/3")}, false,
         {Page("http://a.test/1", kNotFound), Page("http://a.test:80/2", kNotFound), Dup("http://a.test/3")}, false,
         {{K::Lost, "http://a.test/1", "OK", "Link Not Found"}}},
        {"recovered likewise: only where none of the site's pages was OK before",
         {Page("http://a.test/1", kNotFound), Dup("http://a.test/2"), Page("http://b.test/1", kNotFound),
          Page("http://b.test/2")}, false,
         {Page("http://a.test/1"), Dup("http://a.test/2"), Page("http://b.test/1"), Dup("http://b.test/2")}, false,
         {{K::Recovered, "http://a.test/1", "Link Not Found", "OK"}}},
        {"OK and Duplicate swapped within a host: the Duplicate's empty cells are no http or pagerank change",
         {Row("http://a.test/1", LinkStatus::OK, "t", 4), Dup("http://a.test/2")}, true,
         {Dup("http://a.test/1"), Row("http://a.test/2", LinkStatus::OK, "t", 4)}, true, {}},
        {"without a Duplicate each page of a site counts alone",
         {Page("http://a.test/1"), Page("http://a.test/2"), Page("http://a.test/3", kNotFound)}, false,
         {Page("http://a.test/1", kNotFound), Page("http://a.test/2"), Page("http://a.test/3")}, false,
         {{K::Lost, "http://a.test/1", "OK", "Link Not Found"},
          {K::Recovered, "http://a.test/3", "Link Not Found", "OK"}}},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(LinkChanges({c.oldRows, c.oldDetails}, {c.newRows, c.newDetails}), c.expected) << c.name;
}

// Positions follow the order of the URLs, starting at 1. Title and rank text are the same for each
// result, so two phrases can differ only in statistics, URLs and positions.
PhraseResults Phrase(std::string text, std::string statistics, std::vector<std::string> urls) {
    PhraseResults phrase{std::move(text), StatisticsCellOf(std::move(statistics)), {}, {}, {}, {}};
    for (std::size_t i = 0; i < urls.size(); ++i)
        phrase.AddResult(static_cast<int>(i + 1), "title", urls[i], RankCellOf(""));
    return phrase;
}

// Phrases are matched by their text, not by their place in the list: beta moves from third to
// first and gives no change. A phrase found in one run only gives none either, so "only old" and
// "only new" are absent from the expected rows.
TEST(RunChangesTest, KeywordChangesByPhraseThenPosition) {
    using W = KeywordChangeKind;
    const std::vector<PhraseResults> before = {
        Phrase("alpha", "100 results", {"http://a/", "http://b/", "http://c/", "http://dup/", "http://dup/"}),
        Phrase("only old", "1 results", {"http://x/"}),
        Phrase("beta", "5 results", {"http://p/"}),
    };
    const std::vector<PhraseResults> after = {
        Phrase("beta", "5 results", {"http://p/"}),
        Phrase("alpha", "120 results", {"http://b/", "http://n/", "http://a/", "http://dup/"}),
        Phrase("only new", "1 results", {"http://y/"}),
    };
    // The results count comes first and has no URL. The other rows go by position, the new one or,
    // for a result that left, the old one. At position 3 the left row of c comes before the moved
    // row of a. The two dup results pair in turn: the first stays at 4, the second had 5 and left.
    const std::vector<KeywordChange> expected = {
        {W::Results, "alpha", "", "100 results", "120 results"},
        {W::Moved, "alpha", "http://b/", "2", "1"},
        {W::Entered, "alpha", "http://n/", none, "2"},
        {W::Left, "alpha", "http://c/", "3", none},
        {W::Moved, "alpha", "http://a/", "1", "3"},
        {W::Left, "alpha", "http://dup/", "5", none},
    };
    EXPECT_EQ(KeywordChanges(before, after), expected);
}

// Results pair by page too: a host in capitals or a missing "/" is no entered and left pair,
// and each row shows its own run's URL.
TEST(RunChangesTest, KeywordResultsPairByPage) {
    using W = KeywordChangeKind;
    // c.test is third in both runs and differs only in capitals, so it must give no row, even with
    // the default port written out in the new run.
    const std::vector<PhraseResults> before = {
        Phrase("p", "9 results", {"http://A.test/x", "http://b.test", "http://c.test/", "http://D.test/old"})};
    const std::vector<PhraseResults> after = {
        Phrase("p", "9 results", {"http://b.test/", "http://a.test/x", "HTTP://C.TEST:80/", "http://e.test/"})};
    // A moved row shows the new run's spelling, a left row the old one's, capitals included. Both
    // last rows stand at position 4, and there entered comes before left.
    const std::vector<KeywordChange> expected = {
        {W::Moved, "p", "http://b.test/", "2", "1"},
        {W::Moved, "p", "http://a.test/x", "1", "2"},
        {W::Entered, "p", "http://e.test/", none, "4"},
        {W::Left, "p", "http://D.test/old", "4", none},
    };
    EXPECT_EQ(KeywordChanges(before, after), expected);
}

// The summary has an order of its own: lost leads although it is third in the list, and the two
// new pages are counted together.
TEST(RunChangesTest, SummaryPutsLostFirstAndTheTableWritesNulls) {
    const std::vector<LinkChange> changes = {{K::New, "u", none, "OK"}, {K::Rel, "u", "", "nofollow"},
                                             {K::Lost, "v", "OK", "Link Not Found"}, {K::New, "w", none, "OK"}};
    EXPECT_EQ(LinkChangeSummary(changes), "1 lost, 2 new, 1 rel");
    EXPECT_EQ(LinkChangeSummary({}), "no changes");
    // A table cell can't tell a missing value from an empty one; both are written as "".
    EXPECT_EQ(LinkChangeCells(changes[0]), (std::vector<std::string>{"new", "u", "", "OK"}));
    // Markup is taken out of the text, so "<b>old</b>" is written as old, while the quotes in the
    // URL are kept and escaped.
    EXPECT_EQ(LinkChangeJson({K::Text, "http://a/?x=\"1\"", "<b>old</b>", none}),
              "{\"change\":\"text\",\"url\":\"http://a/?x=\\\"1\\\"\",\"old\":\"old\",\"new\":null}");
    // A change of the results count belongs to no page, and its empty URL is written as null.
    EXPECT_EQ(KeywordChangeJson({KeywordChangeKind::Results, "p", "", "1", "2"}),
              "{\"change\":\"results\",\"phrase\":\"p\",\"url\":null,\"old\":\"1\",\"new\":\"2\"}");
}

// The chart's figures: a page is matched as an address, a bare name as a domain with its
// subdomains but not a longer name that ends the same way.
TEST(RunChangesTest, PositionOfAPageOrDomainAndTheOkCount) {
    // Three hosts that end alike, at positions 1 to 3, so that each wanted name can hit or miss a
    // neighbour.
    PhraseResults phrase;
    phrase.phrase = "garden tools";
    phrase.AddResult(1, "A", "http://notexample.com/", RankCellOf("1"));
    phrase.AddResult(2, "B", "https://www.Example.com/Tools/", RankCellOf("2"));
    phrase.AddResult(3, "C", "http://shop.example.com/rakes", RankCellOf("3"));
    // The first match wins: example.com gives 2 through its www host, though the shop host at 3
    // matches too. Letter case, a missing scheme and a closing slash make no difference. Once a
    // path is given the host must be the same, so "example.com/rakes" does not find the page on
    // shop.example.com. An empty name matches nothing.
    const struct {
        const char* wanted;
        std::optional<int> position;
    } cases[] = {
        {"example.com", 2},          {"www.example.com", 2},        {"shop.example.com", 3},
        {"EXAMPLE.COM", 2},          {"http://shop.example.com/rakes", 3}, {"shop.example.com/rakes/", 3},
        {"example.com/rakes", std::nullopt}, {"ample.com", std::nullopt}, {"", std::nullopt},
        {"notexample.com", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PositionOf(phrase, c.wanted), c.position) << c.wanted;

    // A row counts only when it is both checked and OK. Rows 0 and 2 are; row 1 failed, and row 3
    // has the status without the check, so the count is 2 and not 3.
    std::vector<CheckedLink> rows(4);
    rows[0].checked = true;
    rows[0].status = LinkStatus::OK;
    rows[1].checked = true;
    rows[1].status = LinkStatus::LinkNotFound;
    rows[2].checked = true;
    rows[2].status = LinkStatus::OK;
    rows[3].status = LinkStatus::OK; // never checked
    EXPECT_EQ(OkLinkCount(rows), 2u);
}

} // namespace

} // namespace veltrane
