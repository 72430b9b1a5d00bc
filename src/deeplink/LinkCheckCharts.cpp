/*
 * Turns the tables of a run into chart models. DeepLinkCharts is the way in for a whole set: it
 * counts the link texts into a scratch table, then calls one builder per chart. The builders share
 * no state and only read their input, so each can also be called alone. Categories and values are
 * matched by position, so both must be appended in the same order.
 */
#include "deeplink/LinkCheckCharts.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/LinkRunTable.h"
#include "deeplink/LinkTextTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace veltrane {

namespace {

// A count cell as a number; 0 for anything that is not a whole number.
int CountOf(const std::string& cell) {
    const std::string text = Trim(cell);
    int value = 0;
    // from_chars stops at the first character that does not fit, so the end check is what turns
    // "12a" into 0. A number too large for int also gives 0, as does "+5", since a plus sign is
    // not accepted. "-3" is read as -3 and left for the caller to drop.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

double Percent(int part, int whole) {
    // 100.0 comes first so that the division is not done in integers: 1 of 3 gives 33.3, not 0.
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

} // namespace

Chart LinkTextChart(const StringTable& occurrences) {
    std::vector<LinkTextCount> entries;
    int total = 0;
    // Row 0 is skipped as the heading. RowCount() is an exclusive bound here, while the
    // LinkRunTable loops below run up to and including it.
    for (int row = 1; row < occurrences.RowCount(); ++row) {
        const std::string& text = occurrences.Cell(0, row);
        const int count = CountOf(occurrences.Cell(1, row));
        if (Trim(text).empty() || count <= 0) continue;
        entries.push_back({text, count});
        total += count;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LinkTextCount& a, const LinkTextCount& b) { return CompareByCount(a, b) < 0; });

    Chart chart;
    chart.id = "linkTexts";
    chart.title = "Link Texts";
    chart.kind = Chart::Kind::Donut;
    // Example: twelve texts with a total of 100, the last two counted 6 and 4, give ten slices and
    // a rest of 10, shown as 10 percent. Kept counts are all positive, so rest is above 0 exactly
    // when there is an eleventh text.
    int rest = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < static_cast<std::size_t>(kLinkTextSlices))
            chart.slices.push_back({entries[i].text, entries[i].count, Percent(entries[i].count, total)});
        else
            rest += entries[i].count;
    }
    if (rest > 0) chart.slices.push_back({kOtherLinkTexts, rest, Percent(rest, total)});
    return chart;
}

Chart StatusChart(const LinkRunTable& results) {
    constexpr std::array<LinkStatus, 4> kStatuses = {LinkStatus::OK, LinkStatus::Duplicate, LinkStatus::LinkNotFound,
                                                     LinkStatus::DownloadError};
    // One slot per entry of kStatuses, plus a last one for pages not checked yet. The categories
    // below are added in this same order.
    std::vector<double> counts(kStatuses.size() + 1, 0);
    for (int row = 1; row <= results.RowCount(); ++row) {
        const LinkRunRow& link = results.Row(row);
        if (!link.HasUrl() || !link.otherStatus.empty()) continue;
        // Tested before the status is compared, so that an unchecked row goes to the last slot
        // whatever its status field holds.
        if (!link.link.checked) {
            ++counts.back();
            continue;
        }
        for (std::size_t k = 0; k < kStatuses.size(); ++k)
            if (link.link.status == kStatuses[k]) ++counts[k];
    }
    Chart chart;
    chart.id = "statuses";
    chart.title = "Statuses";
    for (const LinkStatus status : kStatuses)
        chart.categories.emplace_back(LinkStatusText(status));
    chart.categories.emplace_back(kNotCheckedYet);
    chart.sets = {{"Pages", counts, false}};
    chart.axisTitle = "Pages";
    return chart;
}

namespace {

struct DetailCounts {
    int follow = 0, nofollow = 0, ugc = 0, sponsored = 0, indexable = 0, noindex = 0;
};

// Tallies both halves of the details chart in one pass. A row can count in the link half, the page
// half, both or neither, since each half has its own condition.
DetailCounts CountDetails(const LinkRunTable& results) {
    using Detail = LinkRunTable::Detail;
    const bool rel = results.HasColumn(Detail::Rel);
    const bool robots = results.HasColumn(Detail::Robots);
    const bool linkTypes = results.HasColumn(Detail::LinkType);
    const bool httpStatuses = results.HasColumn(Detail::HttpStatus);
    DetailCounts counts;
    for (int row = 1; row <= results.RowCount(); ++row) {
        const LinkRunRow& link = results.Row(row);
        if (!link.HasUrl()) continue;
        const LinkFacts& facts = link.link.details;
        // The link the details describe: the one whose type was recorded; without that
        // column, the link the status found.
        if (rel && (linkTypes ? link.LinkFound() : link.Is(LinkStatus::OK))) {
            const auto has = [&facts](std::string_view token) {
                return std::find(facts.rel.begin(), facts.rel.end(), token) != facts.rel.end();
            };
            // Each test adds 0 or 1 independently, so the link figures may add up to more than the
            // number of links.
            counts.nofollow += has("nofollow");
            counts.ugc += has("ugc");
            counts.sponsored += has("sponsored");
            counts.follow += facts.rel.empty();
        }
        // A page that answered: a 2xx status when it was recorded, else a page the check
        // could read.
        const bool answered = httpStatuses ? facts.httpStatus && *facts.httpStatus >= 200 && *facts.httpStatus <= 299
                                           : link.Is(LinkStatus::OK) || link.Is(LinkStatus::LinkNotFound);
        // With recorded statuses, a page that gave 404 counts under neither heading. An answered
        // page without a "noindex" token counts as indexable, even when its robots list is empty.
        if (robots && answered) {
            const bool isNoindex = std::find(facts.robots.begin(), facts.robots.end(), "noindex") != facts.robots.end();
            ++(isNoindex ? counts.noindex : counts.indexable);
        }
    }
    return counts;
}

} // namespace

std::optional<Chart> LinkDetailsChart(const LinkRunTable& results) {
    const bool rel = results.HasColumn(LinkRunTable::Detail::Rel);
    const bool robots = results.HasColumn(LinkRunTable::Detail::Robots);
    if (!rel && !robots) return std::nullopt;
    const DetailCounts c = CountDetails(results);

    Chart chart;
    chart.id = "linkDetails";
    chart.title = "Link Details";
    chart.stacked = true;
    chart.axisTitle = "Links / pages";
    // Each set needs a value for every category, so each is padded with zeros where the other has
    // its figures. With both columns, links may be 3, 1, 0, 0, 0, 0 and pages 0, 0, 0, 0, 5, 2;
    // without the padding, the page figures would land under "follow" and "nofollow".
    ChartBarSet links{"Links found", {}, false};
    ChartBarSet pages{"Pages that answered", {}, false};
    if (rel) {
        chart.categories.insert(chart.categories.end(), {"follow", "nofollow", "ugc", "sponsored"});
        links.values.insert(links.values.end(),
                            {double(c.follow), double(c.nofollow), double(c.ugc), double(c.sponsored)});
        pages.values.insert(pages.values.end(), 4, 0.0);
    }
    if (robots) {
        chart.categories.insert(chart.categories.end(), {"indexable", "noindex"});
        links.values.insert(links.values.end(), 2, 0.0);
        pages.values.insert(pages.values.end(), {double(c.indexable), double(c.noindex)});
    }
    // A set whose column is missing holds nothing but padding, so it is left out.
    if (rel) chart.sets.push_back(std::move(links));
    if (robots) chart.sets.push_back(std::move(pages));
    return chart;
}

Chart ReferringDomainChart(const std::vector<ReferringDomain>& domains) {
    Chart chart;
    chart.id = "referringDomains";
    chart.title = "Top Referring Domains";
    chart.horizontal = true;
    chart.axisTitle = "OK rows";
    ChartBarSet ok{"OK rows", {}, false};
    for (const ReferringDomain& domain : domains) {
        // The limit counts bars added, not domains read, so a skipped domain uses up no place.
        // Nothing is sorted here: the first fifteen are the top ones only if the caller passes
        // them in order.
        if (chart.categories.size() == static_cast<std::size_t>(kTopReferringDomains)) break;
        if (domain.ok == 0) continue;
        chart.categories.push_back(domain.domain);
        ok.values.push_back(static_cast<double>(domain.ok));
    }
    chart.sets.push_back(std::move(ok));
    return chart;
}

std::vector<Chart> DeepLinkCharts(const LinkRunTable& results, const std::vector<ReferringDomain>& domains) {
    std::vector<Chart> charts;
    StringTable counted(2, 2);
    BuildLinkTextTable(results, counted);
    charts.push_back(LinkTextChart(counted));
    charts.push_back(StatusChart(results));
    // Without the detail columns this chart is absent and the referring domains move up from
    // fourth place to third, so a chart is better found by its id than by its position.
    if (auto details = LinkDetailsChart(results)) charts.push_back(std::move(*details));
    charts.push_back(ReferringDomainChart(domains));
    return charts;
}

} // namespace veltrane
