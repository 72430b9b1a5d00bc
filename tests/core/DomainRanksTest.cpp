#include "core/DomainRanks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veltrane {
namespace {

TEST(DomainRanksTest, FigureScalesTheLogarithmBetweenTheSmallestAndLargestValue) {
    // Powers of two keep the logarithms' ratios exact, so the halves are true halves.
    const double lo = 1.0;
    const double hi = std::ldexp(1.0, 20);
    const struct {
        double value;
        int figure;
    } cases[] = {
        {lo, 0},                          // the smallest value
        {hi, 10},                         // the largest
        {std::ldexp(1.0, 5), 3},          // 2.5 rounds up
        {std::ldexp(1.0, 5) * 0.999, 2},  // just under the half
        {std::ldexp(1.0, 15), 8},         // 7.5 rounds up
        {std::ldexp(1.0, 10), 5},
        {0.5, 0},                         // below the range
        {hi * 4, 10},                     // above it
        {0.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageRankFigureOf(c.value, lo, hi), c.figure) << c.value;
    // One value for every domain: nothing tells them apart.
    EXPECT_EQ(PageRankFigureOf(3e-9, 3e-9, 3e-9), 0);
}

TEST(DomainRanksTest, ReversedNamesAndTheirKeys) {
    const struct {
        const char* domain;
        const char* reversed;
    } cases[] = {
        {"example.com", "com.example"},
        {"www.Example.CO.uk.", "uk.co.example.www"},
        {"localhost", "localhost"},
        {"garden-tools.localhost", "localhost.garden-tools"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReversedDomain(c.domain), c.reversed) << c.domain;
    EXPECT_EQ(DomainKey("com.example"), DomainKey("COM.Example")) << "names are matched without case";
    EXPECT_NE(DomainKey("com.example"), DomainKey("com.exampl"));
    EXPECT_NE(DomainKey("com.example"), DomainKey("example.com"));
}

} // namespace
} // namespace veltrane
