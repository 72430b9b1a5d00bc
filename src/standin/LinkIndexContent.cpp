/*
 * Generates what a link index says about a site: count pages, a result page, the export and the
 * list of usable links. Nothing is stored; each function works its answer out again from the seed
 * and a normalised form of the site, which is why separate requests agree. InlinkCountText decides
 * a count and its defects for both InlinkCount and RenderCountPage. ExportLines is the source of
 * the result page and of ListedInlinks, and RenderExport writes such lines as text.
 */
#include "standin/Content.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "standin/Hashing.h"
#include "standin/Query.h"
#include "standin/Words.h"

#include <algorithm>

namespace veltrane::standin {

namespace {

// Out of 1000 count pages: how many lack the count, hold a letter, hold a blank, or
// exceed the signed 32-bit range. Ordinary sites only ever lack one, and then show the
// page with its tabs; an odd-counts site's page may be an error page instead.
struct CountFaults {
    std::uint64_t missing, letters, blank, huge;
};
constexpr CountFaults kOrdinaryCounts{50, 0, 0, 0};
// Rolls 0 to 99 lack the count, 100 to 349 hold a letter, 350 to 499 a blank, 500 to 649 are huge,
// and the remaining 350 are ordinary.
constexpr CountFaults kOddCounts{100, 250, 150, 150};

// A value whose decimal length is spread evenly between the bounds, as link counts are.
std::uint64_t SpreadValue(Rng& rng, unsigned minDigits, unsigned maxDigits) {
    // The length is drawn first, then a number of that length: 3 digits give 100 to 999. One even
    // draw up to 99,999,999 would have eight digits nine times out of ten.
    const auto digits = rng.Between(minDigits, maxDigits);
    std::uint64_t low = 1;
    for (auto i = digits; i > 1; --i)
        low *= 10;
    return rng.Between(low, low * 10 - 1);
}

std::string SiteKey(std::string_view site) {
    return HostNameOf(LinkTargetOf(site));
}

std::string PageHead(std::string_view title) {
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
           "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\n<title>" +
           EscapeHtml(title) +
           "</title></head><body>\n"
           "<div id=\"hd\"><h1>Site Explorer</h1><form action=\"/search\"><input name=\"p\" size=\"50\"> "
           "<input type=\"submit\" value=\"Explore URL\"></form></div>\n";
}

} // namespace

bool HasOddCounts(std::string_view url) {
    const std::string name = SiteKey(url);
    // The added dot limits the match to real subdomains; a longer name that merely ends in the
    // same letters does not count.
    return name == kOddCountsDomain || name.ends_with("." + std::string(kOddCountsDomain));
}

std::optional<std::string> InlinkCountText(Seed seed, std::string_view url, char scope) {
    const bool site = scope == 's';
    const CountFaults& faults = HasOddCounts(url) ? kOddCounts : kOrdinaryCounts;
    // The scope is part of the key, so the site count and the page count are independent draws.
    // Any scope other than 's' means the single page.
    Rng rng(HashParts(seed, {"inlinks", site ? "s" : "u", site ? SiteKey(url) : StableUrlKey(url)}));
    const std::uint64_t roll = rng.Below(1000);
    // A site gets 2 to 8 digits. A page gets 0 in 8 cases of 100, otherwise 1 to 6 digits.
    std::uint64_t value = site ? SpreadValue(rng, 2, 8) : (rng.Chance(8) ? 0 : SpreadValue(rng, 1, 6));
    if (roll < faults.missing) return std::nullopt;
    // The rolls past the missing ones: letters, then blanks, then huge values.
    const std::uint64_t lettersEnd = faults.missing + faults.letters, blankEnd = lettersEnd + faults.blank;
    if (roll < blankEnd) {
        // Both faults need at least two digit groups.
        if (value < 1000) value += 1000 * rng.Between(1, 99);
        std::string text = Grouped(value);
        if (roll < lettersEnd) {
            static constexpr std::string_view kLetterSet = "kmKxo";
            // Starting at 1 keeps the leading digit. In "17,042" a draw that lands on the comma
            // moves on to the 0, so a digit is replaced and the grouping stays.
            const std::size_t at = 1 + rng.Below(text.size() - 1);
            text[text[at] == ',' ? at + 1 : at] = kLetterSet[rng.Below(kLetterSet.size())];
        } else {
            // Only the first comma goes: "1,234,567" becomes "1 234,567".
            text[text.find(',')] = ' ';
        }
        return text;
    }
    // Starts one above the largest signed 32-bit value and ends at 10,147,483,647. Ordinary sites
    // have a huge share of 0 and skip this.
    if (roll < blankEnd + faults.huge) value = 2147483648ull + rng.Below(8000000000ull);
    return Grouped(value);
}

// Reads back the text the page shows, so the two cannot drift apart. A letter or blank gives
// nullopt just as a missing count does; commas are skipped.
std::optional<std::uint64_t> InlinkCount(Seed seed, std::string_view url, char scope) {
    const auto text = InlinkCountText(seed, url, scope);
    if (!text || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : *text) {
        if (c == ',') continue;
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string RenderCountPage(Seed seed, std::string_view url, char scope) {
    const bool site = scope == 's';
    const std::string encoded = UrlEncode(url);
    const auto count = InlinkCountText(seed, url, scope);
    // A stream of its own, keyed by site. When the count is missing, the Chance below takes a draw
    // before HasOddCounts is asked, so swapping those two would change the Pages number of
    // ordinary sites.
    Rng rng(HashParts(seed, {"pages", SiteKey(url)}));
    std::string html = PageHead("Site Explorer - " + std::string(url));
    // Half the odd-counts pages without a count are no count page at all.
    if (!count && rng.Chance(50) && HasOddCounts(url)) {
        html += "<div class=\"error\">We were unable to process your request. Please try again later.</div>\n"
                "</body></html>\n";
        return html;
    }
    html += "<div id=\"results\"><ol id=\"results-tab\" class=\"btn-list\"><li><a href=\"/search?p=" + encoded +
            "&amp;bwm=p&amp;bwmf=" + (site ? "s" : "u") + "\">Pages (" + Grouped(SpreadValue(rng, 1, 6)) +
            ")</a></li><li class=\"selected\">Inlinks" + (count ? " (" + *count + ")" : std::string()) + "</li></ol>\n";
    html += "<p class=\"summary\">Inlinks to <b>" + EscapeHtml(url) + "</b>" +
            (site ? " and every page of its site" : " (this page only)") + "</p>\n</div>\n</body></html>\n";
    return html;
}

std::string ExportAddress(std::string_view site, std::string_view hostPort) {
    return "http://" + std::string(hostPort) + "/export?p=" + UrlEncode(site);
}

std::string RenderInlinkSearchPage(Seed seed, std::string_view site, std::string_view hostPort) {
    // The same call as for the export, so these ten results are the first ten lines of the file.
    const auto lines = ExportLines(seed, site, hostPort);
    std::string html = PageHead("Site Explorer - Inlinks for " + std::string(site));
    html += "<div id=\"results\"><p class=\"summary\">Results 1 - " +
            std::to_string(std::min<std::size_t>(10, lines.size())) + " of about " + Grouped(lines.size()) +
            " for <b>" + EscapeHtml(site) + "</b></p>\n<ol class=\"results\">\n";
    for (std::size_t i = 0; i < lines.size() && i < 10; ++i) {
        html += "<li><a href=\"" + EscapeHtml(lines[i].url) + "\">" + EscapeHtml(lines[i].title) + "</a> <em>" +
                EscapeHtml(lines[i].url) + "</em> - " + lines[i].size + "</li>\n";
    }
    html += "</ol>\n<div class=\"export\">Export first 1000 results to <a href=\"" + ExportAddress(site, hostPort) +
            "\">TSV</a></div>\n</div>\n</body></html>\n";
    return html;
}

std::string LinkTargetOf(std::string_view site) {
    std::string root = SiteRootOf(site);
    for (std::string_view prefix : {"https://", "http://", "www."})
        if (StartsWithNoCase(root, prefix)) root.erase(0, prefix.size());
    return root;
}

std::vector<ExportLine> ExportLines(Seed seed, std::string_view site, std::string_view hostPort) {
    std::vector<ExportLine> lines;
    const std::string target = LinkTargetOf(site);
    if (target.empty()) return lines;
    const std::string targetName = HostNameOf(target);
    // The key leaves out hostPort, so another port changes the addresses but not which sites link
    // here.
    Rng rng(HashParts(seed, {"export", targetName}));
    const auto sizeClass = rng.Below(100);
    // 35 sites in 100 get 10 to 80 lines, 30 get 100 to 900 and 35 get 1000 to 1500, which can
    // exceed the limit in ListedInlinks.
    const std::size_t total = sizeClass < 35   ? rng.Between(10, 80)
                              : sizeClass < 65 ? rng.Between(100, 900)
                                               : rng.Between(1000, 1500);
    const std::string port = PortSuffixOf(hostPort);
    const std::string to = "?to=" + UrlEncode(target);

    while (lines.size() < total) {
        std::string name = SiteName(rng);
        // A site must not appear among its own inlinks, so a generated name equal to the target's
        // is skipped and another drawn.
        if (targetName.starts_with(name + ".") || targetName.starts_with("www." + name + ".")) continue;
        const std::string host = (rng.Chance(25) ? "www." : "") + name + ".localhost" + port;
        const auto brand = TitleCase(NameWords(name));
        // Directories and blogs often link from several of their pages.
        const auto run = rng.Chance(30) ? rng.Between(2, 4) : 1;
        for (std::uint64_t i = 0; i < run && lines.size() < total; ++i) {
            const auto schemeRoll = rng.Below(1000);
            const std::string scheme = schemeRoll < 25 ? "https://" : schemeRoll < 45 ? "HTTP://" : "http://";
            const auto topic = TopicWords(rng, 1);
            ExportLine line;
            line.url = scheme + host + "/" + std::string(Section(rng)) + "/" + Slug(rng, topic) + ".html" + to;
            static constexpr std::string_view kTitles[] = {
                "Links", "Resources", "Recommended sites", "Friends", "Useful links", "Blog", "Directory", "Partners"};
            line.title = brand + " - " + Capitalised(topic[0]) + " " + std::string(rng.Pick(kTitles));
            line.size = std::to_string(rng.Between(3, 120)) + "K";
            line.format = "text/html";
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> ListedInlinks(Seed seed, std::string_view site, std::string_view hostPort) {
    std::vector<std::string> pages;
    for (const ExportLine& line : ExportLines(seed, site, hostPort))
        if (line.url.starts_with("http://") && std::find(pages.begin(), pages.end(), line.url) == pages.end()) {
            // Keeps the first appearance and the export's order. The limit counts distinct
            // addresses, not lines read.
            pages.push_back(line.url);
            if (pages.size() == 1000) break;
        }
    return pages;
}

std::string RenderExport(const std::vector<ExportLine>& lines) {
    std::string out;
    // There is no header line and no escaping, so a tab inside a field would shift the columns.
    for (const auto& line : lines)
        out += line.title + "\t" + line.url + "\t" + line.size + "\t" + line.format + "\r\n";
    return out;
}

} // namespace veltrane::standin
