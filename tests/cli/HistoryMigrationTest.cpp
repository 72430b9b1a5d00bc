// A history written by the release before numbers were stored as numbers (schema 1): read as
// it stands by the history commands, migrated by the first opener that writes, with every
// output the same bytes as that release gave. On SQLite and on a throwaway PostgreSQL server.
//
// tests/data/history-schema1/history.sqlite and the expected outputs beside it were made by
// that release: two keyword runs (SerpApi), two backlinks runs with details and a link lost
// between them, and a deep link run (DataForSEO), all against veltrane-standin.

#include "ChildProcess.h"
#include "HistoryBackends.h"
#include "RawStore.h"

#include "store/HistoryStore.h"


namespace veltrane {

namespace {

const std::filesystem::path kFixture = std::filesystem::path(VELTRANE_TEST_DATA) / "history-schema1";

// The outputs the release wrote: file name, then the history command's arguments.
const std::vector<std::pair<std::string, std::vector<std::string>>>& ExpectedOutputs() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> outputs = {
        {"list.csv", {"list"}},
        {"show-1.csv", {"show", "1"}},
        {"show-2.csv", {"show", "2"}},
        {"show-3.csv", {"show", "3"}},
        {"show-4.csv", {"show", "4"}},
        {"show-5.csv", {"show", "5"}},
        {"show-2.json", {"show", "2", "--format", "json"}},
        {"show-4.json", {"show", "4", "--format", "json"}},
        {"changes-3-4.csv", {"changes", "3", "4"}},
        {"changes-1-2.csv", {"changes", "1", "2"}},
    };
    return outputs;
}

// The schema-1 tables as that release created them on PostgreSQL.
const std::vector<std::string> kSchemaOnePostgres = {
    "CREATE TABLE history_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE history_runs (id BIGSERIAL PRIMARY KEY, kind TEXT NOT NULL, started TEXT NOT NULL, finished TEXT, "
    "target TEXT NOT NULL, sources TEXT NOT NULL, options TEXT NOT NULL, details INTEGER NOT NULL, state TEXT NOT "
    "NULL, row_count BIGINT NOT NULL DEFAULT 0, host TEXT, pid INTEGER)",
    "CREATE TABLE history_links (run BIGINT NOT NULL, seq INTEGER NOT NULL, url TEXT NOT NULL, status INTEGER, "
    "link_text TEXT, page_rank INTEGER, http_status INTEGER, final_url TEXT, rel TEXT, robots TEXT, link_type "
    "INTEGER, anchor_text TEXT, PRIMARY KEY (run, seq))",
    "CREATE TABLE history_phrases (run BIGINT NOT NULL, seq INTEGER NOT NULL, phrase TEXT NOT NULL, statistics TEXT "
    "NOT NULL, avg_backlinks TEXT, avg_site_links TEXT, avg_page_rank TEXT, PRIMARY KEY (run, seq))",
    "CREATE TABLE history_results (run BIGINT NOT NULL, phrase_seq INTEGER NOT NULL, seq INTEGER NOT NULL, position "
    "INTEGER NOT NULL, title TEXT NOT NULL, url TEXT NOT NULL, backlinks TEXT NOT NULL, site_links TEXT NOT NULL, "
    "page_rank TEXT NOT NULL, PRIMARY KEY (run, phrase_seq, seq))",
};

// The fixture's rows in a fresh PostgreSQL database, in the release's schema-1 tables.
void LoadFixtureIntoPostgres(const std::string& location) {
    RawStore fixture((kFixture / "history.sqlite").string());
    RawStore target(location);
    for (const std::string& sql : kSchemaOnePostgres)
        target.Exec(sql);
    for (const auto& [table, columns] : std::vector<std::pair<std::string, int>>{
             {"history_meta", 2}, {"history_runs", 12}, {"history_links", 12}, {"history_phrases", 7},
             {"history_results", 9}}) {
        std::string marks;
        for (int c = 0; c < columns; ++c)
            marks += c == 0 ? "?" : ", ?";
        for (const auto& row : fixture.Rows(table))
            target.Exec("INSERT INTO " + table + " VALUES (" + marks + ")", row);
    }
    target.Exec("SELECT setval(pg_get_serial_sequence('history_runs', 'id'), (SELECT max(id) FROM history_runs))");
}

class HistoryMigrationTest : public HistoryBackendTest {
protected:
    void SetUp() override {
        HistoryBackendTest::SetUp();
        if (GetParam() == Backend::Sqlite)
            std::filesystem::copy_file(kFixture / "history.sqlite", location_);
        else
            LoadFixtureIntoPostgres(location_);
    }
    std::string History(const std::vector<std::string>& words, const std::string& name) {
        std::vector<std::string> args = {"history"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--db", location_});
        ChildProcess program(VELTRANE_PROGRAM_PATH, args, folder_, name,
                             {"XDG_CONFIG_HOME=" + (folder_ / "config").string(), "VELTRANE_DB"});
        EXPECT_EQ(program.Wait(), 0) << program.Stderr();
        return program.Stdout();
    }
    // Every output as the release wrote it.
    void ExpectTheReleasesOutputs(const std::string& when) {
        for (const auto& [file, words] : ExpectedOutputs())
            EXPECT_EQ(History(words, when + "-" + file), Slurp(kFixture / file)) << when << ": " << file;
    }
    std::string SchemaNumber() { return RawStore(location_).Value("SELECT value FROM history_meta").toString().toStdString(); }
};

TEST_P(HistoryMigrationTest, ReadersReadSchemaOneAndTheFirstWriterMigratesItKeepingEveryOutput) {
    ExpectTheReleasesOutputs("before");
    EXPECT_EQ(SchemaNumber(), "1") << "a reader migrated the store";
    const std::string backup = location_ + ".schema1.bak";
    EXPECT_FALSE(std::filesystem::exists(backup));

    EXPECT_EQ(HistoryStore(location_).SchemaOnDisk(), HistoryStore::SchemaVersion());
    EXPECT_EQ(SchemaNumber(), std::to_string(HistoryStore::SchemaVersion()));
    ExpectTheReleasesOutputs("after");
    {
        // Runs kept their ids; a new one comes after them.
        HistoryStore store(location_);
        const long long next = store.BeginRun(RunKind::Backlinks, "example.com", "", "", false);
        store.FinishRun(next, RunState::Complete);
        EXPECT_EQ(next, 6);
    }

    RawStore raw(location_);
    // Numbers in number columns, no markup, codes in place of names.
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_phrases WHERE avg_backlinks IS NULL").toInt(), 0);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_results WHERE backlinks IS NOT NULL AND page_rank IS NOT NULL")
                  .toInt(),
              36);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_results WHERE backlinks_text IS NOT NULL OR site_links_text IS "
                        "NOT NULL OR page_rank_text IS NOT NULL")
                  .toInt(),
              0);
    EXPECT_EQ(raw.Value("SELECT name FROM history_codes WHERE domain = 'link_status' AND code = 3").toString(),
              "Link Not Found");
    EXPECT_EQ(raw.Value("SELECT kind FROM history_runs WHERE id = 5").toInt(), 2);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_links").toInt(), 15 + 15 + 572);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_results").toInt(), 40);

    if (GetParam() == Backend::Sqlite) {
        // The copy beside the file is the release's store, still read as it was.
        ASSERT_TRUE(std::filesystem::exists(backup));
        EXPECT_EQ(RawStore(backup).Value("SELECT value FROM history_meta").toString(), "1");
        location_ = backup;
        EXPECT_EQ(History({"show", "5"}, "backup"), Slurp(kFixture / "show-5.csv"));
    }
}

// The migration's last step is refused (a trigger of the test's): everything it did before
// goes with it, and the store is the release's schema 1, whole, until a later open succeeds.
TEST_P(HistoryMigrationTest, AMigrationStoppedPartWayLeavesSchemaOneWhole) {
    {
        RawStore raw(location_);
        if (GetParam() == Backend::Sqlite) {
            raw.Exec("CREATE TRIGGER stop_migration BEFORE UPDATE ON history_meta BEGIN SELECT RAISE(ABORT, "
                     "'stopped by the test'); END");
        } else {
            raw.Exec("CREATE FUNCTION stop_migration() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'stopped by the "
                     "test'; END $$ LANGUAGE plpgsql");
            raw.Exec("CREATE TRIGGER stop_migration BEFORE UPDATE ON history_meta FOR EACH ROW EXECUTE FUNCTION "
                     "stop_migration()");
        }
    }
    try {
        HistoryStore store(location_);
        FAIL() << "the migration went through";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find("stopped by the test"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SchemaNumber(), "1");
    {
        RawStore raw(location_);
        const std::string tables = GetParam() == Backend::Sqlite ? "sqlite_master WHERE name" : "pg_tables WHERE tablename";
        EXPECT_EQ(raw.Value("SELECT count(*) FROM " + tables + " LIKE 'history_v1_%'").toInt(), 0);
        EXPECT_EQ(raw.Value("SELECT count(*) FROM " + tables + " = 'history_codes'").toInt(), 0);
        EXPECT_EQ(raw.Value("SELECT count(*) FROM history_links").toInt(), 15 + 15 + 572);
        raw.Exec("DROP TRIGGER stop_migration" + std::string(GetParam() == Backend::Sqlite ? "" : " ON history_meta"));
    }
    ExpectTheReleasesOutputs("stopped");
    HistoryStore store(location_);
    EXPECT_EQ(store.SchemaOnDisk(), HistoryStore::SchemaVersion());
    EXPECT_EQ(store.LinkRows(5).size(), 572u);
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryMigrationTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

} // namespace

} // namespace veltrane
