// Rank runs in the history, on SQLite and PostgreSQL: a run's phrases and markets come back
// whole; the earlier runs of a phrase in a market are the complete rank runs before, newest
// first; a schema-3 store is read as it is and gains the rank tables from its first writer.

#include "HistoryBackends.h"
#include "RawStore.h"

#include "store/HistorySchema.h"

namespace veltrane {
namespace {

class RankHistoryStoreTest : public HistoryBackendTest {};

RankSerp Serp(const std::string& phrase, const RankMarket& market, const std::vector<std::string>& urls) {
    RankSerp serp{phrase, market, {}, {}};
    for (std::size_t i = 0; i < urls.size(); ++i)
        serp.organic.push_back({static_cast<int>(i + 1), urls[i], "Title " + std::to_string(i + 1), ""});
    return serp;
}

long long RankRun(HistoryStore& store, const std::vector<RankSerp>& serps, RunState state) {
    const long long run = store.BeginRun(RunKind::Rank, "a.example\nb.example", "search=serper", "depth=10", false);
    store.AddRankSerps(run, serps, static_cast<long long>(serps.size() * 2));
    store.FinishRun(run, state);
    return run;
}

const RankMarket kUs{"us", "en", "desktop", ""};
const RankMarket kGb{"gb", "en", "mobile", "London, England"};

TEST_P(RankHistoryStoreTest, RunsComeBackWholeAndEarlierRunsAreTheCompleteOnesBefore) {
    HistoryStore store(location_);
    RankSerp full = Serp("garden tools", kGb, {"https://www.a.example/x", "https://b.example/y'\"é"});
    full.organic[1].host = "b.example";
    full.features = {{SerpFeature::AnswerBox, {"https://a.example/box"}},
                     {SerpFeature::LocalPack, {"https://b.example/", "https://c.example/"}},
                     {SerpFeature::Images, {}}};
    const RankSerp empty = Serp("spades", kUs, {});
    const long long first = RankRun(store, {full, empty}, RunState::Complete);
    EXPECT_EQ(store.RankSerps(first), (std::vector<RankSerp>{full, empty}));
    ASSERT_TRUE(store.Run(first));
    EXPECT_EQ(store.Run(first)->kind, RunKind::Rank);
    EXPECT_EQ(store.Run(first)->rows, 4);
    // Rank runs are neither link checks nor keyword runs in the lists.
    EXPECT_TRUE(store.Runs({true, {}, {}}).empty());
    EXPECT_TRUE(store.Runs({false, {}, {}}).empty());

    const long long failed = RankRun(store, {Serp("garden tools", kGb, {"https://z.example/"})}, RunState::Incomplete);
    const long long other = RankRun(store, {Serp("garden tools", kUs, {"https://z.example/"})}, RunState::Complete);
    const long long second = RankRun(store, {Serp("garden tools", kGb, {"https://b.example/"})}, RunState::Complete);
    const long long third = RankRun(store, {Serp("garden tools", kGb, {})}, RunState::Complete);
    const auto earlier = store.EarlierRankSerps("garden tools", kGb, third);
    ASSERT_EQ(earlier.size(), 2u);
    EXPECT_EQ(earlier[0].run, second);
    EXPECT_EQ(earlier[1].run, first);
    EXPECT_EQ(earlier[1].serp, full);
    EXPECT_TRUE(store.EarlierRankSerps("garden tools", kGb, first).empty());
    (void)failed;
    (void)other;

    EXPECT_EQ(store.RemoveRuns({first}), 1);
    EXPECT_TRUE(store.RankSerps(first).empty());
    EXPECT_EQ(store.EarlierRankSerps("garden tools", kGb, third).size(), 1u);
}

// A store as schema 3 wrote it: no rank tables, no rank codes, no report periods.
void MakeSchemaThree(const std::string& location) {
    RawStore raw(location);
    raw.Exec("DROP TABLE history_report_mail");
    raw.Exec("DROP INDEX history_rank_slots_phrase");
    for (const char* table : {"history_rank_slots", "history_rank_results", "history_rank_features"})
        raw.Exec(std::string("DROP TABLE ") + table);
    raw.Exec("DELETE FROM history_codes WHERE domain = 'serp_feature' OR (domain = 'run_kind' AND name = 'rank')");
    raw.Exec("UPDATE history_meta SET value = '3' WHERE name = 'schema'");
}

TEST_P(RankHistoryStoreTest, SchemaThreeStoreIsReadAsItIsAndGainsRankRunsInPlace) {
    long long keywords = 0;
    {
        HistoryStore history(location_);
        keywords = history.BeginRun(RunKind::Keywords, "spades", "search=page", "", false);
        PhraseResults phrase;
        phrase.phrase = "spades";
        history.AddPhrases(keywords, {phrase});
        history.FinishRun(keywords, RunState::Complete);
    }
    MakeSchemaThree(location_);
    {
        HistoryStore reader(location_, HistoryAccess::Read);
        EXPECT_EQ(reader.SchemaOnDisk(), 3);
        EXPECT_EQ(reader.Runs().size(), 1u);
        EXPECT_EQ(reader.Phrases(keywords).size(), 1u);
        EXPECT_TRUE(reader.RankSerps(keywords).empty());
        EXPECT_TRUE(reader.EarlierRankSerps("spades", kUs, 100).empty());
        EXPECT_THROW(reader.BeginRun(RunKind::Rank, "a.example", "", "", false), HistoryError);
    }
    {
        RawStore raw(location_);
        EXPECT_EQ(raw.Value("SELECT value FROM history_meta WHERE name = 'schema'").toString(), "3");
    }
    HistoryStore history(location_);
    EXPECT_EQ(history.SchemaOnDisk(), kHistorySchema);
    EXPECT_EQ(history.Phrases(keywords).size(), 1u);
    const long long rank = RankRun(history, {Serp("spades", kUs, {"https://a.example/"})}, RunState::Complete);
    EXPECT_GT(rank, keywords);
    EXPECT_EQ(history.RankSerps(rank).size(), 1u);
    RawStore raw(location_);
    EXPECT_EQ(raw.Value("SELECT value FROM history_meta WHERE name = 'schema'").toString(),
              QString::number(kHistorySchema));
    EXPECT_EQ(raw.Value("SELECT name FROM history_codes WHERE domain = 'run_kind' AND code = 4").toString(), "rank");
    EXPECT_EQ(raw.Value("SELECT count(*) FROM history_codes WHERE domain = 'serp_feature'").toInt(),
              static_cast<int>(kSerpFeatures.size()));
}

INSTANTIATE_TEST_SUITE_P(Stores, RankHistoryStoreTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

} // namespace
} // namespace veltrane
