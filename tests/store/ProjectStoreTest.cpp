// Projects in the history, on SQLite and PostgreSQL: a definition comes back whole, names are
// unique, removal takes the alerts and the outbox along; the outbox sends each alert once per
// channel; a schema-2 store gains the project tables in place, a schema-4 one the report mail's.

#include "HistoryBackends.h"
#include "RawStore.h"

#include "store/HistorySchema.h"
#include "store/ProjectStore.h"

namespace veltrane {
namespace {

// Checks ProjectStore through its public calls on top of a HistoryStore opened at the fixture's
// location_, so what is read back has been through the database. The two behaviour tests keep one
// history open throughout. The two upgrade tests go in steps: a current store writes rows and is
// closed by its scope, RawStore turns the tables back to an older layout with plain SQL, a
// read-only open must leave that layout alone, and a writing open must bring it up to date with
// the rows intact. Those scopes have to stay in that order, since each step works on what the one
// before left.
Project NamedProject(const std::string& name, const std::string& site = {}) {
    Project project;
    project.name = name;
    project.site = site;
    return project;
}

// Tests assert exact totals, such as one run in the whole history, so location_ has to name an
// empty store at the start of each test.
class ProjectStoreTest : public HistoryBackendTest {};

// The whole project is compared with ==, so a field added to Project is covered only once it gets
// a value here that differs from its default. The blank phrase between two others shows that a
// list keeps its empty entries and their places.
Project FullProject() {
    Project p;
    p.name = "Garden · shop";
    p.site = "https://www.garden.example/";
    p.linkList = "/data/links.csv";
    p.details = false;
    p.workers = 7;
    p.perHost = 1;
    p.sameDomainRule = false;
    p.phrases = {"garden tools", "", "spades"};
    p.authority = AuthoritySource::OpenPageRank;
    p.search = SearchSource::Serper;
    p.links = LinkSource::Moz;
    p.rankDomain = "garden.example";
    p.competitors = {"tools.example", "spade.example"};
    p.markets = {"us-en", "de-de"};
    p.depth = 50;
    p.schedule = {ScheduleKind::Weekly, 0, 3, 7, 5};
    p.rules.Clear(AlertRule::Lost);
    p.rules.Set(AlertRule::Anchor);
    p.rules.Set(AlertRule::RankDrop, 9);
    p.channels = {{"a@garden.example", "b@garden.example"}, "alerts@garden.example", "smtps://mail.example:465",
                  "alerts", true, "https://hooks.example/x", WebhookFormat::Discord};
    p.report = {ReportEvery::Weekly, {"client@garden.example"}};
    return p;
}

TEST_P(ProjectStoreTest, ProjectsComeBackWholeAndGoWithTheirAlerts) {
    HistoryStore history(location_);
    ProjectStore projects(history);
    const Project full = FullProject();
    projects.Add(full);
    Project plain;
    plain.name = "another";
    plain.site = "b.example";
    projects.Add(plain);
    // Names are unique: adding the same definition a second time throws instead of replacing the
    // first.
    EXPECT_THROW(projects.Add(plain), HistoryError);
    EXPECT_EQ(projects.Find(full.name), full);
    ASSERT_EQ(projects.All().size(), 2u);
    // Order of adding and byte order ('G' before 'a') both put this project first; a sort that
    // ignores case would put "another" there.
    EXPECT_EQ(projects.All()[0].name, "Garden · shop");
    EXPECT_EQ(projects.Find("another")->rules, DefaultAlertRules());

    Project changed = full;
    changed.channels.webhookUrl.clear();
    const long long run = history.BeginRun(RunKind::Backlinks, "garden.example", "", "", true, full.name);
    history.FinishRun(run, RunState::Complete);
    EXPECT_EQ(history.Run(run)->project, full.name);
    // One alert for two channels makes two waiting entries, one for mail and one for the webhook.
    projects.AddAlerts({full.name, full.site, run, 0, {{AlertRule::Lost, "http://x/", "OK", "Link Not Found"}}},
                       {AlertChannelKind::Mail, AlertChannelKind::Webhook});
    EXPECT_EQ(projects.UnsentCount(full.name), 2);
    // The webhook went from the project: what waited for it goes too.
    EXPECT_TRUE(projects.Update(changed));
    EXPECT_EQ(projects.Find(full.name), changed);
    // Of the two entries only the mail one is left, because Update drops those of a channel the
    // new definition no longer has.
    EXPECT_EQ(projects.UnsentCount(full.name), 1);
    // Update does not add: an unknown name gives false.
    EXPECT_FALSE(projects.Update(NamedProject("nobody")));

    EXPECT_TRUE(projects.Remove(full.name));
    EXPECT_FALSE(projects.Remove(full.name));
    EXPECT_FALSE(projects.Find(full.name));
    EXPECT_EQ(projects.AlertCount(full.name), 0);
    EXPECT_EQ(history.Run(run)->project, full.name); // the run stays in the history
}

TEST_P(ProjectStoreTest, OutboxSendsEachAlertOncePerChannelOldestRunFirst) {
    HistoryStore history(location_);
    ProjectStore projects(history);
    projects.Add(NamedProject("p", "p.example"));
    const std::vector<Alert> first = {{AlertRule::Lost, "http://a/", "OK", "Link Not Found"},
                                      {AlertRule::Nofollow, "http://b/", "", "nofollow"}};
    const std::vector<Alert> second = {{AlertRule::Recovered, "http://a/", "Link Not Found", "OK"}};
    // Runs 2 and 3 were never begun in this history; AddAlerts takes the run numbers as they are
    // given.
    projects.AddAlerts({"p", "p.example", 2, 1, first}, {AlertChannelKind::Mail, AlertChannelKind::Webhook});
    projects.AddAlerts({"p", "p.example", 3, 2, second}, {AlertChannelKind::Mail, AlertChannelKind::Webhook});
    std::vector<UnsentBatch> unsent = projects.Unsent("p");
    // Unsent groups by channel and run, not by alert: two channels times two runs make four
    // batches, in the order mail 2, mail 3, webhook 2, webhook 3. The two alerts of run 2 share a
    // batch.
    ASSERT_EQ(unsent.size(), 4u);
    EXPECT_EQ(unsent[0].channel, AlertChannelKind::Mail);
    EXPECT_EQ(unsent[0].batch.run, 2);
    EXPECT_EQ(unsent[0].batch.previousRun, 1);
    EXPECT_EQ(unsent[0].batch.site, "p.example");
    EXPECT_EQ(unsent[0].batch.alerts, first);
    EXPECT_EQ(unsent[1].batch.alerts, second);
    EXPECT_EQ(unsent[2].channel, AlertChannelKind::Webhook);

    // Index 0 is mail for run 2 and index 2 is the webhook for run 2, so the same alerts succeed
    // on one channel and fail on the other.
    projects.MarkSent(unsent[0]);
    projects.MarkFailed(unsent[2], "connection refused");
    unsent = projects.Unsent("p");
    ASSERT_EQ(unsent.size(), 3u);
    EXPECT_EQ(unsent[0].batch.run, 3); // mail: run 2 went, run 3 waits
    EXPECT_EQ(unsent[1].channel, AlertChannelKind::Webhook);
    EXPECT_EQ(unsent[1].batch.alerts, first); // failed: it waits
    for (const UnsentBatch& batch : unsent)
        projects.MarkSent(batch);
    EXPECT_TRUE(projects.Unsent("p").empty());
    // Sending empties the outbox but keeps the alerts themselves: two of run 2 and one of run 3.
    EXPECT_EQ(projects.AlertCount("p"), 3);
}

// A store as schema 2 wrote it: no project column on the runs, no project or rank tables.
void MakeSchemaTwo(const std::string& location) {
    RawStore raw(location);
    // Indexes go before tables and columns: SQLite drops a table's indexes along with it, so a
    // later DROP INDEX would fail, and it refuses to drop a column that is still indexed.
    for (const char* index : {"history_projects_name", "history_runs_project", "history_alerts_project",
                              "history_outbox_unsent", "history_rank_slots_phrase"})
        raw.Exec(std::string("DROP INDEX ") + index);
    for (const char* table : {"history_projects", "history_alerts", "history_outbox", "history_rank_slots",
                              "history_rank_results", "history_rank_features", "history_report_mail"})
        raw.Exec(std::string("DROP TABLE ") + table);
    raw.Exec("DELETE FROM history_codes WHERE domain = 'serp_feature' OR (domain = 'run_kind' AND name = 'rank')");
    raw.Exec("ALTER TABLE history_runs DROP COLUMN project");
    raw.Exec("DELETE FROM history_codes WHERE domain IN ('alert_rule', 'alert_channel')");
    // This stored number is what SchemaOnDisk reports, so it has to agree with the layout made
    // above.
    raw.Exec("UPDATE history_meta SET value = '2' WHERE name = 'schema'");
}

TEST_P(ProjectStoreTest, SchemaTwoStoreGainsProjectsInPlace) {
    long long run = 0;
    {
        HistoryStore history(location_);
        run = history.BeginRun(RunKind::Backlinks, "a.example", "authority=toolbar", "details", true);
        history.AddLinkRows(run, {CheckedLink{"http://x.example/", true, LinkStatus::OK, "tools", 3, {}}});
        history.FinishRun(run, RunState::Complete);
    }
    MakeSchemaTwo(location_);
    {
        // A reader leaves it as it is and reads its runs.
        HistoryStore reader(location_, HistoryAccess::Read);
        EXPECT_EQ(reader.SchemaOnDisk(), 2);
        EXPECT_EQ(reader.Runs().size(), 1u);
        // Filtering by project gives an empty list here, not an error, although the runs have no
        // project column yet.
        EXPECT_TRUE(reader.Runs({{}, {}, "p"}).empty());
        // A read-only history does not gain the project tables, so a ProjectStore cannot be built
        // on it.
        EXPECT_THROW(ProjectStore{reader}, HistoryError);
    }
    // Opened without HistoryAccess::Read, the store is upgraded by the constructor itself.
    HistoryStore history(location_);
    EXPECT_EQ(history.SchemaOnDisk(), HistoryStore::SchemaVersion());
    ASSERT_EQ(history.Runs().size(), 1u);
    EXPECT_EQ(history.Runs()[0].project, "");
    EXPECT_EQ(history.LinkRows(run).size(), 1u);
    EXPECT_EQ(history.LinkRows(run)[0].linkText, "tools");
    ProjectStore projects(history);
    projects.Add(NamedProject("p", "a.example"));
    const long long next = history.BeginRun(RunKind::Backlinks, "a.example", "", "", true, "p");
    // Run numbers carry on after the upgrade, so a new run cannot take the id of an old one.
    EXPECT_GT(next, run);
    EXPECT_EQ(history.Runs({{}, {}, "p"}).size(), 1u);
    RawStore raw(location_);
    EXPECT_EQ(raw.Value("SELECT value FROM history_meta WHERE name = 'schema'").toString(),
              QString::number(kHistorySchema));
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_rank_slots").toInt(), 0);
    // MakeSchemaTwo deleted these codes, so the upgrade must have put back exactly one row for
    // each rule.
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_codes WHERE domain = 'alert_rule'").toInt(),
              static_cast<int>(kAlertRuleCount));
}

// A schema-4 store: every row stays, its projects (with definitions written before reports
// were mailed) read as having none, and the first writer adds the report periods' table.
TEST_P(ProjectStoreTest, SchemaFourStoreKeepsItsRowsAndGainsReportPeriods) {
    long long run = 0;
    {
        HistoryStore history(location_);
        ProjectStore projects(history);
        projects.Add(NamedProject("p", "p.example"));
        run = history.BeginRun(RunKind::Backlinks, "p.example", "", "", true, "p");
        history.AddLinkRows(run, {CheckedLink{"http://x.example/", true, LinkStatus::OK, "tools", 3, {}}});
        history.FinishRun(run, RunState::Complete);
        projects.AddAlerts({"p", "p.example", run, 0, {{AlertRule::Lost, "http://x/", "OK", "Link Not Found"}}},
                           {AlertChannelKind::Mail});
    }
    {
        RawStore raw(location_);
        raw.Exec("DROP TABLE history_report_mail");
        // Cuts the report part out of the stored JSON by its exact text, as written for a project
        // without a report. If that text ever changes, nothing is replaced, and the LIKE count
        // below fails instead of letting the test go on with a definition that is not old.
        raw.Exec("UPDATE history_projects SET definition = replace(definition, "
                 "',\"report\":{\"every\":\"\",\"to\":[]}', '')");
        EXPECT_EQ(raw.Value("SELECT count(*) FROM history_projects WHERE definition LIKE '%report%'").toInt(), 0);
        raw.Exec("UPDATE history_meta SET value = '4' WHERE name = 'schema'");
    }
    {
        HistoryStore reader(location_, HistoryAccess::Read);
        EXPECT_EQ(reader.SchemaOnDisk(), 4);
        EXPECT_EQ(reader.LinkRows(run).size(), 1u);
    }
    {
        // What project show and a project's report open: upgraded first, so the project is found.
        const std::unique_ptr<HistoryStore> opened = OpenHistoryOfProjects(location_);
        EXPECT_EQ(opened->SchemaOnDisk(), kHistorySchema);
        ASSERT_TRUE(ProjectStore(*opened).Find("p"));
    }
    // The upgrade took place in the block above, so this open finds a current schema and must
    // leave the rows as they are.
    HistoryStore history(location_);
    EXPECT_EQ(history.SchemaOnDisk(), kHistorySchema);
    EXPECT_EQ(history.LinkRows(run).size(), 1u);
    ProjectStore projects(history);
    ASSERT_TRUE(projects.Find("p"));
    // A definition with no report key reads as a default ProjectReport.
    EXPECT_EQ(projects.Find("p")->report, ProjectReport{});
    EXPECT_EQ(projects.AlertCount("p"), 1);
    EXPECT_EQ(projects.UnsentCount("p"), 1);

    EXPECT_EQ(projects.LastReportPeriod("p"), "");
    projects.SetLastReportPeriod("p", "2026-11-01");
    // The second call replaces the first period; one value is kept per project.
    projects.SetLastReportPeriod("p", "2026-12-01");
    EXPECT_EQ(projects.LastReportPeriod("p"), "2026-12-01");
    EXPECT_EQ(projects.LastReportPeriod("another"), "");
    EXPECT_TRUE(projects.Remove("p"));
    projects.Add(NamedProject("p", "p.example"));
    // Remove has to take the report period along, or the new "p" would start with "2026-12-01".
    EXPECT_EQ(projects.LastReportPeriod("p"), ""); // a new project of an old name starts afresh
}

// Without this line the TEST_P bodies would not run; with it the four tests run on both backends,
// eight in all.
INSTANTIATE_TEST_SUITE_P(Stores, ProjectStoreTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
} // namespace veltrane
