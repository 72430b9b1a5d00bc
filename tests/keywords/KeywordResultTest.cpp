/*
 * Builds results by hand and checks the forms they are given out in: cells of the keyword table,
 * table rows that carry their result, and one JSON object per result. The same stored texts feed
 * them all, so the table shows a count as it was read while the JSON has a number, or null where
 * the text is no valid count. The last test covers the input side, where typed text is split into
 * phrases.
 */
#include "core/KeywordResult.h"
#include "keywords/Phrases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace veltrane {

namespace {

PhraseResults TwoResults() {
    PhraseResults phrase;
    phrase.phrase = "espresso beans";
    phrase.statistics = StatisticsCellOf("1,230 results");
    // Positions 1 and 3 leave a gap, so a row's place in the table can't be mistaken for its
    // ordinal. The first result has no counts yet and the second has both.
    phrase.AddResult(1, "Beans", "http://a.localhost/", RankCellOf("5"));
    KeywordResult& second = phrase.AddResult(3, "Roasts", "https://b.localhost/", RankCellOf(""));
    second.backlinks = CountCellOf("1,234");
    second.siteLinks = CountCellOf("-");
    return phrase;
}

// The cells of every row kind, before and after the metrics filled the averages.
TEST(KeywordRows, EachKindAsTheTableShowsIt) {
    PhraseResults phrase = TwoResults();
    const std::vector<GridRow> harvested = {
        {"", "<b>espresso beans</b>", "<b>1,230 results</b>", "", "", ""},
        {"1", "Beans", "http://a.localhost/", "", "", "5"},
        {"3", "Roasts", "https://b.localhost/", "1,234", "-", ""},
        {"", "", "<b>Averages:</b>", "", "", ""},
        {"", "", "", "", "", ""},
    };
    std::vector<GridRow> cells;
    for (const PhraseRow& row : PhraseRowsInOrder(phrase)) {
        // The offset counts from the phrase's header: 0 for the header, 1 and 2 for the results, 3
        // for the averages, 4 for the separator.
        EXPECT_EQ(PhraseRowOffset(phrase, row), cells.size());
        cells.push_back(KeywordRowCells(phrase, row));
    }
    EXPECT_EQ(cells, harvested);

    // Once set, an average is shown in bold, with thousands grouped. A zero average of site links
    // leaves the bold cell empty, while a zero PageRank average is shown as 0.
    phrase.averageBacklinks = 1234;
    phrase.averageSiteLinks = 0;
    phrase.averagePageRank = 0;
    EXPECT_EQ(KeywordRowCells(phrase, {KeywordRowKind::Averages}),
              (GridRow{"", "", "<b>Averages:</b>", "<b>1,234</b>", "<b></b>", "<b>0</b>"}));
}

TEST(KeywordRows, TableRowsCarryTheResultBehindEachResultRow) {
    PhraseResults empty;
    empty.phrase = "nothing";
    const std::vector<KeywordTableRow> rows = KeywordTableRows({TwoResults(), empty});
    // Two results make 2 + 3 rows; the phrase without results still has its header, averages and
    // separator, so its rows start at index 5.
    ASSERT_EQ(rows.size(), 5u + 3u);
    std::vector<std::string> urls;
    for (const KeywordTableRow& row : rows)
        urls.push_back(row.result ? row.result->url + " " + row.result->phrase : "-");
    EXPECT_EQ(urls, (std::vector<std::string>{"-", "http://a.localhost/ espresso beans",
                                              "https://b.localhost/ espresso beans", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(rows[2].cells[0], "3");
    EXPECT_EQ(rows[5].cells[1], "<b>nothing</b>");
    EXPECT_EQ(rows[6].cells[2], "<b>Averages:</b>");
}

struct JsonCase {
    std::string name;
    KeywordResult result;
    nlohmann::json expected;
};

void PrintTo(const JsonCase& c, std::ostream* os) {
    *os << c.name;
}

// A result as the harvest and the metrics make it from the texts they read.
KeywordResult Result(std::string phrase, std::string statistics, int position, std::string title, std::string url,
                     std::string backlinks, std::string siteLinks, std::string pageRank) {
    // The values go in by field order. Backlinks and site links are built alike, so swapping them
    // would compile and put each count under the other's key.
    return {std::move(phrase),
            StatisticsCellOf(std::move(statistics)),
            position,
            std::move(title),
            std::move(url),
            CountCellOf(std::move(backlinks)),
            CountCellOf(std::move(siteLinks)),
            RankCellOf(std::move(pageRank))};
}

// The fixed values here must match those in Expected, which the number cases are compared with.
KeywordResult Result(std::string statistics, std::string backlinks, std::string siteLinks, std::string pageRank) {
    return Result("p", std::move(statistics), 2, "T", "http://a.localhost/", std::move(backlinks),
                  std::move(siteLinks), std::move(pageRank));
}

nlohmann::json Expected(nlohmann::json results, nlohmann::json backlinks, nlohmann::json siteLinks,
                        nlohmann::json pageRank) {
    return {{"phrase", "p"},          {"results", results},           {"position", 2},
            {"title", "T"},           {"url", "http://a.localhost/"}, {"backlinks", backlinks},
            {"siteLinks", siteLinks}, {"pageRank", pageRank}};
}

std::vector<JsonCase> JsonCases() {
    using nlohmann::json;
    // A total is read from the start of its text and may pass 32 bits, so "1,230&nbsp;results"
    // gives 1230 but "About 5 results" gives null. A link count must be a number throughout and at
    // most 2,147,483,647; one more gives null. PageRank allows a leading space or plus sign, but
    // not a minus. Tags are taken out of phrase and title, with <BR> becoming a line break, and a
    // byte that is not UTF-8 becomes the replacement character.
    return {
        {"Numbers", Result("12 results", "40", "7", "3"), Expected(12, 40, 7, 3)},
        {"GroupedNumbers", Result("1,230 results", "1,234,567", "2,147,483,647", " 7"),
         Expected(1230, 1234567, 2147483647, 7)},
        {"TotalsPastThirtyTwoBits", Result("5,000,000,000 results", "0", "0", "0"), Expected(5000000000ull, 0, 0, 0)},
        {"Dashes", Result("-", "-", "-", "-"), Expected(nullptr, nullptr, nullptr, nullptr)},
        {"Empty", Result("", "", "", ""), Expected(nullptr, nullptr, nullptr, nullptr)},
        {"OddCounts", Result("32,81k results", "32,81k", "2,147,483,648", "-1"),
         Expected(nullptr, nullptr, nullptr, nullptr)},
        {"TotalsThatDoNotStartTheText", Result("About 5 results", "1 234", "12a", "+4"),
         Expected(nullptr, nullptr, nullptr, 4)},
        {"TotalBeforeAnEntity", Result("1,230&nbsp;results", "3", "4", "x"), Expected(1230, 3, 4, nullptr)},
        {"Markup",
         Result("<b>bold</b> phrase", "<b>7 results</b>", 1, "Best <EM>coffee</EM><BR>beans",
                "http://a.localhost/?a=1&amp;b=2", "", "", ""),
         {{"phrase", "bold phrase"},
          {"results", 7},
          {"position", 1},
          {"title", "Best coffee\r\nbeans"},
          {"url", "http://a.localhost/?a=1&amp;b=2"},
          {"backlinks", nullptr},
          {"siteLinks", nullptr},
          {"pageRank", nullptr}}},
        {"TextsAsJsonStrings",
         Result("say \"hi\"\\", "", 10, "caf\xc3\xa9 \x01", "http://a/\xff", "", "", "10"),
         {{"phrase", "say \"hi\"\\"},
          {"results", nullptr},
          {"position", 10},
          {"title", "caf\xc3\xa9 \x01"},
          {"url", "http://a/\xef\xbf\xbd"},
          {"backlinks", nullptr},
          {"siteLinks", nullptr},
          {"pageRank", 10}}},
    };
}

class KeywordJson : public testing::TestWithParam<JsonCase> {};

TEST_P(KeywordJson, OneObjectWithTheKeysInOrder) {
    const JsonCase& c = GetParam();
    const std::string text = KeywordResultJson(c.result);
    // The ordered type keeps the keys as written. The plain one sorts them, so it serves for
    // comparing values but would hide a change of order.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : parsed.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"phrase", "results", "position", "title", "url", "backlinks", "siteLinks",
                                              "pageRank"}))
        << text;
    EXPECT_EQ(nlohmann::json::parse(text), c.expected) << text;
}

INSTANTIATE_TEST_SUITE_P(Results, KeywordJson, testing::ValuesIn(JsonCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PhrasesFromText, EveryLineBreakEndsALine) {
    // CR LF together is one break, while LF CR is two and leaves an empty line between. A break at
    // the very end opens no further line, empty lines elsewhere are kept, and padding is not
    // trimmed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\ntwo", {"one", "two"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\n\nthree\n", {"one", "", "three"}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"one\r\r\ntwo", {"one", "", "two"}},
        {"one\n\rtwo", {"one", "", "two"}},
        {" padded \t\n", {" padded \t"}},
    };
    // PrintToString escapes the line breaks, so a failure shows which ones the text had.
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(PhrasesFromText(text), lines) << testing::PrintToString(text);
}

} // namespace

} // namespace veltrane
