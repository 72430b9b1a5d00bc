/*
 * Checks what is worked out from a list of recorded runs: link counts and search positions over
 * time, the comparison of two runs, the run list, the time axis and the link velocity. Small
 * builders make the runs and their rows in memory, and the functions under test fetch rows through
 * a reader callback, so no store is opened. Run lists are given newest first, while the resulting
 * series run oldest first. Several tests also check which runs were read and in what order, since
 * a run that does not matter must not be fetched.
 */
#include "store/HistorySeries.h"

#include "core/RunChanges.h"
#include "store/LinkProfile.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrane {
namespace {

// Sets just the fields the series look at; the rest keep the defaults of RunRecord. The state is
// Complete unless a test says otherwise, because runs in other states are left out of the series.
RunRecord MakeRun(long long id, RunKind kind, std::string target, std::string started,
                  RunState state = RunState::Complete) {
    RunRecord run;
    run.id = id;
    run.kind = kind;
    run.target = std::move(target);
    run.started = std::move(started);
    run.state = state;
    return run;
}

// The row is marked as checked, so its status stands for a real result.
CheckedLink Link(std::string url, LinkStatus status) {
    CheckedLink link;
    link.url = std::move(url);
    link.checked = true;
    link.status = status;
    return link;
}

// Builds one phrase's result list in rank order. Positions count from 1, so the URL at index 22
// stands at position 23.
PhraseResults Phrase(std::string phrase, const std::vector<std::string>& urls) {
    PhraseResults results;
    results.phrase = std::move(phrase);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        KeywordResult result;
        result.phrase = results.phrase;
        result.position = static_cast<int>(i) + 1;
        result.url = urls[i];
        results.results.push_back(result);
    }
    return results;
}

// A history in memory: each run's rows by id.
struct Recorded {
    std::map<long long, std::vector<CheckedLink>> links;
    std::map<long long, std::vector<PhraseResults>> phrases;
    // Grows over all calls made with the same history, so a test compares it before it asks for
    // another series.
    std::vector<long long> read; // the runs read, in order

    // The reader holds a pointer to this object, which must outlive it. It returns a copy of the
    // rows, and a run that was never filled in gives an empty list.
    LinkRowsReader LinkRows() {
        return [this](long long run) {
            read.push_back(run);
            return links[run];
        };
    }
    PhrasesReader Phrases() {
        return [this](long long run) {
            read.push_back(run);
            return phrases[run];
        };
    }
};

TEST(HistorySeries, LinkCountsRunOldestFirstOverCompleteRunsOfTheSite) {
    Recorded history;
    history.links[1] = {Link("http://a.test/1", LinkStatus::OK), Link("http://a.test/2", LinkStatus::OK)};
    history.links[3] = {Link("http://a.test/1", LinkStatus::OK), Link("http://a.test/2", LinkStatus::LinkNotFound)};
    history.links[4] = {Link("http://a.test/1", LinkStatus::LinkNotFound),
                        Link("http://a.test/2", LinkStatus::LinkNotFound)};
    // Newest first, as the store lists them; run 2 failed and run 5 checked another site.
    const std::vector<RunRecord> runs = {
        MakeRun(5, RunKind::DeepLink, "other.test", "2026-12-09T10:00:00Z"),
        MakeRun(4, RunKind::Backlinks, "a.test", "2026-12-08T10:00:00Z"),
        MakeRun(3, RunKind::DeepLink, "a.test", "2026-12-07T10:00:00Z"),
        MakeRun(2, RunKind::DeepLink, "a.test", "2026-12-06T10:00:00Z", RunState::Failed),
        MakeRun(1, RunKind::DeepLink, "a.test", "2026-12-05T10:00:00Z"),
    };
    // The site is spelled with scheme, www and a capital, and must still match the runs recorded
    // for a.test. The title keeps it as typed.
    const LinkCountSeries series = LinkCountsOverTime("http://www.A.test/", runs, history.LinkRows());
    const long long day = 24LL * 3600 * 1000;
    // The list is newest first, so its last entry is run 1, the first point of the series.
    const long long first = RunStartedMs(runs[4]);
    // Each point is the start time, the links that are OK and the links lost since the point
    // before. Run 1 has nothing before it and gives 2 and 0. Run 3 loses the second link and gives
    // 1 and 1. Run 4 has two missing links but gives 0 and 1, because the second was already
    // missing in run 3.
    EXPECT_EQ(series.points,
              (std::vector<LinkCountPoint>{{first, 2, 0}, {first + 2 * day, 1, 1}, {first + 3 * day, 0, 1}}));
    // Each run is read once, oldest first. The failed run 2 and run 5 of the other site are not
    // read at all.
    EXPECT_EQ(history.read, (std::vector<long long>{1, 3, 4}));
    EXPECT_EQ(series.highest, 2);
    EXPECT_EQ(series.title, "Links to http://www.A.test/ per complete run");
    EXPECT_EQ(LinkCountsOverTime("none.test", runs, history.LinkRows()).title,
              "Links to none.test: no complete run yet");
}

TEST(HistorySeries, PositionsSkipRunsWithoutThePhraseAndLeaveAGapWhereThePageIsNotListed) {
    Recorded history;
    history.phrases[1] = {Phrase("red shoes", {"http://x.test/", "http://shop.example.com/a"})};
    history.phrases[2] = {Phrase("red shoes", {"http://x.test/"})};
    // The phrase asked for stands second in this run, and the page of the other phrase is on
    // example.com at position 1. Taking the first phrase, or all of them, would give 1 instead of
    // 23.
    history.phrases[4] = {Phrase("blue", {"http://example.com/"}),
                          Phrase("red shoes", std::vector<std::string>(24, "http://y.test/"))};
    // Index 22 is position 23, and the host has a www in front that must not matter.
    history.phrases[4][1].results[22].url = "http://www.example.com/b";
    const std::vector<RunRecord> runs = {
        MakeRun(4, RunKind::Keywords, "blue\nred shoes", "2026-12-08T10:00:00Z"),
        MakeRun(3, RunKind::Keywords, "blue", "2026-12-07T10:00:00Z"),
        MakeRun(2, RunKind::Keywords, "red shoes", "2026-12-06T10:00:00Z"),
        MakeRun(1, RunKind::Keywords, "red shoes", "2026-12-05T10:00:00Z"),
    };
    const PositionSeries series = PositionsOverTime("red shoes", "example.com", runs, history.Phrases());
    // Run 1 gives 2, since shop.example.com counts as part of example.com. Run 2 holds the phrase
    // but not the site, so it gives no point, not a zero.
    EXPECT_EQ(series.points, (std::vector<PositionPoint>{{RunStartedMs(runs[3]), 2}, {RunStartedMs(runs[0]), 23}}));
    // Runs 1, 2 and 4 count here, although run 2 gave no point. This count tells "not among the
    // results" from "no complete run holds the phrase" in the titles below.
    EXPECT_EQ(series.runsWithPhrase, 3u);
    EXPECT_EQ(history.read, (std::vector<long long>{1, 2, 4})); // run 3 does not hold the phrase
    // The lowest place is the largest position number, here 23, and the ticks widen to 5 with it.
    // With no points the axis falls back to 10 and a tick of 1.
    EXPECT_EQ(series.lowest, 23);
    EXPECT_EQ(series.tickInterval, 5);
    EXPECT_EQ(series.title, "Position of example.com for \"red shoes\"");

    const PositionSeries absent = PositionsOverTime("red shoes", "absent.test", runs, history.Phrases());
    EXPECT_TRUE(absent.points.empty());
    EXPECT_EQ(absent.lowest, 10);
    EXPECT_EQ(absent.tickInterval, 1);
    EXPECT_EQ(absent.title, "Position of absent.test for \"red shoes\": not among the results of any run");
    EXPECT_EQ(PositionsOverTime("green", "example.com", runs, history.Phrases()).title,
              "Position of example.com for \"green\": no complete run holds the phrase");
}

// The heading names each run by id, date and time (two runs of one day are told apart), and
// says when the two runs are of different kinds or sites.
TEST(HistorySeries, ComparisonRunsFromTheOlderRunAndNamesOddPairs) {
    struct Case {
        const char* name;
        RunKind newerKind;
        const char* newerSite;
        const char* heading;
    } cases[] = {
        {"one kind and site", RunKind::DeepLink, "a.test",
         "From run 7 of 2026-12-07 09:30 to run 9 of 2026-12-07 14:41: 1 lost"},
        {"different sites", RunKind::DeepLink, "b.test",
         "From run 7 of 2026-12-07 09:30 to run 9 of 2026-12-07 14:41: 1 lost (runs of different sites: a.test, "
         "b.test)"},
        {"different kinds and sites", RunKind::Backlinks, "b.test",
         "From run 7 of 2026-12-07 09:30 to run 9 of 2026-12-07 14:41: 1 lost (runs of different kinds: deeplink, "
         "backlinks; runs of different sites: a.test, b.test)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded history;
        history.links[7] = {Link("http://p.test/1", LinkStatus::OK)};
        history.links[9] = {Link("http://p.test/1", LinkStatus::LinkNotFound)};
        const RunRecord older = MakeRun(7, RunKind::DeepLink, "a.test", "2026-12-07T09:30:00Z");
        // The 59 seconds are cut off, not rounded: the heading must say 14:41.
        const RunRecord newer = MakeRun(9, c.newerKind, c.newerSite, "2026-12-07T14:41:59Z");
        // Chosen newest first, as the list shows them.
        const RunComparison comparison = CompareLinkRuns(newer, older, history.LinkRows());
        // The newer run was passed first, yet the older is read first: the order comes from the
        // runs and not from the arguments. Taken the other way round, the lost link would look
        // like a gain.
        EXPECT_EQ(history.read, (std::vector<long long>{7, 9}));
        EXPECT_EQ(comparison.titles, LinkChangeTitles());
        ASSERT_EQ(comparison.rows.size(), 1u);
        EXPECT_EQ(comparison.rows[0][0], "lost");
        EXPECT_EQ(comparison.heading, c.heading);
    }
}

TEST(HistorySeries, RunListAndChartTargets) {
    std::vector<RunRecord> runs = {MakeRun(3, RunKind::Keywords, "red shoes\nblue", "2026-12-08T10:00:00Z"),
                                   MakeRun(2, RunKind::Keywords, "blue\ngreen", "2026-12-07T10:00:00Z")};
    // A keyword run keeps its phrases one to a line; the list joins them with semicolons so that a
    // run stays on one row.
    EXPECT_EQ(HistoryRunRows(runs)[0][4], "red shoes;blue");
    // The phrases of all runs are split and listed once each, in the order they are first met from
    // the newest run on: "blue" is in both runs but appears only after "red shoes".
    EXPECT_EQ(ChartTargets(runs, false), (std::vector<std::string>{"red shoes", "blue", "green"}));
    runs = {MakeRun(3, RunKind::DeepLink, "a.test", ""), MakeRun(2, RunKind::DeepLink, "", ""),
            MakeRun(1, RunKind::Backlinks, "a.test", "")};
    // With the flag set the targets are sites: a.test from two kinds of link run is offered once,
    // and the run with an empty target offers nothing.
    EXPECT_EQ(ChartTargets(runs, true), std::vector<std::string>{"a.test"});
    EXPECT_EQ(HistoryListHeading("/h.sqlite", 1), "History: /h.sqlite (1 run)");
    EXPECT_EQ(HistoryListHeading("/h.sqlite", 2), "History: /h.sqlite (2 runs)");
    EXPECT_EQ(ChangeKindNames(false), (std::vector<std::string>{"entered", "left", "moved", "results"}));
    EXPECT_EQ(ChangeKindNames(true).front(), "new");
    EXPECT_EQ(ChangeKindNames(true).back(), "domain-lost");
}

// The format follows the distance between first and last run: one hour still shows seconds, two
// hours and four days show date and minutes, five days show dates alone. The day goes into the
// title only where the labels do not carry it.
TEST(HistorySeries, TimeAxisLabelsAsFineAsTheRunsAreApart) {
    const long long at = RunStartedMs(MakeRun(1, RunKind::DeepLink, "", "2026-12-07T09:30:00Z"));
    const long long hour = 3600000, day = 24 * hour;
    struct Case {
        long long span;
        const char* format;
        const char* title;
        long long pad;
    } cases[] = {
        {0, "HH:mm:ss", "Run started (UTC), 2026-12-07", hour / 2}, // one run: an hour around it
        {hour, "HH:mm:ss", "Run started (UTC), 2026-12-07", hour / 20},
        {2 * hour, "MM-dd HH:mm", "Run started (UTC)", 2 * hour / 20},
        {4 * day, "MM-dd HH:mm", "Run started (UTC)", 4 * day / 20},
        {5 * day, "yyyy-MM-dd", "Run started (UTC)", 5 * day / 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        const TimeAxisLayout axis = TimeAxisFor(at, at + c.span);
        EXPECT_EQ(axis.format, c.format);
        EXPECT_EQ(axis.title, c.title);
        // Each side gets a twentieth of the span, so two hours are padded by 6 minutes. A single
        // run has no span, and half an hour on each side keeps the axis from having no width.
        EXPECT_EQ(axis.fromMs, at - c.pad);
        EXPECT_EQ(axis.toMs, at + c.span + c.pad);
    }
    // A start time that cannot be read gives 0 instead of an error.
    EXPECT_EQ(RunStartedMs(MakeRun(1, RunKind::DeepLink, "", "not a time")), 0);
}

// The velocity keys each URL once for all runs and takes a row's key from the run before when
// its URL stands at the same place there; every point must still be what each neighbouring pair
// gives on its own. The runs move rows, spell a page's URL otherwise, drop and add pages.
TEST(HistorySeries, VelocityOverManyRunsIsEachPairsFlowAndDomains) {
    // Stands in for the real domain rule by keeping the last two labels. For sub.d.test the last
    // dot is at index 5, the search from 4 finds the one at 3, and d.test remains. A host such as
    // a.test has no second dot and is kept whole.
    const DomainOf lastTwoLabels = [](const std::string& url) {
        const std::string host = SiteTarget(url);
        const auto dot = host.rfind('.', host.rfind('.') - 1);
        return dot == std::string::npos ? host : host.substr(dot + 1);
    };
    const auto ok = [](std::string url) { return Link(std::move(url), LinkStatus::OK); };
    const auto missing = [](std::string url) { return Link(std::move(url), LinkStatus::LinkNotFound); };
    // Run 4 is empty, so all OK links of run 3 are lost there and run 5 starts from nothing. Run 5
    // also lists one URL twice, which tests how duplicates are counted.
    const std::map<long long, std::vector<CheckedLink>> rowsOf = {
        {1, {ok("http://a.test/1"), ok("http://www.b.test/1"), missing("http://c.test/1"), ok("http://d.test/1")}},
        // Moved, spelled otherwise (same page), lost, recovered, new; d.test gone.
        {2, {ok("HTTP://WWW.B.test/1"), ok("http://new.test/1"), missing("http://a.test/1"), ok("http://c.test/1")}},
        // Same places as run 2 but for the first two, which swap.
        {3, {ok("http://new.test/1"), ok("HTTP://WWW.B.test/1"), ok("http://a.test/1"), missing("http://c.test/1")}},
        {4, {}},
        {5, {ok("http://a.test/1"), ok("http://a.test/1"), ok("http://sub.d.test/2")}},
    };
    // Built newest first, as LinkVelocity gets it; the ids must stay single digits because they
    // complete the date.
    std::vector<RunRecord> newestFirst;
    for (long long id = 5; id >= 1; --id)
        newestFirst.push_back(
            MakeRun(id, RunKind::Backlinks, "site.test", "2026-05-0" + std::to_string(id) + "T10:00:00Z"));
    // Here at() throws for an unknown id, so a read outside the five runs fails the test instead
    // of giving empty rows.
    const LinkRowsReader read = [&rowsOf](long long run) { return rowsOf.at(run); };

    const std::vector<VelocityPoint> points = LinkVelocity("site.test", newestFirst, read, lastTwoLabels);
    ASSERT_EQ(points.size(), 5u);
    // The expected values are worked out afresh for each pair of neighbours, with nothing carried
    // over from earlier runs. They come from other functions of the program, which is why the
    // numbers found by hand are checked as well after the loop.
    for (long long id = 1; id <= 5; ++id) {
        const VelocityPoint& point = points[static_cast<std::size_t>(id - 1)];
        const std::vector<CheckedLink>& now = rowsOf.at(id);
        EXPECT_EQ(point.run, id);
        EXPECT_EQ(point.ok, OkLinkCount(now)) << id;
        EXPECT_EQ(point.domains, OkDomainCounts(now, lastTwoLabels).size()) << id;
        // The first run has no run before it, so its flow is absent and not zero. Leaving the loop
        // step here also keeps the lookup of run 0 from throwing.
        if (id == 1) {
            EXPECT_EQ(point.newLinks, std::nullopt);
            continue;
        }
        const std::vector<CheckedLink>& before = rowsOf.at(id - 1);
        const LinkFlow flow = LinkFlowOf({before, false}, {now, false});
        std::size_t newDomains = 0, lostDomains = 0;
        // Only domains that came or went are in this list, so whatever is not DomainNew is counted
        // as lost.
        for (const LinkChange& change :
             DomainChanges(OkDomainCounts(before, lastTwoLabels), OkDomainCounts(now, lastTwoLabels)))
            ++(change.kind == LinkChangeKind::DomainNew ? newDomains : lostDomains);
        EXPECT_EQ(point.newLinks, flow.gained) << id;
        EXPECT_EQ(point.lostLinks, flow.lost) << id;
        EXPECT_EQ(point.newDomains, newDomains) << id;
        EXPECT_EQ(point.lostDomains, lostDomains) << id;
    }
    // Run 2 against run 1, by hand: new.test is new and c.test recovered; a.test is lost and
    // d.test gone while OK. new.test's and c.test's domains came, a.test's and d.test's went.
    EXPECT_EQ(points[1].newLinks, 2u);
    EXPECT_EQ(points[1].lostLinks, 2u);
    EXPECT_EQ(points[1].newDomains, 2u);
    EXPECT_EQ(points[1].lostDomains, 2u);
}

} // namespace
} // namespace veltrane
