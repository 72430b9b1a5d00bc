/*
 * Checks how an authority's text becomes a figure and then a table cell. AuthorityFigureOf keeps
 * the text and adds a value where the text reads as a number, and RankCellOf turns that figure
 * into a cell. The same cell must come out when RankCellOf is given the text directly, so both
 * routes have to follow one set of reading rules.
 */
#include "core/CountText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace veltrane {

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One reading of an authority's text for every source and every table: leading blanks and
// a sign, decimal digits, 32-bit range. The keyword table counts a figure of at least 0.
TEST(AuthorityFigure, ReadsTheTextOnceForBothTables) {
    // value is the signed reading, counted what the cell holds: "-1" has the value -1 but no
    // count, and "-0" is 0 in both. One past either limit gives no value at all, neither wrapped
    // nor clamped.
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
        std::optional<std::uint64_t> counted;
    } cases[] = {
        {"7", 7, 7},
        {"0", 0, 0},
        {"  10", 10, 10},
        {"+4", 4, 4},
        {"007", 7, 7},
        {"-0", 0, 0},
        {"-1", -1, std::nullopt},
        {"-999", -999, std::nullopt},
        {"2147483647", kMax, static_cast<std::uint64_t>(kMax)},
        {"-2147483648", kMin, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+-5", std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt},
        {"5 ", std::nullopt, std::nullopt}, // blanks lead only
        {"\t5", std::nullopt, std::nullopt},
        {"4a", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt}, // a figure is never grouped
    };
    for (const auto& c : cases) {
        const AuthorityFigure figure = AuthorityFigureOf(c.text);
        // The text survives even where no number is read, so "4a" is still shown as "4a".
        EXPECT_EQ(figure.shown, c.text);
        EXPECT_EQ(figure.value, c.value) << "[" << c.text << "]";
        const CountCell cell = RankCellOf(figure);
        EXPECT_EQ(cell.shown, c.text) << "the keyword table shows the answer as it came";
        EXPECT_EQ(cell.value, c.counted) << "[" << c.text << "]";
        EXPECT_EQ(RankCellOf(c.text), cell) << "an imported cell reads as the answer does: [" << c.text << "]";
    }
}

} // namespace

} // namespace veltrane
