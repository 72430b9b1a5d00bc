/*
 * Checks the step from checked links to linking domains, and from picked domains to the text of a
 * disavow file. Typed turns titles and rows into a LinkRunTable, which is either summed up per
 * registrable domain or filtered down to one of them. The disavow tests need no table: picks are
 * first sorted into domains and refusals, and the file text is then made from domains alone, with
 * or without an existing file to merge into.
 */
#include "deeplink/LinkRunDomains.h"

#include "core/StringTable.h"
#include "deeplink/LinkRunTable.h"
#include "net/RegistrableDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The titles go into row 0 before ReadCells runs, because they decide whether the detail columns
// exist: kPlain gives rows without details, kDetailed gives rows with them.
LinkRunTable Typed(const std::vector<std::string>& titles, const Rows& rows) {
    StringTable table(static_cast<int>(titles.size()), 2);
    for (int col = 0; col < table.ColCount(); ++col)
        table.SetCell(col, 0, titles[static_cast<std::size_t>(col)]);
    for (const auto& row : rows)
        table.AddResultRow(row);
    LinkRunTable typed;
    typed.ReadCells(table);
    return typed;
}

const std::vector<std::string> kPlain = {"URL", "Status", "Link Text", "PageRank"};
const std::vector<std::string> kDetailed = {"URL",   "Status", "Link Text", "PageRank",  "HTTP Status",
                                            "Final URL", "Rel", "Robots",   "Link Type", "Anchor Text"};

Rows DomainRows(const StringTable& table) {
    Rows rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.Row(r));
    return rows;
}

TEST(LinkRunDomains, TheTableOfTheTypedRowsWithFollowOnlyWithDetails) {
    const Rows rows = {{"http://www.shop.co.uk/a", "OK", "x", "3"},
                       {"http://blog.shop.co.uk/b", "OK", "x", "5"},
                       {"http://shop.co.uk/c", "Link Not Found", "", "6"},
                       {"http://other.example/", "Download Error", "", "-"},
                       {"", "", "", ""}};
    StringTable table(6, 2);
    FillDomainTable(LinkRunDomains(Typed(kPlain, rows), CachedReferringDomainOf()), table);
    EXPECT_EQ(DomainRows(table), (Rows{{"domain", "pages", "ok", "follow", "authority", "first_seen"},
                                      {"shop.co.uk", "3", "2", "", "5", ""},
                                      {"other.example", "1", "0", "", "", ""}}));

    // One of the two OK links is nofollow, so follow is 1. The same table is filled again, and
    // other.example must be gone from it.
    const Rows detailed = {{"http://www.shop.co.uk/a", "OK", "x", "3", "200", "", "", "", "text", "x"},
                           {"http://blog.shop.co.uk/b", "OK", "x", "5", "200", "", "nofollow", "", "text", "x"}};
    FillDomainTable(LinkRunDomains(Typed(kDetailed, detailed), CachedReferringDomainOf()), table);
    EXPECT_EQ(DomainRows(table), (Rows{{"domain", "pages", "ok", "follow", "authority", "first_seen"},
                                      {"shop.co.uk", "2", "2", "1", "5", ""}}));

    // No rows: the titles over one empty row, as every table of the window shows nothing.
    FillDomainTable({}, table);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Cell(0, 0), "domain");
}

TEST(LinkRunDomains, FilterCopiesTheRowsOfOneDomainOnly) {
    // The second host begins with shop.co.uk but its registrable domain is evil.example, so
    // comparing by prefix or substring would wrongly let it in.
    const LinkRunTable typed = Typed(kPlain, {{"http://www.shop.co.uk/a", "OK", "cheap", "3"},
                                              {"http://shop.co.uk.evil.example/", "OK", "bad", "1"},
                                              {"http://blog.shop.co.uk/b", "Duplicate", "", "-"}});
    StringTable filtered(3, 2);
    FilterLinksOfDomain(typed, "shop.co.uk", CachedReferringDomainOf(), filtered);
    const Rows shown = DomainRows(filtered);
    EXPECT_EQ(Rows(shown.begin() + 1, shown.end()),
              (Rows{{"http://www.shop.co.uk/a", "cheap", "3"}, {"http://blog.shop.co.uk/b", "", "-"}}));
    // An empty domain selects no rows, and the rows of the previous call are cleared.
    FilterLinksOfDomain(typed, "", CachedReferringDomainOf(), filtered);
    EXPECT_TRUE(filtered.IsEmpty());
}

TEST(LinkRunDomains, TheSitesOwnDomainIsRefusedAsTheCommandRefusesIt) {
    const DisavowPick pick = PickDisavowDomains({"spam.example", "site.co.uk", "spam.example", "co.uk"},
                                                "http://www.site.co.uk/page");
    EXPECT_EQ(pick.domains, std::vector<std::string>{"spam.example"});
    EXPECT_EQ(pick.refusals, (std::vector<std::string>{"cannot disavow co.uk is not a registrable domain",
                                                       "cannot disavow site.co.uk is the site's own domain"}));
    const std::string question = DisavowQuestion(pick, "/tmp/d.txt");
    EXPECT_NE(question.find("domain:spam.example"), std::string::npos);
    EXPECT_NE(question.find("cannot disavow site.co.uk is the site's own domain"), std::string::npos);
}

TEST(LinkRunDomains, ANewFileGetsTheHeaderAMergeKeepsEveryLine) {
    // Without an existing file the domains are written in sorted order, whatever order they were
    // picked in.
    EXPECT_EQ(DisavowFileText(std::nullopt, {"b.example", "a.example"}, "site.test", "2026-12-07"),
              "# Disavow file for site.test\n# Written 2026-12-07 by veltrane from the deep link window\n"
              "domain:a.example\ndomain:b.example\n");
    // The existing text stays as an untouched prefix, and the added line takes over its CRLF
    // endings.
    const std::string existing = "# mine\r\nhttp://x.example/page\r\ndomain:a.example\r\n";
    const std::string merged = DisavowFileText(existing, {"a.example", "b.example"}, "site.test", "2026-12-07");
    EXPECT_TRUE(merged.starts_with(existing));
    EXPECT_NE(merged.find("domain:b.example\r\n"), std::string::npos);
    // Merging a domain that is already listed changes nothing, not even for a later date.
    EXPECT_EQ(DisavowFileText(merged, {"b.example"}, "site.test", "2026-12-08"), merged);
}

} // namespace

} // namespace veltrane
