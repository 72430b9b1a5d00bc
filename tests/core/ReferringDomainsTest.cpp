// Referring domains of a run, their first sightings, their changes between runs and the
// link flow the velocity counts. The domain of a URL is handed in; here, a host's last two
// labels (the public suffix list is net's, tested there).

#include "core/ReferringDomains.h"
#include "core/RunChanges.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veltrane {

namespace {

std::string LastTwoLabels(const std::string& url) {
    const auto start = url.find("://");
    // A text without a scheme has no domain, which is how the "not a url" row ends up in no
    // domain's count.
    if (start == std::string::npos) return {};
    // With no slash after the host, find returns npos and the length becomes huge; substr then
    // simply stops at the end of the text.
    std::string host = url.substr(start + 3, url.find('/', start + 3) - start - 3);
    const auto last = host.rfind('.');
    // A host without a dot is returned whole. The test for 0 keeps last - 1 below from wrapping
    // round to npos, which would make rfind search the whole host again.
    if (last == std::string::npos || last == 0) return host;
    const auto before = host.rfind('.', last - 1);
    return before == std::string::npos ? host : host.substr(before + 1);
}

// A checked row that is OK, with no PageRank and no rel unless a test says otherwise. The link
// type is set for OK rows only, since the others have no link found.
CheckedLink Row(std::string url, LinkStatus status = LinkStatus::OK, std::optional<int> rank = std::nullopt,
                std::vector<std::string> rel = {}) {
    CheckedLink row;
    row.url = std::move(url);
    row.checked = true;
    row.status = status;
    row.pageRank = rank;
    row.details.rel = std::move(rel);
    if (status == LinkStatus::OK) row.details.linkType = LinkType::Text;
    return row;
}

// A page that is listed but was not visited: checked stays false, so it can count as a page but
// never as an OK one.
CheckedLink Unchecked(std::string url) {
    CheckedLink row;
    row.url = std::move(url);
    return row;
}

} // namespace

TEST(ReferringDomainsTest, CountsEachDomainOfTheRun) {
    const std::vector<CheckedLink> rows = {
        Row("http://a.one.test/1", LinkStatus::OK, 3, {"nofollow"}),
        Row("http://b.one.test/2", LinkStatus::OK, 5),
        Row("http://one.test/3", LinkStatus::LinkNotFound, 9), // its PageRank is no link's
        Unchecked("http://one.test/4"),
        Row("http://two.test/1", LinkStatus::OK, std::nullopt, {"ugc", "sponsored"}),
        Row("http://zed.test/1", LinkStatus::OK, 2),
        Row("http://three.test/1", LinkStatus::DownloadError),
        Row("not a url"),
    };
    // Most OK rows first, then by name; pages count every row listed, checked or not.
    const std::vector<std::vector<std::string>> withDetails = {
        {"one.test", "4", "2", "1", "5", ""},
        {"two.test", "1", "1", "0", "", ""},
        {"zed.test", "1", "1", "1", "2", ""},
        {"three.test", "1", "0", "0", "", ""},
    };
    std::vector<std::vector<std::string>> cells;
    for (const ReferringDomain& domain : ReferringDomains(rows, true, LastTwoLabels))
        cells.push_back(ReferringDomainCells(domain));
    EXPECT_EQ(cells, withDetails);
    // Without details rel is unknown: follow stays empty rather than counting every row.
    const std::vector<ReferringDomain> plain = ReferringDomains(rows, false, LastTwoLabels);
    // Stops the test before plain[0] is read, should the list come back empty.
    ASSERT_EQ(plain.size(), 4u);
    for (const ReferringDomain& domain : plain)
        EXPECT_EQ(domain.follow, std::nullopt) << domain.domain;
    // Unknown follow and a missing first sighting are null in the JSON, where the cells above
    // write an empty text.
    EXPECT_EQ(ReferringDomainJson(plain[0]),
              "{\"domain\":\"one.test\",\"pages\":4,\"ok\":2,\"follow\":null,\"authority\":5,\"first_seen\":null}");
}

// Runs are added oldest first. A failed row is no sighting, so a.test gets the second run's date,
// and b.test keeps that date although the third run has it again.
TEST(ReferringDomainsTest, FirstSeenIsTheFirstRunWithAnOkRow) {
    FirstSeenDates dates;
    // Run 1: a.test only fails; run 2: a.test and b.test OK; run 3: b.test, c.test.
    dates.AddRun("2026-01-01", OkDomainCounts({Row("http://a.test/", LinkStatus::LinkNotFound)}, LastTwoLabels));
    dates.AddRun("2026-01-02", OkDomainCounts({Row("http://a.test/"), Row("http://b.test/")}, LastTwoLabels));
    dates.AddRun("2026-01-03", OkDomainCounts({Row("http://b.test/"), Row("http://c.test/")}, LastTwoLabels));
    // Only the names are set, because FillIn looks the dates up by domain. A domain with no OK row
    // in any run keeps an empty date.
    std::vector<ReferringDomain> domains(4);
    domains[0].domain = "a.test";
    domains[1].domain = "b.test";
    domains[2].domain = "c.test";
    domains[3].domain = "never.test";
    dates.FillIn(domains);
    EXPECT_EQ(domains[0].firstSeen, "2026-01-02");
    EXPECT_EQ(domains[1].firstSeen, "2026-01-02");
    EXPECT_EQ(domains[2].firstSeen, "2026-01-03");
    EXPECT_EQ(domains[3].firstSeen, "");
}

// kept.test has another page in each run but one OK row in both, so its pages are new and gone
// while the domain itself doesn't change.
TEST(ReferringDomainsTest, DomainChangesComeAfterThePagesInKindOrder) {
    const std::vector<CheckedLink> before = {Row("http://x.kept.test/"), Row("http://lost-b.test/"),
                                             Row("http://lost-a.test/1"), Row("http://lost-a.test/2"),
                                             Row("http://failing.test/", LinkStatus::LinkNotFound)};
    const std::vector<CheckedLink> now = {Row("http://y.kept.test/"), Row("http://lost-b.test/", LinkStatus::LinkNotFound),
                                          Row("http://failing.test/"), Row("http://fresh.test/")};
    // Handing in the domain function is what adds the domain rows; the call below without it lists
    // page changes only.
    const std::vector<LinkChange> changes = LinkChanges({before, false}, {now, false}, LastTwoLabels);
    const std::vector<LinkChange> pagesOnly = LinkChanges({before, false}, {now, false});
    // Must hold before the next two steps: std::equal reads as many entries of changes as
    // pagesOnly has, and the slice after it starts at that offset.
    ASSERT_LT(pagesOnly.size(), changes.size());
    EXPECT_TRUE(std::equal(pagesOnly.begin(), pagesOnly.end(), changes.begin()));
    const std::vector<LinkChange> domains(changes.begin() + static_cast<long>(pagesOnly.size()), changes.end());
    // Within a kind the rows go by name, so lost-a.test comes before lost-b.test although the old
    // run lists them the other way round. The values are counts of OK rows: lost-a.test had 2.
    const std::vector<LinkChange> expected = {
        {LinkChangeKind::DomainNew, "failing.test", "0", "1"},
        {LinkChangeKind::DomainNew, "fresh.test", "0", "1"},
        {LinkChangeKind::DomainLost, "lost-a.test", "2", "0"},
        {LinkChangeKind::DomainLost, "lost-b.test", "1", "0"},
    };
    EXPECT_EQ(domains, expected);
    EXPECT_EQ(LinkChangeCells(domains[2]), (std::vector<std::string>{"domain-lost", "lost-a.test", "2", "0"}));
    // The page counts come first: y.kept and fresh are new, and x.kept and both pages of lost-a
    // are gone. "domain" is written once, in the first domain part, so the last "2 new" means
    // domains.
    EXPECT_EQ(LinkChangeSummary(changes), "1 lost, 1 recovered, 2 new, 3 gone, 2 domains lost, 2 new");
    EXPECT_EQ(LinkChangeSummary({domains[0]}), "1 new domain");
    EXPECT_EQ(LinkChangeSummary({domains[2], domains[0]}), "1 domain lost, 1 new");
}

// The flow is computed apart from the change list, and the two must agree. The list is therefore
// tallied by hand here and compared with LinkFlowOf.
TEST(ReferringDomainsTest, LinkFlowCountsWhatTheChangesList) {
    // Pages that come, go (OK or not), are lost, recover, or stay; a site checked one for all.
    const std::vector<CheckedLink> before = {
        Row("http://stay.test/"),          Row("http://lose.test/"),
        Row("http://back.test/", LinkStatus::LinkNotFound), Row("http://gone-ok.test/"),
        Row("http://gone-bad.test/", LinkStatus::DownloadError), Row("http://dup.test/a"),
        Row("http://dup.test/b", LinkStatus::Duplicate), Unchecked("http://never.test/")};
    const std::vector<CheckedLink> now = {
        Row("http://stay.test/"), Row("http://lose.test/", LinkStatus::LinkNotFound), Row("http://back.test/"),
        Row("http://dup.test/a", LinkStatus::LinkNotFound), Row("http://dup.test/b", LinkStatus::Duplicate),
        Row("http://came.test/"), Row("http://came-bad.test/", LinkStatus::LinkNotFound), Unchecked("http://never.test/")};
    std::size_t gained = 0, lost = 0;
    for (const LinkChange& change : LinkChanges({before, false}, {now, false})) {
        // A new page counts as gained whatever its status, so came-bad.test is in.
        if (change.kind == LinkChangeKind::New || change.kind == LinkChangeKind::Recovered) ++gained;
        // A page that went counts as lost only if it was OK before: gone-ok.test does,
        // gone-bad.test does not.
        if (change.kind == LinkChangeKind::Lost || (change.kind == LinkChangeKind::Gone && change.oldValue == "OK"))
            ++lost;
    }
    const LinkFlow flow = LinkFlowOf({before, false}, {now, false});
    // Compared with the tally first, then with fixed numbers, so that a mistake shared by both
    // counts would still show.
    EXPECT_EQ(flow, (LinkFlow{gained, lost}));
    // came, came-bad and back; lose, dup.test's site and gone-ok.
    EXPECT_EQ(flow, (LinkFlow{3, 3}));
}

} // namespace veltrane
