// Texts no column can hold as they are (NUL, bytes that are no UTF-8, a text that looks like
// the stored form) come back from `history show` as the run's bytes, on SQLite and on
// PostgreSQL; a text over the cap comes back cut after its last whole UTF-8 sequence.

#include "ChildProcess.h"
#include "HistoryBackends.h"
#include "RawStore.h"

#include "core/CsvFile.h"
#include "core/ServiceSources.h"
#include "store/HistoryStore.h"
#include "store/RunRecorder.h"
#include "store/StoredText.h"

#include <fcntl.h>
#include <unistd.h>

namespace veltrane {

namespace {

struct OddText {
    std::string name;
    std::string text;
    std::string kept; // what the history gives back
};

std::vector<OddText> OddTexts() {
    const std::string nul("a\0b", 3);
    const std::string invalid = "caf\xe9 \xff\xfe \xc0\xaf \xed\xa0\x80 \xe2\x82";
    const std::string looksStored = std::string(kStoredTextMark) + "%00%zz%4";
    const std::string plain = "caf\xc3\xa9 \xe2\x82\xac 100% %41";
    // The euro sign would end one byte past the cap: the text is cut before it.
    const std::string lead(kStoredTextCap - 1, 'a');
    const std::string overCap = lead + "\xe2\x82\xac" + std::string(100, 'b');
    const std::string overCapInvalid = lead + std::string("\0\xff\xe2\x82", 4);
    return {{"nul", nul, nul},
            {"nul at the end", std::string("end\0", 4), std::string("end\0", 4)},
            {"invalid utf-8", invalid, invalid},
            {"looks stored", looksStored, looksStored},
            {"plain", plain, plain},
            {"empty", "", ""},
            {"over the cap", overCap, lead},
            {"over the cap, odd bytes at the cut", overCapInvalid, lead + std::string("\0", 1)}};
}

CheckedLink LinkOf(const std::string& text) {
    CheckedLink link;
    link.url = text;
    link.checked = true;
    link.status = LinkStatus::OK;
    link.linkText = text;
    link.pageRank = 3;
    link.details = {200, text, {"nofollow"}, {}, LinkType::Text, text};
    return link;
}

PhraseResults PhraseOf(const std::string& text) {
    PhraseResults phrase;
    phrase.phrase = text;
    phrase.statistics = StatisticsCellOf(text);
    phrase.AddResult(1, text, text, RankCellOf("4"));
    return phrase;
}

// The CSV bytes a command writes for rows.
std::string CsvBytes(const std::filesystem::path& path, const std::vector<std::vector<std::string>>& rows) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
        CsvRowWriter writer(fd, CsvWriteOptions(CsvMarkup::Remove));
        for (const auto& row : rows)
            writer.WriteRow(row);
        writer.Flush();
    }
    ::close(fd);
    return Slurp(path);
}

using HistoryTextsTest = HistoryBackendTest;

TEST_P(HistoryTextsTest, HistoryShowGivesTheRunsBytes) {
    const std::vector<OddText> texts = OddTexts();
    std::vector<std::string> phrases;
    for (const OddText& odd : texts)
        phrases.push_back(odd.text);
    long long links = 0, keywords = 0;
    {
        RunRecorder recorder(location_, {RunKind::Backlinks, "odd.example", "authority=toolbar", "details", true, ""}, {});
        for (const OddText& odd : texts)
            recorder.Add(LinkOf(odd.text));
        recorder.Finish(RunState::Complete);
        ASSERT_TRUE(recorder.Recording());
        links = recorder.RunId();
    }
    {
        RunRecorder recorder(location_, KeywordRunDescription(phrases, {}), {});
        std::vector<PhraseResults> results;
        for (const OddText& odd : texts)
            results.push_back(PhraseOf(odd.text));
        recorder.AddPhrases(results);
        recorder.Finish(RunState::Complete);
        ASSERT_TRUE(recorder.Recording());
        keywords = recorder.RunId();
    }

    std::vector<std::vector<std::string>> linkRows = {LinkCheckTitles(true)};
    std::vector<PhraseResults> kept;
    for (const OddText& odd : texts) {
        linkRows.push_back(LinkCheckCells(LinkOf(odd.kept), true));
        kept.push_back(PhraseOf(odd.kept));
    }
    std::vector<std::vector<std::string>> keywordRows = {KeywordTableTitles(), GridRow(KeywordTableTitles().size())};
    for (const KeywordTableRow& row : KeywordTableRows(kept))
        keywordRows.push_back(row.cells);
    for (const auto& [id, rows] : {std::pair{links, linkRows}, std::pair{keywords, keywordRows}}) {
        const auto shown = folder_ / ("show-" + std::to_string(id) + ".csv");
        ChildProcess show(VELTRANE_PROGRAM_PATH,
                          {"history", "show", std::to_string(id), "--db", location_, "-o", shown.string()}, folder_,
                          "show-" + std::to_string(id));
        ASSERT_EQ(show.Wait(), 0) << show.Stderr();
        EXPECT_EQ(Slurp(shown), CsvBytes(folder_ / "expected.csv", rows)) << "run " << id;
    }

    // The store gives the same rows, finds a run by any of its phrases, and keeps a plain text
    // as itself for other readers of its tables.
    HistoryStore store(location_, HistoryAccess::Read);
    const std::vector<CheckedLink> stored = store.LinkRows(links);
    ASSERT_EQ(stored.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(stored[i], LinkOf(texts[i].kept)) << texts[i].name;
        const std::optional<RunRecord> found = store.PreviousRunWithPhrase(keywords + 1, texts[i].text);
        EXPECT_TRUE(found && found->id == keywords) << texts[i].name;
    }
    EXPECT_EQ(store.Run(keywords)->target, KeywordRunDescription(phrases, {}).target);
    RawStore raw(location_);
    EXPECT_EQ(raw.Value("SELECT link_text FROM history_links WHERE seq = 4").toString().toStdString(), texts[4].text);
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTextsTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace

} // namespace veltrane
