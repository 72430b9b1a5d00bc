/*
 * Compares PageRank checksums, query texts and request addresses with vectors from shared
 * tab-separated files, and checks the parsing of answers with literals. ReadTsv yields the rows
 * and FromHex turns a hex column into raw bytes. The tests demand a minimum number of rows first,
 * because a missing or empty file would otherwise let the loops pass without checking anything.
 */
#include "core/PageRankQuery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace veltrane {

namespace {

std::vector<std::vector<std::string>> ReadTsv(const std::string& name) {
    std::ifstream in(std::string(VELTRANE_SHARED_VECTORS) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // A row whose first field is empty starts with a tab, so it is not skipped as a blank
        // line.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t')) fields.push_back(f);
        // getline gives no field after a final tab: "a\tb\t" yields two, and this adds the empty
        // third one.
        if (!line.empty() && line.back() == '\t') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    // Two digits make one byte, so "0a" gives 10; an odd digit at the end is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(PageRankChecksum, MatchesIndependentVectors) {
    const auto rows = ReadTsv("pagerank-checksum.tsv");
    ASSERT_GE(rows.size(), 10u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 3u);
        const std::string bytes = FromHex(r[0]);
        // The columns are the input in hex, its length in bytes and the checksum, both numbers in
        // decimal.
        ASSERT_EQ(bytes.size(), std::stoul(r[1]));
        EXPECT_EQ(PageRankChecksum(bytes), std::stoul(r[2])) << r[0];
    }
}

TEST(PageRankChecksum, SeedIsASetting) {
    EXPECT_NE(PageRankChecksum("info:", 0), PageRankChecksum("info:"));
    // The value is above 2147483647, so a signed 32-bit result would not match.
    EXPECT_EQ(PageRankChecksum("info:", kPageRankChecksumSeed), 2580174395u);
}

TEST(PageRankQuery, RequestsMatchIndependentVectors) {
    const auto rows = ReadTsv("pagerank-request.tsv");
    ASSERT_GE(rows.size(), 5u);
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(PageRankQueryText(r[0]), r[1]);
        // The third column is the checksum without the "6" that the request puts before it.
        EXPECT_EQ(PageRankRequestUrl("pr.example:81", r[0]),
                  "http://pr.example:81/search?client=navclient-auto&ch=6" + r[2] + "&features=Rank&q=" + r[1]);
    }
}

TEST(PageRankQuery, UnsignedDecimalChecksumAndUndecodedQuery) {
    // %20 is decoded for the checksum only; the request carries it as it stands.
    const std::string request = PageRankRequestUrl("h", "http://x/a%20b");
    EXPECT_NE(request.find("&q=info:http://x/a%20b"), std::string::npos);
    EXPECT_NE(request.find("ch=6" + std::to_string(PageRankChecksum("info:http://x/a b"))), std::string::npos);
    // Skips the four characters of "ch=6" and reads up to the next "&", so a minus sign would be
    // caught.
    const auto ch = request.find("ch=6") + 4;
    const auto digits = request.substr(ch, request.find('&', ch) - ch);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
}

// The cases follow one rule: take what stands after the last colon, trim blanks, and answer "0" if
// nothing or more than two characters remain. So "10" stays and "100" becomes "0", but "x" passes,
// as digits are not required.
TEST(PageRankQuery, ReducesAnswers) {
    struct {
        const char* answer;
        const char* figure;
    } cases[] = {
        {"Rank_1:1:4\r\n", "4"}, {"Rank_1:1:10", "10"},      {"Rank_1:1:", "0"},     {"  7 \n", "7"},
        {"abc", "0"},            {"Rank_1:1:100", "0"},      {"", "0"},              {":x", "x"},
        {"<html>403 Forbidden: your client has no access</html>", "0"},               {"a: b :  9 ", "9"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReducePageRankAnswer(c.answer), c.figure) << c.answer;
}

} // namespace

} // namespace veltrane
