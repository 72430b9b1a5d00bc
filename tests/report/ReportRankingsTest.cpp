// Which rank runs a report reads (a report of rank runs alone among them), and the figures it
// makes of their changes: phrases up and down, and the biggest movers.

#include "report/ReportRankings.h"
#include "report/ReportContent.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <filesystem>

namespace veltrane {

namespace {

RankSerp Serp(const std::string& phrase, const std::vector<std::string>& hosts) {
    RankSerp serp;
    serp.phrase = phrase;
    for (std::size_t i = 0; i < hosts.size(); ++i)
        serp.organic.push_back({static_cast<int>(i + 1), "https://" + hosts[i] + "/", "t", hosts[i]});
    return serp;
}

long long AddRankRun(HistoryStore& store, const std::vector<std::string>& domains, const std::vector<RankSerp>& serps,
                     const std::string& project = {}, RunState state = RunState::Complete) {
    const long long run =
        store.BeginRun(RunKind::Rank, RankRunTarget(domains), "search=serpapi", "depth=10", false, project);
    store.AddRankSerps(run, serps, static_cast<long long>(serps.size() * domains.size()));
    store.FinishRun(run, state);
    return run;
}

TEST(ReportRankings, ChoosesTheProjectsOrTheTrackedDomainsCompleteRuns) {
    const auto file = std::filesystem::temp_directory_path() / ("veltrane-report-ranks-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    {
        HistoryStore store(file.string());
        const std::vector<std::string> ours = {"shop.example.co.uk", "rival.test"};
        const long long first = AddRankRun(store, ours, {Serp("a", {"x.test", "shop.example.co.uk"})});
        AddRankRun(store, {"example.co.uk"}, {Serp("a", {"example.co.uk"})}, "client");
        AddRankRun(store, ours, {Serp("a", {"shop.example.co.uk"})}, {}, RunState::Incomplete);
        AddRankRun(store, {"other.test", "shop.example.co.uk"}, {Serp("a", {"other.test"})});
        // A competitor added later is read back in the earlier run too.
        const long long last = AddRankRun(store, {"shop.example.co.uk", "rival.test", "x.test"},
                                          {Serp("a", {"rival.test", "x.test"}), Serp("b", {"x.test"})});
        const std::string today = store.Run(last)->started.substr(0, 10);

        const auto bySite = GatherRankings(store, {{}, {"shop.example.co.uk"}}, today, today);
        ASSERT_TRUE(bySite);
        ASSERT_EQ(bySite->runs.size(), 2u);
        EXPECT_EQ(bySite->runs.front().run, first);
        EXPECT_EQ(bySite->runs.back().run, last);
        EXPECT_EQ(bySite->domains, (std::vector<std::string>{"shop.example.co.uk", "rival.test", "x.test"}));
        ASSERT_EQ(bySite->series.size(), 2u); // the last run's phrases, in its order
        EXPECT_EQ(bySite->series[0].positions[2], (std::vector<std::optional<int>>{1, 2}));
        EXPECT_EQ(bySite->series[1].positions[2], (std::vector<std::optional<int>>{std::nullopt, 1}));
        ASSERT_EQ(bySite->changes.size(), 1u); // the tracked domain left "a"; "b" is new
        EXPECT_EQ(bySite->changes[0].kind, RankChangeKind::Left);
        EXPECT_EQ(bySite->PhrasesDown(), 1u);
        EXPECT_EQ(bySite->runs.back().summaries[2].visibility, "80.0"); // (60 + 100) / (2 x 100)

        const auto byProject = GatherRankings(store, {"client", {}}, today, today);
        ASSERT_TRUE(byProject);
        EXPECT_EQ(byProject->runs.size(), 1u);
        EXPECT_EQ(byProject->Tracked(), "example.co.uk");

        // A site's report reads every run tracking it, a project's among them, as it does link runs.
        const auto byDomain = GatherRankings(store, {{}, {"example.co.uk"}}, today, today);
        ASSERT_TRUE(byDomain);
        EXPECT_EQ(byDomain->runs.size(), 1u);
        EXPECT_FALSE(GatherRankings(store, {{}, {"shop.example.co.uk"}}, "2000-01-01", "2000-12-31"));
        EXPECT_FALSE(GatherRankings(store, {"nobody", {}}, today, today));

        // Rank runs alone make a report; its link section is named as missing, its figures null.
        const ReportContent content = GatherReport(store, {"http://shop.example.co.uk/", {}, {}, {}}, {});
        ASSERT_EQ(content.missing.size(), 1u);
        EXPECT_EQ(content.missing[0].section, "Links");
        ASSERT_TRUE(content.rankings);
        EXPECT_EQ(content.rankings->runs.size(), 2u);
        EXPECT_EQ(content.to, today);
        const nlohmann::json json = nlohmann::json::parse(ReportJson(content, "t"));
        EXPECT_TRUE(json["period"]["first_run"].is_null());
        EXPECT_TRUE(json["summary"]["ok_links_end"].is_null());
        EXPECT_EQ(json["summary"]["last_rank_run"], last);
        ASSERT_EQ(ReportTables(content).size(), 1u);
        EXPECT_EQ(ReportTables(content)[0].title, "Rank changes of shop.example.co.uk");
        EXPECT_THROW(GatherReport(store, {"nothing.test", {}, {}, {}}, {}), HistoryError);
        // A rank run's id ends the period as a link check's does.
        ReportRequest upToFirst{"shop.example.co.uk", {}, {}, {}};
        upToFirst.to.run = first;
        const ReportContent early = GatherReport(store, upToFirst, {});
        ASSERT_TRUE(early.rankings);
        EXPECT_EQ(early.rankings->runs.size(), 1u);
        EXPECT_EQ(early.rankings->domains, ours);
    }
    std::filesystem::remove(file);
}

RankChange Move(RankChangeKind kind, const std::string& phrase, const std::string& from, const std::string& to) {
    return {kind, phrase, "us:en:desktop", "a.test", from, to};
}

TEST(ReportRankings, UpDownAndTheBiggestMovers) {
    using K = RankChangeKind;
    ReportRankings rankings;
    rankings.domains = {"a.test"};
    rankings.changes = {Move(K::Up, "p1", "9", "8"),  Move(K::Down, "p2", "2", "12"), Move(K::Entered, "p3", "", "1"),
                        Move(K::Left, "p4", "3", ""), Move(K::Up, "p5", "30", "4"),   Move(K::Down, "p6", "1", "2"),
                        Move(K::Up, "p7", "12", "2"), Move(K::Up, "p8", "20", "19"),  Move(K::Down, "p9", "5", "7")};
    EXPECT_EQ(rankings.PhrasesUp(), 5u);   // up and entered
    EXPECT_EQ(rankings.PhrasesDown(), 4u); // down and left
    std::vector<std::string> movers;
    for (const RankChange& move : rankings.BiggestMovers())
        movers.push_back(move.phrase);
    // Largest first; equal moves in the run's order; entered and left have no size.
    EXPECT_EQ(movers, (std::vector<std::string>{"p5", "p2", "p7", "p9", "p1"}));
}

} // namespace

} // namespace veltrane
