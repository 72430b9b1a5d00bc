/*
 * Checks what the link-check charts count, from small tables written out as cell text. A table is
 * built with its titles in row 0 and the data rows added below; the link text chart reads such a
 * table directly, while the status and details charts take the typed rows read from it. The
 * referring domain chart takes a ready-made list of domains instead, so its tests fill that list
 * by hand. Results are compared as whole vectors, so the order of slices, categories and sets
 * matters as much as the numbers. The tests share nothing but the constant result titles and can
 * run in any order.
 */
#include "deeplink/LinkCheckCharts.h"

#include "core/StringTable.h"
#include "deeplink/LinkRunTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Titles must be in place before the table is read as typed rows: the details cases put Rel in the
// seventh column once and in the fifth another time, so a column's meaning comes from its title.
StringTable TableOf(const std::vector<std::string>& titles, const Rows& rows) {
    StringTable table(static_cast<int>(titles.size()), 2);
    for (int col = 0; col < table.ColCount(); ++col)
        table.SetCell(col, 0, titles[static_cast<std::size_t>(col)]);
    for (const auto& row : rows)
        table.AddResultRow(row);
    return table;
}

LinkRunTable Typed(const StringTable& table) {
    LinkRunTable typed;
    typed.ReadCells(table);
    return typed;
}

StringTable Occurrences(const Rows& rows) {
    return TableOf({"Link Text", "Occurances"}, rows);
}

using Slices = std::vector<std::pair<std::string, int>>;

// Leaves out the percentages, which are floating point and have a test of their own, so that
// labels and counts can be compared exactly.
Slices SlicesOf(const Chart& chart) {
    Slices slices;
    for (const auto& slice : chart.slices)
        slices.emplace_back(slice.label, slice.count);
    return slices;
}

// Text i gets firstCount - i * step: (13, 13, 1) gives 13 down to 1, and a step of 0 makes every
// text a tie. Keep the last count above zero, since the chart drops counts that are not positive.
Rows Counted(int texts, int firstCount, int step) {
    Rows rows;
    for (int i = 0; i < texts; ++i)
        rows.push_back({"text " + std::to_string(i), std::to_string(firstCount - i * step)});
    return rows;
}

struct LinkTextCase {
    const char* name;
    Rows occurrences;
    Slices slices;
};

TEST(LinkTextChart, TenMostFrequentThenOther) {
    // With thirteen texts counted 13 down to 1, the first ten keep their own slices and the
    // remaining 3, 2 and 1 make an "other" of 6. "other" comes last and appears only when
    // something is left over, so exactly ten texts have none. A count may have blanks around it: "
    // 1 " is read as 1. Sorting has to be stable, or the tied texts would change places.
    const std::vector<LinkTextCase> cases = {
        {"empty table", {}, {}},
        {"empty and blank texts are no slice",
         {{"cheap flights", "3"}, {"", "5"}, {"  ", "2"}, {"rome", "1"}},
         {{"cheap flights", 3}, {"rome", 1}}},
        {"counts that are no positive number are left out",
         {{"a", "2"}, {"b", "x"}, {"c", "-3"}, {"d", "0"}, {"e", " 1 "}},
         {{"a", 2}, {"e", 1}}},
        {"exactly ten texts need no other",
         Counted(10, 10, 1),
         {{"text 0", 10},
          {"text 1", 9},
          {"text 2", 8},
          {"text 3", 7},
          {"text 4", 6},
          {"text 5", 5},
          {"text 6", 4},
          {"text 7", 3},
          {"text 8", 2},
          {"text 9", 1}}},
        {"the rest beyond ten goes into other",
         Counted(13, 13, 1),
         {{"text 0", 13},
          {"text 1", 12},
          {"text 2", 11},
          {"text 3", 10},
          {"text 4", 9},
          {"text 5", 8},
          {"text 6", 7},
          {"text 7", 6},
          {"text 8", 5},
          {"text 9", 4},
          {"other", 3 + 2 + 1}}},
        {"ties at the tenth place keep the table's order",
         Counted(12, 1, 0),
         {{"text 0", 1},
          {"text 1", 1},
          {"text 2", 1},
          {"text 3", 1},
          {"text 4", 1},
          {"text 5", 1},
          {"text 6", 1},
          {"text 7", 1},
          {"text 8", 1},
          {"text 9", 1},
          {"other", 2}}},
        {"a hand-edited table is put in count order, ties as they stand",
         {{"b", "1"}, {"a", "4"}, {"c", "1"}, {"d", "4"}},
         {{"a", 4}, {"d", 4}, {"b", 1}, {"c", 1}}},
    };
    // The case name is printed with a failure, as all cases share these lines; EXPECT lets the
    // remaining cases run after one fails.
    for (const auto& c : cases) {
        const Chart chart = LinkTextChart(Occurrences(c.occurrences));
        EXPECT_EQ(chart.kind, Chart::Kind::Donut) << c.name;
        EXPECT_EQ(SlicesOf(chart), c.slices) << c.name;
    }
}

TEST(LinkTextChart, PercentagesAreSharesOfTheTextsCounted) {
    // The empty text's 4 do not count towards the whole.
    const Chart chart = LinkTextChart(Occurrences({{"a", "6"}, {"", "4"}, {"b", "2"}}));
    ASSERT_EQ(chart.slices.size(), 2u);
    // 6 of 6 + 2 is 75 percent; with the empty text's 4 in the whole it would be 50.
    EXPECT_DOUBLE_EQ(chart.slices[0].percent, 75.0);
    EXPECT_DOUBLE_EQ(chart.slices[1].percent, 25.0);

    const Chart many = LinkTextChart(Occurrences(Counted(14, 14, 1)));
    double sum = 0;
    for (const auto& slice : many.slices)
        sum += slice.percent;
    // Compared with a tolerance because eleven rounded shares are added up.
    EXPECT_NEAR(sum, 100.0, 1e-9);
    // The whole is 14 + 13 + ... + 1 = 105, and the four texts beyond the tenth, 4 + 3 + 2 + 1 =
    // 10, make up "other", about 9.5 percent.
    EXPECT_NEAR(many.slices.back().percent, 100.0 * (4 + 3 + 2 + 1) / 105, 1e-9);
}

// Has none of the detail columns on purpose: the tests below that expect no details chart depend
// on it.
const std::vector<std::string> kResultTitles = {"URL", "Status", "Link Text", "PageRank"};

TEST(StatusChart, PagesPerStatusWithUncheckedRows) {
    const StringTable results = TableOf(kResultTitles, {{"http://a/", "OK", "x", "1"},
                                                        {"http://b/", "OK", "y", "2"},
                                                        {"http://c/", "Duplicate", "", "-"},
                                                        {"http://d/", "Link Not Found", "", "0"},
                                                        {"http://e/", "Download Error", "", ""},
                                                        {"http://f/", "Download Error", "", ""},
                                                        {"http://g/", "Download Error", "", ""},
                                                        {"http://h/", "", "", ""},
                                                        {"http://i/", "  ", "", ""},
                                                        {"http://j/", "Pending", "", ""},
                                                        {"", "OK", "blank row", ""}});
    // Eleven rows go in and nine are counted. The last row says OK but has no URL, so OK stays at
    // 2; "Pending" matches no category and drops out, while an empty or blank status counts as not
    // checked yet.
    const Chart chart = StatusChart(Typed(results));
    EXPECT_EQ(chart.categories,
              (std::vector<std::string>{"OK", "Duplicate", "Link Not Found", "Download Error", "not checked yet"}));
    ASSERT_EQ(chart.sets.size(), 1u);
    EXPECT_EQ(chart.sets[0].values, (std::vector<double>{2, 1, 1, 3, 2}));

    // Without data the five categories remain, each at zero, so the set is still there to index.
    const Chart empty = StatusChart(Typed(TableOf(kResultTitles, {})));
    EXPECT_EQ(empty.sets[0].values, (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST(DeepLinkCharts, EveryChartCountsTheTypedRows) {
    const StringTable results = TableOf(kResultTitles, {{"http://a/", "OK", "cheap", "1"},
                                                        {"http://b/", "OK", "cheap", "1"},
                                                        {"http://c/", "OK", "Rome", "1"},
                                                        {"http://d/", "", "", ""}});
    // The values after the name are pages, OK rows, follow, authority and first seen. The result
    // rows are on other hosts, so a.example can only come from this list; b.example has no OK row
    // and gets no bar.
    const std::vector<ReferringDomain> domains = {{"a.example", 3, 2, {}, 4, ""}, {"b.example", 1, 0, {}, {}, ""}};
    const auto charts = DeepLinkCharts(Typed(results), domains);
    ASSERT_EQ(charts.size(), 3u); // no detail columns, no details chart
    EXPECT_EQ(SlicesOf(charts[0]), (Slices{{"cheap", 2}, {"Rome", 1}}));
    EXPECT_EQ(charts[1].id, "statuses");
    EXPECT_EQ(charts[1].sets[0].values, (std::vector<double>{3, 0, 0, 0, 1}));
    EXPECT_EQ(charts[2].id, "referringDomains");
    EXPECT_EQ(charts[2].categories, std::vector<std::string>{"a.example"});
}

TEST(ReferringDomainChart, TheFifteenWithTheMostOkRowsAsGiven) {
    // As ReferringDomains sorts them: most OK rows first, then by name; the last have none.
    std::vector<ReferringDomain> domains;
    // OK rows run 40, 38, ... 10 for i up to 15, then 0 twice. The fifteenth domain has 40 - 28 =
    // 12, and the one with 10 is cut off. Numbering from 100 keeps name order equal to number
    // order, and the cast is needed because braces refuse a narrowing int.
    for (int i = 0; i < 18; ++i)
        domains.push_back({"d" + std::to_string(100 + i) + ".example", 20, static_cast<std::size_t>(i < 16 ? 40 - 2 * i : 0),
                           {}, {}, ""});
    const Chart chart = ReferringDomainChart(domains);
    EXPECT_TRUE(chart.horizontal);
    ASSERT_EQ(chart.categories.size(), 15u);
    EXPECT_EQ(chart.categories.front(), "d100.example");
    EXPECT_EQ(chart.categories.back(), "d114.example");
    ASSERT_EQ(chart.sets.size(), 1u);
    EXPECT_EQ(chart.sets[0].values.front(), 40);
    EXPECT_EQ(chart.sets[0].values.back(), 12);

    // Fewer than fifteen with OK rows: those only.
    domains.erase(domains.begin(), domains.begin() + 14);
    // Four domains are left, with 12, 10, 0 and 0 OK rows; the two zeros are dropped although
    // there is room for them.
    const Chart few = ReferringDomainChart(domains);
    EXPECT_EQ(few.categories, (std::vector<std::string>{"d114.example", "d115.example"}));
    EXPECT_EQ(few.sets[0].values, (std::vector<double>{12, 10}));
    EXPECT_TRUE(ReferringDomainChart({}).categories.empty());
}

// Each inner vector of sets is one stacked set with a value per category, so link marks and page
// marks hold zeros in each other's places.
struct DetailsCase {
    const char* name;
    std::vector<std::string> titles;
    Rows rows;
    std::vector<std::string> categories;
    std::vector<std::vector<double>> sets;
};

TEST(LinkDetailsChart, FollowMarksAmongLinksFoundAndIndexablePages) {
    const std::vector<std::string> all = {"URL",       "Status", "Link Text", "PageRank", "HTTP Status",
                                          "Final URL", "Rel",    "Robots",    "Link Type"};
    // In the first case a to d are links: b and c are nofollow, c is also ugc, so one link can
    // count twice, and d's sponsored keeps it out of follow. Pages a to f were read: b, c and f
    // are noindex, a, d and e indexable; g is left out for its 404. The later cases show that Rel
    // marks may be split by commas and ignore case, and that a Robots value of "none" counts as
    // noindex.
    const std::vector<DetailsCase> cases = {
        {"every detail column",
         all,
         {{"http://a/", "OK", "a", "1", "200", "http://a/", "", "", "text"},
          {"http://b/", "OK", "b", "1", "200", "http://b/", "nofollow", "noindex", "text"},
          {"http://c/", "OK", "", "1", "200", "http://c/", "nofollow ugc", "noindex,nofollow", "image"},
          {"http://d/", "OK", "d", "1", "200", "http://d/", "sponsored", "nofollow", "text"},
          // the site only mentioned in text: OK, but no link for the details
          {"http://e/", "OK", "e", "1", "200", "http://e/", "", "", ""},
          {"http://f/", "Link Not Found", "", "1", "200", "http://f/", "", "noindex", ""},
          {"http://g/", "Link Not Found", "", "1", "404", "http://g/", "", "", ""},
          {"http://h/", "Download Error", "", "", "", "", "", "", ""},
          {"http://i/", "Duplicate", "", "-", "", "", "", "", ""}},
         {"follow", "nofollow", "ugc", "sponsored", "indexable", "noindex"},
         {{1, 2, 1, 1, 0, 0}, {0, 0, 0, 0, 3, 3}}},
        {"Rel alone: the links the status found",
         {"URL", "Status", "Link Text", "PageRank", "Rel"},
         {{"http://a/", "OK", "a", "1", "NoFollow,UGC"},
          {"http://b/", "OK", "b", "1", ""},
          {"http://c/", "Link Not Found", "", "1", "nofollow"}},
         {"follow", "nofollow", "ugc", "sponsored"},
         {{1, 1, 1, 0}}},
        {"Robots alone: the pages the check could read",
         {"URL", "Status", "Link Text", "PageRank", "Robots"},
         {{"http://a/", "OK", "a", "1", "none"},
          {"http://b/", "Link Not Found", "", "1", ""},
          {"http://c/", "Download Error", "", "", "noindex"}},
         {"indexable", "noindex"},
         {{1, 1}}},
    };
    for (const auto& c : cases) {
        const auto chart = LinkDetailsChart(Typed(TableOf(c.titles, c.rows)));
        // Must stop the test here, as the chart is optional and the lines below dereference it.
        ASSERT_TRUE(chart) << c.name;
        EXPECT_TRUE(chart->stacked) << c.name;
        EXPECT_EQ(chart->categories, c.categories) << c.name;
        std::vector<std::vector<double>> sets;
        for (const auto& set : chart->sets)
            sets.push_back(set.values);
        EXPECT_EQ(sets, c.sets) << c.name;
    }
}

TEST(LinkDetailsChart, NoneWithoutDetailColumns) {
    // The link text reads "nofollow" to show that a mark counts only in its own column.
    EXPECT_FALSE(LinkDetailsChart(Typed(TableOf(kResultTitles, {{"http://a/", "OK", "nofollow", "1"}}))));
}

} // namespace

} // namespace veltrane
