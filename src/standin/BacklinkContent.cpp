#include "standin/BacklinkContent.h"

#include "core/UrlHelpers.h"
#include "standin/Query.h"

#include <algorithm>
#include <cstdint>

namespace veltrane::standin {

namespace {

// Caps the ordinary inlinks only. With the 12 detail cases and the repeated first row, a list has
// at most 43 rows.
constexpr std::size_t kListedInlinks = 30;
// SampleBacklinks writes this prefix and DetailPageRoute matches it. The redirect locations in
// DetailFor spell it out, so they must change with it.
constexpr std::string_view kDetailsPrefix = "/details/";

// Inner quotes are doubled, as CSV readers expect: a"b becomes "a""b".
std::string Quoted(std::string_view field) {
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Quoted only when the field needs it.
std::string Field(std::string_view field, char delimiter) {
    // Only the delimiter in use counts, so a comma stays bare in a semicolon file. Line breaks
    // need quotes too, or one record would read as two.
    if (field.find_first_of(std::string{delimiter, '"', '\n', '\r'}) == std::string_view::npos)
        return std::string(field);
    return Quoted(field);
}

std::string Line(const std::vector<std::string>& fields, char delimiter, bool quoteAll) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += delimiter;
        line += quoteAll ? Quoted(fields[i]) : Field(fields[i], delimiter);
    }
    return line + "\r\n";
}

// Expects UTF-8 and puts the byte order mark first, so call it once on the finished text, not per
// line. The reserve is an upper bound: no UTF-8 byte yields more than two output bytes.
std::string Utf16LittleEndian(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    out.reserve(2 + utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t len = 1;
        // The lead byte gives the sequence length, tested from the highest range down because each
        // test has only a lower bound. ASCII and stray continuation bytes match none and pass
        // through as single units.
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1F;
        }
        // The bound on i + k keeps a sequence cut off at the end of the text from reading past it.
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += len;
        auto put = [&out](std::uint32_t unit) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        };
        // Code points above 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// Drops everything from "<" to ">", attributes included, so a link holding only an image gives an
// empty anchor. Entities stay as written.
std::string WithoutTags(std::string_view html) {
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) out += c;
    }
    return out;
}

// The detail cases: how the linking page links to target (a host[:port]).
struct DetailPage {
    int status = 200;
    std::string location; // redirect target
    // A list of pairs, not a map, so that one header name can occur twice, as the x-robots-tag
    // case needs.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string html;
};

std::string Page(std::string_view head, std::string_view body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Link details sample</title>" +
           std::string(head) + "</head><body> <h1>Link details sample</h1> " + std::string(body) +
           "\n</body></html>\n";
}

// The query stays in its raw form so that redirects can pass the encoded "to" value on unchanged.
// An unknown name gives nothing.
std::optional<DetailPage> DetailFor(std::string_view name, const std::string& target, std::string_view query) {
    const std::string link = "http://" + target + "/";
    const std::string to = "?" + std::string(query);
    DetailPage p;
    // Attributes are pasted straight after the href, so they must bring their own leading space.
    auto withLink = [&](std::string_view attributes, std::string_view content) {
        return "<p>Recommended: <a href=\"" + link + "\"" + std::string(attributes) + ">" + std::string(content) +
               "</a></p>";
    };
    if (name == "rel-nofollow") {
        p.html = Page("", withLink(" rel=\"nofollow\"", "Nofollow link"));
    } else if (name == "rel-nofollow-ugc") {
        // Mixed case and a blank between the values here, a comma in the next case: readers of rel
        // must cope with both.
        p.html = Page("", withLink(" rel=\"NoFollow UGC\"", "Comment link"));
    } else if (name == "rel-sponsored") {
        p.html = Page("", withLink(" rel=\"sponsored,nofollow\"", "Sponsored link"));
    } else if (name == "meta-noindex") {
        p.html = Page("<meta name=\"robots\" content=\"noindex\">", withLink("", "Hidden page link"));
    } else if (name == "meta-none") {
        p.html = Page("<meta name=\"googlebot\" content=\"none\">", withLink("", "Unlisted page link"));
    } else if (name == "x-robots-tag") {
        p.headers = {{"X-Robots-Tag", "noindex"}, {"X-Robots-Tag", "googlebot: nofollow"}};
        p.html = Page("", withLink("", "Header rules link"));
    } else if (name == "redirect-301") {
        // The chain runs 301, then 302, then the "redirected" page with the link. The locations
        // carry no host, so all hops stay on the first host, and the target travels along in the
        // query.
        p.status = 301;
        p.location = "/details/redirect-302.html" + to;
    } else if (name == "redirect-302") {
        p.status = 302;
        p.location = "/details/redirected.html" + to;
    } else if (name == "redirected") {
        p.html = Page("", withLink("", "Moved page link"));
    } else if (name == "image-alt") {
        p.html = Page("", withLink("", "<img src=\"/banner.gif\" alt=\"Banner\" width=\"88\" height=\"31\">"));
    } else if (name == "image-no-alt") {
        p.html = Page("", withLink("", "<img src=\"/banner.gif\" width=\"88\" height=\"31\">"));
    } else if (name == "base-href") {
        p.html = Page("<base href=\"" + link + "\">",
                      "<p>Read <a href=\"products/index.html\" rel=\"ugc\">our products</a>.</p>");
    } else if (name == "case-and-www") {
        std::string upper = "www." + target;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        p.html = Page("", "<p>Visit <a href=\"HTTP://" + upper + "/\">Upper case link</a>.</p>");
    } else if (name == "mention-only") {
        // The target appears as plain text only, and the page's one link goes elsewhere, so a
        // search for the name alone would wrongly find a link.
        p.html = Page("", "<p>We once wrote about " + target +
                              " in passing.</p>\n<p><a href=\"http://example.org/\">Elsewhere</a></p>");
    } else {
        return std::nullopt;
    }
    return p;
}

// redirect-302 and redirected are absent because they are reached through redirect-301. Each name
// here needs a branch in DetailFor, or its listed page is not answered.
const std::vector<std::string_view> kDetailCases = {"rel-nofollow", "rel-nofollow-ugc", "rel-sponsored",
                                                    "meta-noindex", "meta-none",        "x-robots-tag",
                                                    "redirect-301", "image-alt",        "image-no-alt",
                                                    "base-href",    "case-and-www",     "mention-only"};

} // namespace

const std::vector<std::string_view>& DetailCaseNames() {
    return kDetailCases;
}

// SampleExportRoute admits only these names, so a new format needs both an entry here and a branch
// in RenderSampleExport; without the branch its body would be empty.
const std::vector<std::string_view>& SampleExportNames() {
    static const std::vector<std::string_view> names = {
        "search-console.csv", "search-console-localized.csv", "ahrefs.csv", "majestic.csv",
        "moz.csv",            "semrush.csv",                  "plain.txt"};
    return names;
}

std::vector<SampleBacklink> SampleBacklinks(Seed seed, std::string_view site, std::string_view hostPort) {
    std::vector<SampleBacklink> rows;
    const std::string target = LinkTargetOf(site);
    const auto lines = ExportLines(seed, site, hostPort);
    for (std::size_t i = 0; i < lines.size() && i < kListedInlinks; ++i) {
        SampleBacklink row;
        row.linkingPage = lines[i].url;
        row.title = lines[i].title;
        const auto page = LinkingPageForUrl(seed, lines[i].url);
        // A page that holds no link to the site, or can't be resolved, is still listed, with the
        // site's home page as its target.
        row.targetPage = page && !page->linkHref.empty() ? page->linkHref : "http://" + target + "/";
        row.anchor = page ? WithoutTags(page->linkTextHtml) : "";
        rows.push_back(std::move(row));
    }
    const std::string port = PortSuffixOf(hostPort);
    for (std::string_view name : kDetailCases) {
        SampleBacklink row;
        // The target is encoded here and decoded again by DetailPageRoute. The port is joined
        // without a separator, so it must bring its own colon.
        row.linkingPage = "http://details-" + std::string(name) + ".localhost" + port + std::string(kDetailsPrefix) +
                          std::string(name) + ".html?to=" + UrlEncode(target);
        row.targetPage = "http://" + target + "/";
        row.anchor = std::string(name);
        row.title = "Link details sample: " + std::string(name);
        rows.push_back(std::move(row));
    }
    // The repeat gives importers a duplicate to handle. If the site has no inlinks, the first
    // detail case is the one repeated.
    if (!rows.empty()) rows.push_back(rows.front());
    return rows;
}

std::string RenderSampleExport(std::string_view name, const std::vector<SampleBacklink>& rows) {
    std::string out;
    if (name == "search-console.csv" || name == "search-console-localized.csv") {
        const bool localized = name == "search-console-localized.csv";
        out = "\xEF\xBB\xBF";
        // Only the column names differ between the two variants, so a reader can't rely on English
        // headings. The accented letters are UTF-8 bytes, in line with the mark before them.
        out += localized ? "P\xC3\xA1gina de enlace,\xC3\x9Altimo rastreo\r\n" : "Linking page,Last crawled\r\n";
        // The day is 1 to 9, so the fixed "0" always makes two digits: an address of 40 characters
        // gives 2024-05-05.
        for (const auto& r : rows)
            out += Line({r.linkingPage, "2024-05-0" + std::to_string(1 + r.linkingPage.size() % 9)}, ',', false);
        return out;
    }
    if (name == "ahrefs.csv") {
        out = Line({"Referring page title", "Referring page URL", "Language", "Domain rating", "UR",
                    "Referring domains", "External links", "Page traffic", "Target URL", "Left context", "Anchor",
                    "Right context", "Type", "Nofollow", "UGC", "Sponsored", "First seen", "Last seen"},
                   '\t', true);
        // Values must keep the order of the 18 headings above. Figures and flags are the same in
        // every row, even for the nofollow cases, so the real link details come only from the
        // linking page.
        for (const auto& r : rows)
            out += Line({r.title, r.linkingPage, "en", "34", "12", "8", "25", "120", r.targetPage, "We recommend",
                         r.anchor, ".", "text", "false", "false", "false", "2024-01-15 10:12:00",
                         "2024-05-02 08:00:00"},
                        '\t', true);
        return Utf16LittleEndian(out);
    }
    if (name == "majestic.csv") {
        // The target column comes before the source here, unlike in the other formats that list
        // both.
        out = Line({"TargetURL", "SourceURL", "AnchorText", "SourceCrawlDate", "FlagNoFollow", "FlagImageLink",
                    "SourceTrustFlow", "SourceCitationFlow"},
                   ',', false);
        for (const auto& r : rows)
            out += Line({r.targetPage, r.linkingPage, r.anchor, "2024-04-30", "-", "-", "21", "30"}, ',', false);
        return out;
    }
    if (name == "moz.csv") {
        // Two text lines and an empty one come before the headings, so a reader has to look for
        // the heading row.
        out = "Inbound links\r\nExported from Link Explorer\r\n\r\n";
        out += Line({"URL", "Title", "Anchor Text", "Spam Score", "Target URL", "Page Authority", "Link Type"}, ',',
                    false);
        for (const auto& r : rows)
            out += Line({r.linkingPage, r.title, r.anchor, "1%", r.targetPage, "28", "follow"}, ',', false);
        return out;
    }
    if (name == "semrush.csv") {
        out = Line({"Page ascore", "Source title", "Source url", "Target url", "Anchor", "External links",
                    "Internal links", "Nofollow", "First seen", "Last seen"},
                   ';', false);
        for (const auto& r : rows)
            out += Line({"17", r.title, r.linkingPage, r.targetPage, r.anchor, "12", "40", "false", "2024-02-01",
                         "2024-05-01"},
                        ';', false);
        return out;
    }
    if (name == "plain.txt") {
        // No heading row, and bare LF line ends where the other formats use CR LF.
        for (const auto& r : rows)
            out += r.linkingPage + "\n";
        return out;
    }
    return {};
}

std::optional<Reply> SampleExportRoute(Seed seed, std::string_view hostPort, std::string_view path,
                                       std::string_view query) {
    constexpr std::string_view kPrefix = "/backlinks/";
    if (!path.starts_with(kPrefix)) return std::nullopt;
    const std::string_view name = path.substr(kPrefix.size());
    const auto names = SampleExportNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    // Only a missing "p" selects the default site; an empty one is used as it is.
    const auto p = RawParam(query, "p");
    const std::string site = p ? DecodeQueryValue(*p) : "garden-tools-3.com";
    Reply reply;
    reply.contentType = name == "plain.txt" ? "text/plain; charset=UTF-8" : "text/csv";
    reply.body = RenderSampleExport(name, SampleBacklinks(seed, site, hostPort));
    // The name fits between the quotes unescaped because it has already matched the fixed list.
    reply.headers = {{"Content-Disposition", "attachment; filename=\"" + std::string(name) + "\""}};
    return reply;
}

std::optional<Reply> DetailPageRoute(std::string_view hostPort, std::string_view pathAndQuery) {
    const auto [path, query] = SplitTarget(pathAndQuery);
    // The host only has to be a linking site; its case name is not compared with the path, which
    // lets one host serve a whole redirect chain.
    if (!IsLinkingSiteHost(hostPort) || !path.starts_with(kDetailsPrefix)) return std::nullopt;
    std::string_view name = path.substr(kDetailsPrefix.size());
    if (!name.ends_with(".html")) return std::nullopt;
    name.remove_suffix(5);
    // A missing and an empty "to" both fall back to example.com. Redirects pass on the raw query,
    // so the next hop falls back in the same way.
    const std::string target = DecodeQueryValue(RawParam(query, "to").value_or(std::string_view()));
    auto page = DetailFor(name, target.empty() ? "example.com" : target, query);
    if (!page) return std::nullopt;
    Reply reply;
    reply.status = page->status;
    reply.contentType = "text/html; charset=UTF-8";
    reply.body = std::move(page->html);
    reply.headers = std::move(page->headers);
    // Must follow the assignment of the headers, which replaces the whole list and would drop a
    // Location added earlier.
    if (!page->location.empty()) reply.headers.emplace_back("Location", page->location);
    return reply;
}

} // namespace veltrane::standin
