/*
 * Turns the result and occurrence tables into chart models. Row 0 of each table holds the titles,
 * so counting starts at row 1, and cells are trimmed or split into words before they are compared.
 * DeepLinkCharts puts the charts together; the link text chart works from an occurrence table,
 * while the status and details charts read the results directly and skip rows without a URL. No
 * state is kept between calls.
 */
#include "deeplink/LinkCheckCharts.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/LinkCheck.h"
#include "deeplink/LinkTextTable.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace veltrane {

namespace {

constexpr int kUrlColumn = 0;
constexpr int kStatusColumn = 1;

// A count cell as a number; 0 for anything that is not a whole number.
int CountOf(const std::string& cell) {
    const std::string text = Trim(cell);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole cell must be used up: "12" gives 12, but "12 pages" stops at the blank and gives
    // 0, as does a number too large for int.
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

double Percent(int part, int whole) {
    // A whole of 0 gives 0 instead of a division by zero. The factor 100.0 comes first so that the
    // division is not done in integers: 3 of 8 gives 37.5.
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

// The column whose title (row 0) is title, or -1.
int ColumnTitled(const StringTable& table, std::string_view title) {
    // The match is case-sensitive, and the leftmost column wins when a title occurs twice.
    for (int col = 0; col < table.ColCount(); ++col)
        if (Trim(table.Cell(col, 0)) == title) return col;
    return -1;
}

// Lower-cased words of a cell, split on blanks and commas.
std::vector<std::string> Tokens(const std::string& cell) {
    std::vector<std::string> tokens;
    std::string token;
    // The added blank closes the last word, which would otherwise never be stored. "Nofollow, UGC"
    // gives "nofollow" and "ugc"; the empty token between comma and blank is dropped.
    for (const char c : cell + " ") {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // split UTF-8 words as if they were blanks.
        if (static_cast<unsigned char>(c) <= ' ' || c == ',') {
            if (!token.empty()) tokens.push_back(LowerAscii(token));
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    return tokens;
}

bool Has(const std::vector<std::string>& tokens, std::string_view word) {
    return std::find(tokens.begin(), tokens.end(), word) != tokens.end();
}

bool HasUrl(const StringTable& results, int row) {
    return !Trim(results.Cell(kUrlColumn, row)).empty();
}

} // namespace

Chart LinkTextChart(const StringTable& occurrences) {
    std::vector<LinkTextCount> entries;
    int total = 0;
    for (int row = 1; row < occurrences.RowCount(); ++row) {
        const std::string& text = occurrences.Cell(0, row);
        const int count = CountOf(occurrences.Cell(1, row));
        // Skipped before total grows, so that the shares are taken only over the texts that can
        // appear in the chart.
        if (Trim(text).empty() || count <= 0) continue;
        entries.push_back({text, count});
        total += count;
    }
    // The sort has to be stable, since entries that compare equal must stay in table order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LinkTextCount& a, const LinkTextCount& b) { return CompareByCount(a, b) < 0; });

    Chart chart;
    chart.id = "linkTexts";
    chart.title = "Link Texts";
    chart.kind = Chart::Kind::Donut;
    int rest = 0;
    // With 12 entries the first ten become slices and the counts of the last two are summed in
    // rest. Each share is taken of the full total, so the slices together with the rest make up
    // 100 percent.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < static_cast<std::size_t>(kLinkTextSlices))
            chart.slices.push_back({entries[i].text, entries[i].count, Percent(entries[i].count, total)});
        else
            rest += entries[i].count;
    }
    if (rest > 0) chart.slices.push_back({kOtherLinkTexts, rest, Percent(rest, total)});
    return chart;
}

Chart StatusChart(const StringTable& results) {
    const std::vector<std::string> statuses = {std::string(kStatusOK), std::string(kStatusDuplicate),
                                               std::string(kStatusLinkNotFound), std::string(kStatusDownloadError), ""};
    // One counter for each entry of statuses at the same index; the chart relies on this to pair
    // values with categories.
    std::vector<double> counts(statuses.size(), 0);
    for (int row = 1; row < results.RowCount(); ++row) {
        if (!HasUrl(results, row)) continue;
        const auto found = std::find(statuses.begin(), statuses.end(), Trim(results.Cell(kStatusColumn, row)));
        if (found != statuses.end()) ++counts[static_cast<std::size_t>(found - statuses.begin())];
    }
    Chart chart;
    chart.id = "statuses";
    chart.title = "Statuses";
    chart.categories = statuses;
    // Only the displayed copy gets this label. The entry in statuses has to stay as it is, because
    // the loop above compares the cells with it.
    chart.categories.back() = kNotCheckedYet;
    chart.sets = {{"Pages", counts, false}};
    chart.axisTitle = "Pages";
    return chart;
}

std::optional<Chart> LinkDetailsChart(const StringTable& results) {
    const int relColumn = ColumnTitled(results, "Rel");
    const int robotsColumn = ColumnTitled(results, "Robots");
    // Either column is enough for a chart. The two looked up next are optional and only sharpen
    // the decision which rows count.
    if (relColumn < 0 && robotsColumn < 0) return std::nullopt;
    const int linkTypeColumn = ColumnTitled(results, "Link Type");
    const int httpColumn = ColumnTitled(results, "HTTP Status");

    int follow = 0, nofollow = 0, ugc = 0, sponsored = 0, indexable = 0, noindex = 0;
    for (int row = 1; row < results.RowCount(); ++row) {
        if (!HasUrl(results, row)) continue;
        const std::string status = Trim(results.Cell(kStatusColumn, row));
        if (relColumn >= 0) {
            // The link the details describe: the one whose type was recorded; without that
            // column, the link the status found.
            const bool linkFound =
                linkTypeColumn >= 0 ? !Trim(results.Cell(linkTypeColumn, row)).empty() : status == kStatusOK;
            if (linkFound) {
                const auto rel = Tokens(results.Cell(relColumn, row));
                const bool isNofollow = Has(rel, "nofollow");
                const bool isUgc = Has(rel, "ugc");
                const bool isSponsored = Has(rel, "sponsored");
                // The bools add 0 or 1 each. A link with several marks raises several counters, so
                // these bars can add up to more than the number of links.
                nofollow += isNofollow;
                ugc += isUgc;
                sponsored += isSponsored;
                follow += !isNofollow && !isUgc && !isSponsored;
            }
        }
        if (robotsColumn >= 0) {
            // A page that answered: a 2xx status when it was recorded, else a page the
            // check could read.
            bool answered = status == kStatusOK || status == kStatusLinkNotFound;
            if (httpColumn >= 0) {
                const int code = CountOf(results.Cell(httpColumn, row));
                // Once the column exists it overrides the guess from the status: a blank or
                // unreadable code reads as 0, and the page does not count as answered even if its
                // status is OK.
                answered = code >= 200 && code <= 299;
            }
            if (answered) {
                const auto robots = Tokens(results.Cell(robotsColumn, row));
                // In a robots directive "none" is short for "noindex, nofollow", so it counts as
                // noindex too. A page with no directive at all is indexable.
                if (Has(robots, "noindex") || Has(robots, "none"))
                    ++noindex;
                else
                    ++indexable;
            }
        }
    }

    Chart chart;
    chart.id = "linkDetails";
    chart.title = "Link Details";
    chart.stacked = true;
    chart.axisTitle = "Links / pages";
    ChartBarSet links{"Links found", {}, false};
    ChartBarSet pages{"Pages that answered", {}, false};
    if (relColumn >= 0) {
        chart.categories.insert(chart.categories.end(), {"follow", "nofollow", "ugc", "sponsored"});
        links.values.insert(links.values.end(), {double(follow), double(nofollow), double(ugc), double(sponsored)});
        // Zeros keep both sets as long as the category list. With both columns present, links
        // holds four counts and two zeros, and pages holds four zeros and two counts, so each bar
        // gets its height from one set only.
        pages.values.insert(pages.values.end(), 4, 0.0);
    }
    if (robotsColumn >= 0) {
        chart.categories.insert(chart.categories.end(), {"indexable", "noindex"});
        links.values.insert(links.values.end(), 2, 0.0);
        pages.values.insert(pages.values.end(), {double(indexable), double(noindex)});
    }
    // A set whose column is missing would hold nothing but zeros, so it is left out.
    if (relColumn >= 0) chart.sets.push_back(std::move(links));
    if (robotsColumn >= 0) chart.sets.push_back(std::move(pages));
    return chart;
}

std::vector<Chart> DeepLinkCharts(const StringTable& results, const StringTable& occurrences) {
    std::vector<Chart> charts;
    if (occurrences.IsEmpty()) {
        StringTable counted(2, 2);
        BuildLinkTextTable(results, counted);
        charts.push_back(LinkTextChart(counted));
    } else {
        charts.push_back(LinkTextChart(occurrences));
    }
    charts.push_back(StatusChart(results));
    // The details come last and only when there are any, so callers get two or three charts.
    if (auto details = LinkDetailsChart(results)) charts.push_back(std::move(*details));
    return charts;
}

} // namespace veltrane
