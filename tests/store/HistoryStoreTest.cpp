// The history store on SQLite and PostgreSQL: rows come back as they went in, runs are found
// and pruned, a dead run is marked interrupted with its rows, and bad stores are refused
// without being touched.

#include "HistoryBackends.h"
#include "RawStore.h"

#include "store/HistoryStore.h"
#include "store/RunRecorder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace veltrane {

namespace {

CheckedLink Link(std::string url, LinkStatus status, std::string text, std::optional<int> rank) {
    CheckedLink link;
    link.url = std::move(url);
    link.checked = true;
    link.status = status;
    link.linkText = std::move(text);
    link.pageRank = rank;
    return link;
}

std::vector<CheckedLink> SampleLinks() {
    CheckedLink detailed = Link("http://a.example/p?x=1&y=\xc3\xa9", LinkStatus::OK, "caf\xc3\xa9 <b>site</b>", 4);
    detailed.details = {301, "http://a.example/final", {"nofollow", "sponsored"}, {"noindex", "nofollow"}, LinkType::Image, "Banner"};
    CheckedLink unchecked;
    unchecked.url = "http://c.example/";
    CheckedLink failed = Link("http://d.example/", LinkStatus::DownloadError, "", std::nullopt);
    failed.details.httpStatus = 404;
    return {detailed, Link("http://b.example/", LinkStatus::LinkNotFound, "", std::nullopt), unchecked, failed,
            Link("http://b.example/", LinkStatus::Duplicate, "", 0)};
}

std::vector<PhraseResults> SamplePhrases() {
    PhraseResults first;
    first.phrase = "garden tools";
    first.statistics = StatisticsCellOf("1,230 results");
    first.averageBacklinks = 12;
    first.averagePageRank = 3;
    first.AddResult(1, "Tools <b>R</b> Us", "http://tools.example/", RankCellOf("5")).backlinks = CountCellOf("1,000");
    first.AddResult(2, "Spades", "http://spade.example/", RankCellOf("")).siteLinks = CountCellOf("7");
    // Texts that are not the plain form of their number, or no number at all, come back as shown.
    KeywordResult& odd = first.AddResult(3, "Rakes", "http://rake.example/", RankCellOf(" 07"));
    odd.backlinks = CountCellOf("32,81k");
    odd.siteLinks = CountCellOf("1234");
    first.AddResult(4, "Hoes", "http://hoe.example/", RankCellOf("-5")).backlinks = CountCellOf("0");
    PhraseResults empty;
    empty.phrase = "";
    empty.statistics = StatisticsCellOf("");
    return {first, empty};
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs sql on the store behind the program's back.
void RawSql(const std::string& location, const std::string& sql) {
    RawStore(location).Exec(sql);
}

using HistoryStoreTest = HistoryBackendTest;

TEST_P(HistoryStoreTest, RowsComeBackAsTheyWentIn) {
    HistoryStore store(location_);
    const long long links = store.BeginRun(RunKind::Backlinks, "example.com", "authority=toolbar", "details", true);
    const std::vector<CheckedLink> rows = SampleLinks();
    store.AddLinkRows(links, {rows.begin(), rows.begin() + 2});
    store.AddLinkRows(links, {rows.begin() + 2, rows.end()});
    store.FinishRun(links, RunState::Complete);
    const long long keywords = store.BeginRun(RunKind::Keywords, "garden tools\n", "search=page", "", false);
    store.AddPhrases(keywords, SamplePhrases());
    store.FinishRun(keywords, RunState::Interrupted);

    EXPECT_EQ(store.LinkRows(links), rows);
    const std::vector<PhraseResults> phrases = store.Phrases(keywords);
    ASSERT_EQ(phrases.size(), 2u);
    EXPECT_EQ(KeywordTableRows(phrases).size(), KeywordTableRows(SamplePhrases()).size());
    for (std::size_t i = 0; i < KeywordTableRows(phrases).size(); ++i)
        EXPECT_EQ(KeywordTableRows(phrases)[i].cells, KeywordTableRows(SamplePhrases())[i].cells) << i;
    EXPECT_EQ(phrases, SamplePhrases());
    EXPECT_EQ(phrases[0].averageSiteLinks, std::nullopt);

    const std::vector<RunRecord> runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, keywords);
    EXPECT_EQ(runs[0].state, RunState::Interrupted);
    EXPECT_EQ(runs[0].rows, 4);
    EXPECT_EQ(runs[1].state, RunState::Complete);
    EXPECT_EQ(runs[1].rows, 5);
    EXPECT_TRUE(runs[1].details);
    EXPECT_EQ(runs[1].target, "example.com");
    EXPECT_EQ(runs[1].sources, "authority=toolbar");
    EXPECT_EQ(runs[1].started.size(), std::string("2026-12-07T09:30:00Z").size());
    EXPECT_FALSE(runs[1].finished.empty());
}

// The reading of URL and status alone, which the link profile makes of every run, gives what the
// whole rows hold: a never-checked row has no status, and a URL the store keeps encoded (a byte
// that is no UTF-8, a '%') comes back as it went in.
TEST_P(HistoryStoreTest, RowStatusesAreThoseOfTheWholeRows) {
    HistoryStore store(location_);
    const long long run = store.BeginRun(RunKind::Backlinks, "example.com", "authority=toolbar", "", false);
    std::vector<CheckedLink> rows = SampleLinks();
    rows.push_back(Link("http://e.example/caf\xe9%41", LinkStatus::OK, "", std::nullopt));
    store.AddLinkRows(run, rows);
    store.FinishRun(run, RunState::Complete);
    using Status = std::pair<std::string, std::optional<LinkStatus>>;
    std::vector<Status> expected;
    for (const CheckedLink& row : rows)
        expected.emplace_back(row.url, row.checked ? std::optional<LinkStatus>(row.status) : std::nullopt);
    std::vector<Status> read;
    store.ForEachLinkRowStatus(run, [&read](std::string_view url, std::optional<LinkStatus> status) {
        read.emplace_back(std::string(url), status);
    });
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read[2].second, std::nullopt);
}

TEST_P(HistoryStoreTest, FindsRunsByKindSiteAndPredecessor) {
    HistoryStore store(location_);
    auto run = [&](RunKind kind, const std::string& target, RunState state) {
        const long long id = store.BeginRun(kind, target, "", "", false);
        store.FinishRun(id, state);
        return id;
    };
    const long long a1 = run(RunKind::Backlinks, "a.com", RunState::Complete);
    run(RunKind::DeepLink, "b.com", RunState::Complete);
    run(RunKind::Backlinks, "a.com", RunState::Interrupted);
    const long long incomplete = run(RunKind::Backlinks, "a.com", RunState::Incomplete);
    const long long k = run(RunKind::Keywords, "a.com", RunState::Complete);
    const long long a2 = run(RunKind::DeepLink, "a.com", RunState::Complete);

    EXPECT_EQ(store.Runs({true, "", ""}).size(), 5u);
    EXPECT_EQ(store.Runs({false, "", ""}).size(), 1u);
    const std::vector<RunRecord> site = store.Runs({std::nullopt, "http://WWW.A.com:8080/x", ""});
    ASSERT_EQ(site.size(), 4u);
    EXPECT_EQ(site.front().id, a2);
    EXPECT_EQ(store.Run(incomplete)->state, RunState::Incomplete);
    const auto previous = store.PreviousLinkRun(*store.Run(a2));
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->id, a1) << "the incomplete and interrupted runs and the keyword run are passed over";
    EXPECT_EQ(store.PreviousLinkRun(*store.Run(a2), true)->id, incomplete) << "any state: the newest run of the site";
    EXPECT_FALSE(store.PreviousLinkRun(*store.Run(a1)));
    EXPECT_FALSE(store.PreviousLinkRun(*store.Run(a1), true));
    EXPECT_FALSE(store.Run(k + 100));
}

TEST_P(HistoryStoreTest, PhrasesAreComparedAcrossAnyRunThatHoldsThem) {
    HistoryStore store(location_);
    auto run = [&](const std::vector<std::string>& phrases, RunState state) {
        const long long id = store.BeginRun(RunKind::Keywords, "", "", "", false);
        std::vector<PhraseResults> blocks;
        for (const std::string& text : phrases)
            blocks.push_back(PhraseResults{text, {}, {}, {}, {}, {}});
        store.AddPhrases(id, blocks);
        store.FinishRun(id, state);
        return id;
    };
    const long long withBoth = run({"alpha", "beta"}, RunState::Complete);
    const long long alphaOnly = run({"alpha"}, RunState::Complete);
    run({"beta"}, RunState::Failed);
    const long long latest = run({"alpha", "beta"}, RunState::Complete);
    EXPECT_EQ(store.PreviousRunWithPhrase(latest, "alpha")->id, alphaOnly);
    EXPECT_EQ(store.PreviousRunWithPhrase(latest, "beta")->id, withBoth);
    EXPECT_FALSE(store.PreviousRunWithPhrase(latest, "gamma"));
}

TEST_P(HistoryStoreTest, PruneKeepsTheNewestRuns) {
    HistoryStore store(location_);
    std::vector<long long> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(store.BeginRun(RunKind::Backlinks, "a.com", "", "", false));
        store.AddLinkRows(ids.back(), SampleLinks());
        store.FinishRun(ids.back(), RunState::Complete);
    }
    EXPECT_EQ(store.PruneOlderThan(1), 0);
    EXPECT_EQ(store.PruneKeep(2), 2);
    const std::vector<RunRecord> runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].id, ids[2]);
    EXPECT_TRUE(store.LinkRows(ids[0]).empty());
    EXPECT_EQ(store.LinkRows(ids[3]), SampleLinks());
    EXPECT_EQ(store.PruneKeep(0), 2);
    EXPECT_TRUE(store.Runs().empty());
}

// A process that dies in the middle of a run leaves its written batches and the runs before.
TEST_P(HistoryStoreTest, RunOfADeadProcessIsInterruptedWithItsRows) {
    long long earlier = 0;
    {
        HistoryStore store(location_);
        earlier = store.BeginRun(RunKind::Backlinks, "a.com", "", "", false);
        store.AddLinkRows(earlier, SampleLinks());
        store.FinishRun(earlier, RunState::Complete);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        {
            RunRecorder recorder(location_, {RunKind::Backlinks, "a.com", "", "", false, ""}, {});
            for (std::size_t i = 0; i < RunRecorder::kBatchRows + 3; ++i)
                recorder.Add(Link("http://p" + std::to_string(i) + ".example/", LinkStatus::OK, "x", 1));
            // Killed while the next page stalls: the rows checked before are in the store.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ::_exit(recorder.Recording() ? 0 : 1); // no Finish, no destructor: as if killed
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    HistoryStore store(location_);
    const std::vector<RunRecord> runs = store.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, RunState::Interrupted);
    EXPECT_EQ(runs[0].rows, static_cast<long long>(RunRecorder::kBatchRows + 3));
    EXPECT_EQ(store.LinkRows(runs[0].id).size(), RunRecorder::kBatchRows + 3);
    EXPECT_EQ(runs[1].state, RunState::Complete);
    EXPECT_EQ(store.LinkRows(earlier), SampleLinks());
}

// A store written before the incomplete state came lists no code for it: a reader leaves the
// store as it is, the first writer adds the code, and the runs read as they did.
TEST_P(HistoryStoreTest, AStoreWithoutTheIncompleteCodeGainsItFromAWriter) {
    long long id = 0;
    {
        HistoryStore store(location_);
        id = store.BeginRun(RunKind::Backlinks, "a.com", "authority=toolbar", "", false);
        store.FinishRun(id, RunState::Complete);
    }
    const std::string codeCount = "SELECT count(*) FROM history_codes WHERE domain = 'run_state'";
    RawStore raw(location_);
    raw.Exec("DELETE FROM history_codes WHERE domain = 'run_state' AND code = 5");
    ASSERT_EQ(raw.Value(codeCount).toInt(), 4);
    {
        HistoryStore reader(location_, HistoryAccess::Read);
        EXPECT_EQ(reader.Run(id)->state, RunState::Complete);
    }
    EXPECT_EQ(raw.Value(codeCount).toInt(), 4) << "a reader writes nothing";
    HistoryStore writer(location_);
    EXPECT_EQ(raw.Value(codeCount).toInt(), 5);
    EXPECT_EQ(raw.Value("SELECT name FROM history_codes WHERE domain = 'run_state' AND code = 5").toString(),
              "incomplete");
    const long long later = writer.BeginRun(RunKind::Backlinks, "a.com", "authority=toolbar", "", false);
    writer.FinishRun(later, RunState::Incomplete);
    EXPECT_EQ(writer.Run(later)->state, RunState::Incomplete);
    EXPECT_EQ(writer.Run(id)->state, RunState::Complete);
}

TEST_P(HistoryStoreTest, NewerSchemaIsRefusedAndLeftAlone) {
    { HistoryStore store(location_); }
    RawSql(location_, "UPDATE history_meta SET value = '99' WHERE name = 'schema'");
    try {
        HistoryStore store(location_);
        FAIL() << "a newer schema was opened";
    } catch (const HistoryError& e) {
        EXPECT_NE(std::string(e.what()).find(location_), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    RawSql(location_, "UPDATE history_meta SET value = '" + std::to_string(HistoryStore::SchemaVersion()) +
                          "' WHERE name = 'schema'");
    HistoryStore store(location_);
    EXPECT_TRUE(store.Runs().empty());
}

// Schema numbers that are no version this program knows: refused as damaged or newer, never
// read as some other number, and the store still opens once the number is right again.
TEST_P(HistoryStoreTest, OddSchemaNumbersAreRefusedWithTheirReason) {
    { HistoryStore store(location_); }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"-1", "damaged"},        {"0", "damaged"},       {"4294967295", "damaged"}, {"4294967297", "damaged"},
        {"2x", "damaged"},        {"", "damaged"},        {" 2", "damaged"},
        {std::to_string(HistoryStore::SchemaVersion() + 1), "newer"},
        {"2147483647", "damaged"}, {"99999", "newer"},
    };
    for (const auto& [value, reason] : cases) {
        RawSql(location_, "UPDATE history_meta SET value = '" + value + "' WHERE name = 'schema'");
        try {
            HistoryStore store(location_);
            ADD_FAILURE() << "schema '" << value << "' was opened";
        } catch (const HistoryError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << value << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(location_), std::string::npos) << e.what();
        }
    }
    RawSql(location_, "UPDATE history_meta SET value = '" + std::to_string(HistoryStore::SchemaVersion()) +
                          "' WHERE name = 'schema'");
    EXPECT_TRUE(HistoryStore(location_).Runs().empty());
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryStoreTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// Files that are no history: each is named in the message, and its bytes stay as they were.
TEST(HistoryFileTest, FilesThatAreNoHistoryAreRefusedUntouched) {
    const auto folder = std::filesystem::temp_directory_path() / ("veltrane-badstore-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto other = folder / "other.sqlite";
    RawSql(other.string(), "CREATE TABLE notes (text TEXT)");
    const auto damaged = folder / "damaged.sqlite";
    { HistoryStore store(damaged.string()); }
    {
        std::string bytes = Slurp(damaged);
        std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes.substr(0, 100) << std::string(4000, 'x');
    }
    const auto text = folder / "notes.txt";
    std::ofstream(text) << "keyword,position\n";
    struct Case {
        std::filesystem::path path;
        std::string says;
    };
    for (const Case& c : {Case{text, "not a Veltrane history"}, Case{other, "not a Veltrane history"},
                          Case{damaged, "damaged"}}) {
        const std::string before = Slurp(c.path);
        try {
            HistoryStore store(c.path.string());
            store.Runs();
            ADD_FAILURE() << c.path << " was taken for a history";
        } catch (const HistoryError& e) {
            EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(Slurp(c.path), before) << c.path;
    }
    std::filesystem::remove_all(folder);
}

// The commands read the location saved in Settings as the windows do, under --db and VELTRANE_DB.
TEST(HistoryLocationTest, OptionThenVariableThenSavedThenDataFolder) {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("veltrane-location-" + std::to_string(::getpid()));
    std::filesystem::create_directories(config / "Veltrane");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::unsetenv("VELTRANE_DB");
    EXPECT_EQ(HistoryLocation(""), "/data/home/veltrane/history.sqlite");
    std::ofstream(config / "Veltrane" / "veltrane.conf") << "[history]\nlocation=/saved/runs.sqlite\n";
    EXPECT_EQ(HistoryLocation(""), "/saved/runs.sqlite");
    EXPECT_EQ(DefaultHistoryLocation(), "/data/home/veltrane/history.sqlite");
    ::setenv("VELTRANE_DB", "/x/team.sqlite", 1);
    EXPECT_EQ(HistoryLocation(""), "/x/team.sqlite");
    EXPECT_EQ(HistoryLocation("postgresql://me@db/h"), "postgresql://me@db/h");
    ::unsetenv("VELTRANE_DB");
    std::filesystem::remove(config / "Veltrane" / "veltrane.conf");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/me", 1);
    EXPECT_EQ(HistoryLocation(""), "/home/me/.local/share/veltrane/history.sqlite");
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(config);
}

TEST(HistoryLocationTest, PasswordInAddressIsRefusedWithoutShowingIt) {
    // Run where a location taken for a file would make its folders, to see that none is made.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("veltrane-address-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (const std::string location :
         {"postgresql://me:s3cret@127.0.0.1:1/h", "POSTGRESQL://me:s3cret@127.0.0.1:1/h",
          "postgresql://me@127.0.0.1:1/h?password=s3cret", "Postgres://me:s3/cret@127.0.0.1:99999/h",
          "postgresq://me:s3cret@127.0.0.1:1/h", "postgresql:/me:s3cret@127.0.0.1:1/h"}) {
        SCOPED_TRACE(location);
        try {
            HistoryStore store(location);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& e) {
            EXPECT_EQ(std::string(e.what()).find("s3"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "taken for a file";
    }
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

// The server's words reach a terminal through the message: its control bytes are shown as
// "\xNN", never sent.
TEST(HistoryServerTextTest, ControlBytesInTheServersMessagesAreShown) {
    auto raw = [](const std::string& text) { return text.find_first_of("\x1b\x07") != std::string::npos; };
    const std::string location = PostgresServer::Shared().NewDatabase();
    const std::string base = location.substr(0, location.rfind('/') + 1);
    try {
        HistoryStore store(base + "no%1B%5B2Jsuch%07db");
        ADD_FAILURE() << "opened";
    } catch (const HistoryError& e) {
        EXPECT_FALSE(raw(e.what())) << e.what();
        EXPECT_NE(std::string(e.what()).find("no\\x1B[2Jsuch\\x07db"), std::string::npos) << e.what();
    }

    HistoryStore(location, HistoryAccess::Write);
    RawStore(location).Exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                            "E'refused\\x1b]0;owned\\x07'; END $$ LANGUAGE plpgsql");
    RawStore(location).Exec("CREATE TRIGGER refuse BEFORE INSERT ON history_runs EXECUTE FUNCTION refuse()");
    HistoryStore store(location);
    try {
        store.BeginRun(RunKind::DeepLink, "site.test", "", "", false);
        ADD_FAILURE() << "a run began";
    } catch (const HistoryError& e) {
        EXPECT_FALSE(raw(e.what())) << e.what();
        EXPECT_NE(std::string(e.what()).find("refused\\x1B]0;owned\\x07"), std::string::npos) << e.what();
    }
}

} // namespace

} // namespace veltrane
