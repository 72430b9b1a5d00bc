// JSON nested past 64 levels, from graphinfo.json or any service answer, is refused before a
// parser builds a value for each level (10 MB of '[' cost the parser most of a gigabyte).

#include "core/JsonText.h"
#include "net/LinkIndex.h"
#include "net/OpenPageRank.h"
#include "net/RanksDownload.h"
#include "net/SearchApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace veltrane {
namespace {

std::string Nested(std::size_t levels, const std::string& inner = "") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(DeepJson, EveryReaderRefusesTenMegabytesOfBracketsAtOnce) {
    const std::string deep(10 << 20, '[');
    const struct {
        const char* reader;
        std::function<std::string(const std::string&)> failure;
    } readers[] = {
        {"graphinfo.json",
         [](const std::string& body) {
             std::string error;
             NewestReleaseOf(body, error);
             return error;
         }},
        {"DataForSEO counts", [](const std::string& body) { return ParseDataForSeoCounts(body).failure; }},
        {"DataForSEO list", [](const std::string& body) { return ParseDataForSeoInlinks(body).failure; }},
        {"Moz counts", [](const std::string& body) { return ParseMozCounts(body, 1).failure; }},
        {"Moz list", [](const std::string& body) { return ParseMozLinks(body).failure; }},
        {"SerpApi", [](const std::string& body) { return ParseSerpApiAnswer(200, body).failure; }},
        {"Serper", [](const std::string& body) { return ParseSerperAnswer(200, body).failure; }},
        {"Open PageRank", [](const std::string& body) { return ParseOpenPageRankAnswer(body, {"a.com"}).failure; }},
    };
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : readers) {
        const std::string failure = r.failure(deep);
        EXPECT_NE(failure.find("nested deeper than 64 levels"), std::string::npos) << r.reader << ": " << failure;
        // An object whose member nests too deep, the shape of a real answer.
        EXPECT_NE(r.failure("{\"results\":" + Nested(100) + "}").find("nested deeper"), std::string::npos) << r.reader;
    }
    // Parsing each would take about a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(DeepJson, SixtyFourLevelsAreReadAndBracketsInStringsDoNotCount) {
    std::string error;
    // The array and its object are two levels.
    EXPECT_EQ(NewestReleaseOf(R"([{"id":"cc-1","x":)" + Nested(62) + "}]", error), "cc-1") << error;
    EXPECT_EQ(NewestReleaseOf(R"([{"id":"cc-1","x":)" + Nested(63) + "}]", error), "");
    EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;
    error.clear();
    const std::string brackets(1000, '[');
    EXPECT_EQ(NewestReleaseOf(R"([{"id":"cc-2","note":")" + brackets + R"(\"{)" + brackets + "\"}]", error), "cc-2")
        << error;

    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {Nested(64), true},
        {Nested(65), false},
        {"[\"\\\\\"" + Nested(64) + "]", false},    // the string ends after the escaped backslash
        {"\"" + Nested(100), true},                 // an unended string: the parser refuses it
        {std::string(100, ']') + Nested(64), true}, // stray closers do not make room
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonNestingWithin(c.text), c.within) << c.text.substr(0, 80);
}

} // namespace
} // namespace veltrane
