#include "ExpectedRun.h"

#include "net/RegistrableDomain.h"
#include "standin/ApiRoutes.h"
#include "standin/Content.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>

namespace veltrane {

namespace {

// Counts as the averages take them: digits with optional "," groups, at most 2^31 - 1.
std::optional<long long> CountOf(const std::string& text) {
    std::string digits;
    std::size_t b = 0, e = text.size();
    // Blanks and control characters are trimmed at the ends only; one inside the text makes it no
    // count.
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    for (std::size_t i = b; i < e; ++i) {
        if (text[i] == ',') continue;
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        digits.push_back(text[i]);
    }
    // The length check keeps stoll from overflowing: ten digits fit a long long, and 2147483648 is
    // then turned away by value.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    const long long value = std::stoll(digits);
    if (value > 2147483647LL) return std::nullopt;
    return value;
}

std::string Grouped(long long value) {
    // Zero becomes an empty text, so callers that must show a 0 handle it themselves.
    if (value == 0) return "";
    std::string digits = std::to_string(value), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

long long Average(long long sum, long long count) {
    // nearbyint in the default rounding mode takes halves to the even neighbour: 5 / 2 gives 2 and
    // 7 / 2 gives 4. count must not be 0.
    return static_cast<long long>(std::nearbyint(static_cast<double>(sum) / static_cast<double>(count)));
}

struct Sum {
    long long sum = 0, count = 0;
    void Add(std::optional<long long> v) {
        // A missing count raises neither sum nor count, so it does not pull the average down as a
        // 0 would.
        if (v) sum += *v, ++count;
    }
};

} // namespace

ExpectedPhrase ExpectPhrase(unsigned seed, const std::string& phrase, const std::string& hostPort,
                            const ExpectedSources& sources) {
    const auto page = standin::SearchPage(seed, phrase, hostPort);
    std::string stats = page.statsText;
    for (auto at = stats.find("About "); at != std::string::npos; at = stats.find("About "))
        stats.erase(at, 6);
    // The services state the total as a number; only SerpApi's answer carries one.
    if (sources.search == ExpectedSources::Search::SerpApi) {
        std::string digits = std::to_string(standin::StatedTotal(page.statsText).value());
        // Working from the right keeps the remaining insert positions valid: 1234567 becomes
        // 1234,567 and then 1,234,567. Unlike Grouped, this leaves a total of 0 as "0".
        for (std::size_t at = digits.size(); at > 3; at -= 3)
            digits.insert(at - 3, ",");
        stats = digits + " results";
    }
    if (sources.search == ExpectedSources::Search::Serper) stats.clear();

    ExpectedPhrase out;
    out.rows.push_back({"", "<b>" + phrase + "</b>", "<b>" + stats + "</b>", "", "", ""});
    // Each row pushed gets its mark at once; the two lists must stay the same length because
    // callers index both with one number.
    out.httpResult.push_back(false);
    Sum backlinks, siteLinks, ranks;
    int ordinal = 1;
    for (const auto& item : page.items) {
        // ordinal advances only for results that are kept, so a skipped link uses up neither a
        // number nor one of the ten places.
        if (ordinal > 10) break;
        std::string scheme = item.href.substr(0, 7);
        for (char& c : scheme)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme.rfind("http", 0) != 0) continue;
        // Open PageRank rates the registrable domain, so pages of one domain share a figure; the
        // toolbar figure depends on the full address.
        const int rank = sources.openPageRank ? standin::DomainFigure(seed, RegistrableDomain(HostOfUrl(item.href)))
                                              : standin::PageRankFigure(seed, item.href);
        if (!sources.authorityFails) ranks.Add(rank);
        Row row{std::to_string(ordinal++), item.titleText, item.href, "", "",
                sources.authorityFails ? "" : std::to_string(rank)};
        const bool http = scheme == "http://" || (sources.linkService && scheme == "https:/");
        if (http && sources.linkService) {
            const auto cell = [&](char scope) {
                const auto count = standin::InlinkCount(seed, item.href, scope);
                // A missing count gives an empty cell, while a true zero must read "0", which
                // Grouped would blank.
                return !count ? std::string() : *count == 0 ? "0" : Grouped(static_cast<long long>(*count));
            };
            row[3] = cell('u');
            row[4] = cell('s');
            backlinks.Add(CountOf(row[3]));
            siteLinks.Add(CountOf(row[4]));
        } else if (http) {
            // The text goes into the cell just as the page words it, odd or not; CountOf decides
            // below whether it joins the average.
            row[3] = standin::InlinkCountText(seed, item.href, 'u').value_or("");
            row[4] = standin::InlinkCountText(seed, item.href, 's').value_or("");
            backlinks.Add(CountOf(row[3]));
            siteLinks.Add(CountOf(row[4]));
        }
        out.rows.push_back(row);
        out.httpResult.push_back(http);
    }
    const auto bold = [](const Sum& s, bool grouped) {
        // With nothing to average the cell stays empty without tags, which also avoids dividing by
        // zero.
        if (s.count == 0) return std::string();
        const long long a = Average(s.sum, s.count);
        return "<b>" + (grouped ? Grouped(a) : std::to_string(a)) + "</b>";
    };
    out.rows.push_back({"", "", "<b>Averages:</b>", bold(backlinks, true), bold(siteLinks, true), bold(ranks, false)});
    out.httpResult.push_back(false);
    out.rows.push_back(Row(6));
    out.httpResult.push_back(false);
    return out;
}

std::string OddCountsHostPort(const std::string& hostPort) {
    return std::string(standin::kOddCountsDomain) + hostPort.substr(hostPort.rfind(':'));
}

std::set<std::string> OddCountsMet(unsigned seed, const std::vector<std::string>& phrases, const std::string& hostPort) {
    std::set<std::string> kinds;
    for (const auto& phrase : phrases)
        for (const auto& item : standin::SearchPage(seed, phrase, hostPort).items)
            for (char scope : {'u', 's'}) {
                if (!item.href.starts_with("http://")) continue; // what every source counts
                const std::string text = standin::InlinkCountText(seed, item.href, scope).value_or("");
                // The order of the tests matters: a text with a blank would also fail the
                // digits-and-commas test and be taken for letters. What is left, such as
                // 3,000,000,000, is well formed but beyond the limit in CountOf.
                if (text.find(' ') != std::string::npos)
                    kinds.insert("blank");
                else if (text.find_first_not_of("0123456789,") != std::string::npos)
                    kinds.insert("letters");
                else if (!text.empty() && !CountOf(text))
                    kinds.insert("huge");
            }
    return kinds;
}

CountPages CountPagesOf(unsigned seed, const std::vector<std::string>& phrases, const std::string& hostPort) {
    CountPages pages;
    for (const auto& phrase : phrases) {
        const ExpectedPhrase expected = ExpectPhrase(seed, phrase, hostPort);
        for (std::size_t r = 0; r < expected.rows.size(); ++r) {
            if (!expected.httpResult[r]) continue;
            for (char scope : {'u', 's'}) {
                ++pages.asked;
                const std::string page = standin::RenderCountPage(seed, expected.rows[r][2], scope);
                // The comparison adds 1 when the page lacks the results list and 0 otherwise.
                pages.failed += page.find("<ol id=\"results-tab\"") == std::string::npos;
            }
        }
    }
    return pages;
}

std::vector<Row> WithoutMetrics(const ExpectedPhrase& phrase) {
    std::vector<Row> rows = phrase.rows;
    for (Row& row : rows)
        row[3] = row[4] = "";
    // The averages row is the last but one, before the separator. Only its PageRank cell is
    // cleared, as the result rows already have theirs after phase one.
    rows[rows.size() - 2][5] = "";
    return rows;
}

std::vector<int> MetricsPositions(const std::vector<ExpectedPhrase>& phrases, int firstRow) {
    int total = 0;
    for (const auto& p : phrases)
        total += static_cast<int>(p.rows.size());
    const int endRow = firstRow + total;
    std::vector<int> positions;
    int row = firstRow;
    for (const auto& p : phrases) {
        for (bool http : p.httpResult) {
            if (http) {
                // The extra 1 in the divisor keeps the bar below 100. One phrase with ten results
                // has 13 rows, so from row 2 its first result, at row 3, gives 20 + 2 / 14 * 80,
                // rounded to 31.
                const double exact = 20.0 + static_cast<double>(row + 1 - firstRow) / (endRow + 1 - firstRow) * 80.0;
                const int position = static_cast<int>(std::nearbyint(exact));
                // Close rows can round to the same position, and the bar signals a repeated value
                // only once.
                if (positions.empty() || positions.back() != position) positions.push_back(position);
            }
            // Rows without a lookup show no position but still count, so the next position can
            // jump.
            ++row;
        }
    }
    return positions;
}

} // namespace veltrane
