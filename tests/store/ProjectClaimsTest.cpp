// Due projects and the claims of monitors sharing one history, on SQLite and PostgreSQL: a
// project is due until a complete run since its schedule's time; three claimers racing over
// twenty due projects take each exactly once; a lease keeps others off while it is renewed
// and lets the next one in when it lapses; the outbox is leased to one sender at a time.

#include "HistoryBackends.h"

#include "core/ScheduleTimes.h"
#include "store/ProjectClaims.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace veltrane {
namespace {

class ProjectClaimsTest : public HistoryBackendTest {};

Project HourlyProject(const std::string& name) {
    Project project;
    project.name = name;
    project.site = name + ".example";
    project.linkList = "/data/" + name + ".csv";
    project.schedule = {ScheduleKind::EveryHours, 1, 0, 0, 0};
    return project;
}

void FinishedRun(HistoryStore& history, const std::string& project, RunKind kind, RunState state) {
    history.FinishRun(history.BeginRun(kind, project, "", "", true, project), state);
}

std::time_t Now() {
    return std::time(nullptr);
}

TEST_P(ProjectClaimsTest, ProjectIsDueUntilACompleteRunOfEachListSinceTheScheduleTime) {
    HistoryStore history(location_);
    ProjectStore projects(history);
    Project both = HourlyProject("both");
    both.phrases = {"garden tools"};
    Project unscheduled = HourlyProject("unscheduled");
    unscheduled.schedule = {};
    Project empty = HourlyProject("empty");
    empty.linkList.clear();
    for (const Project& p : {both, unscheduled, empty})
        projects.Add(p);
    ProjectClaims claims(history, "test");
    const std::time_t now = Now();
    EXPECT_EQ(claims.Due(now), std::vector<std::string>{"both"});

    FinishedRun(history, "both", RunKind::Backlinks, RunState::Complete);
    EXPECT_TRUE(ProjectIsDue(both, history, now)) << "the phrases have not run";
    FinishedRun(history, "both", RunKind::Keywords, RunState::Incomplete);
    EXPECT_TRUE(ProjectIsDue(both, history, now)) << "an incomplete run is no run";
    FinishedRun(history, "both", RunKind::Keywords, RunState::Complete);
    EXPECT_FALSE(ProjectIsDue(both, history, now));
    EXPECT_TRUE(claims.Due(now).empty());
    // The next hour's time has come and the runs are older.
    EXPECT_EQ(claims.Due(*NextScheduleTime(both.schedule, now)), std::vector<std::string>{"both"});
}

TEST_P(ProjectClaimsTest, ThreeClaimersTakeEachOfTwentyDueProjectsOnce) {
    {
        HistoryStore history(location_);
        ProjectStore projects(history);
        for (int i = 0; i < 20; ++i)
            projects.Add(HourlyProject("p" + std::to_string(i)));
    }
    const std::time_t now = Now();
    std::mutex lock;
    std::map<std::string, std::vector<std::string>> takenBy; // project: claimers
    const auto claimer = [&](const std::string& me) {
        HistoryStore history(location_);
        ProjectClaims claims(history, me);
        for (const std::string& name : claims.Due(now))
            if (claims.Claim(name, 60, now)) {
                const std::lock_guard guard(lock);
                takenBy[name].push_back(me);
            }
    };
    std::vector<std::thread> threads;
    for (const char* me : {"a", "b", "c"})
        threads.emplace_back(claimer, me);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(takenBy.size(), 20u);
    for (const auto& [name, claimers] : takenBy)
        EXPECT_EQ(claimers.size(), 1u) << name;
    HistoryStore history(location_);
    ProjectClaims late(history, "d");
    EXPECT_FALSE(late.Claim("p7", 60, now + 30)) << "every lease is live";
    EXPECT_EQ(late.Holder("p7", now), takenBy["p7"].front());
}

TEST_P(ProjectClaimsTest, LeaseHoldsWhileRenewedAndLapsesWhenNot) {
    HistoryStore history(location_);
    ProjectStore(history).Add(HourlyProject("site"));
    ProjectClaims first(history, "first");
    ProjectClaims second(history, "second");
    const std::time_t now = Now();
    ASSERT_TRUE(first.Claim("site", 10, now));
    EXPECT_FALSE(second.Claim("site", 10, now + 5));
    EXPECT_FALSE(second.Renew("site", 10, now + 5)) << "a lease is renewed by its holder only";
    EXPECT_TRUE(first.Renew("site", 10, now + 8));
    EXPECT_FALSE(second.Claim("site", 10, now + 15)) << "renewed until now + 18";
    // The first stopped renewing (it died): the second takes the project over.
    EXPECT_TRUE(second.Claim("site", 10, now + 19));
    EXPECT_EQ(second.Holder("site", now + 19), "second");
    EXPECT_FALSE(first.Renew("site", 10, now + 20));
    first.Release("site", now + 3600); // not its claim: nothing changes
    EXPECT_EQ(second.Holder("site", now + 20), "second");

    // A claimer that held it ran it meanwhile: released, it is not due, and nobody runs it again.
    FinishedRun(history, "site", RunKind::Backlinks, RunState::Complete);
    second.Release("site", now + 3600);
    EXPECT_EQ(second.Holder("site", now + 20), "");
    EXPECT_FALSE(first.Claim("site", 10, now + 21));
}

TEST_P(ProjectClaimsTest, OutboxRowsGoToOneSenderAtATime) {
    HistoryStore history(location_);
    ProjectStore projects(history);
    projects.Add(HourlyProject("site"));
    const long long run = history.BeginRun(RunKind::Backlinks, "site", "", "", true, "site");
    history.FinishRun(run, RunState::Complete);
    projects.AddAlerts({"site", "site.example", run, 0, {{AlertRule::Lost, "http://a/", "OK", "Link Not Found"}}},
                       {AlertChannelKind::Mail, AlertChannelKind::Webhook});
    const std::vector<UnsentBatch> mine = projects.ClaimUnsent("site", "first", 1);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_TRUE(projects.ClaimUnsent("site", "second", 60).empty()) << "both rows are leased to the first";
    projects.MarkSent(mine[0]);
    projects.MarkFailed(mine[1], "refused");
    // The failed row is free again at once; the sent one never comes back.
    const std::vector<UnsentBatch> retried = projects.ClaimUnsent("site", "second", 1);
    ASSERT_EQ(retried.size(), 1u);
    EXPECT_EQ(retried[0].channel, mine[1].channel);
    // A sender that died lets its lease lapse.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const std::vector<UnsentBatch> lapsed = projects.ClaimUnsent("site", "third", 60);
    ASSERT_EQ(lapsed.size(), 1u);
    EXPECT_EQ(lapsed[0].alertIds, retried[0].alertIds);
    EXPECT_EQ(projects.Unsent("site").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ProjectClaimsTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
} // namespace veltrane
