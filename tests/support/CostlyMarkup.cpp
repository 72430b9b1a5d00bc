/*
 * Builds test pages in memory, each a minimal document around one block of markup grown to a size
 * in bytes. CostlyPages makes the blocks and passes them through Page, which puts the site link
 * before or after them. ReopenedFormatting stands apart because its two halves must match in
 * count.
 */
#include "CostlyMarkup.h"

namespace veltrane {

namespace {

// Appends whole units, so the result can pass the size by less than one unit: "&#" to 5 bytes
// gives 6. The unit must not be empty, or the loop would not end.
std::string Repeat(const std::string& unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}

std::string Page(const std::string& costly, const std::string& link, LinkPlace place) {
    const std::string head = "<html><head><title>t</title></head><body>";
    if (place == LinkPlace::Before) return head + link + costly + "</body></html>";
    return head + costly + link + "</body></html>";
}

} // namespace

std::string ReopenedFormatting(std::size_t bytes) {
    std::string opened = "<p>";
    std::size_t count = 0;
    // Counts what is still to come: 4 bytes for "</p>" and 8 for each "<p>x</p>". For 100 bytes it
    // stops at six elements and a page of 103 bytes.
    while (opened.size() + 4 + 8 * count < bytes)
        opened += "<b id=" + std::to_string(count++) + ">";
    std::string page = opened + "</p>";
    page.reserve(page.size() + 8 * count);
    for (std::size_t i = 0; i < count; ++i)
        page += "<p>x</p>";
    return page;
}

std::vector<CostlyPage> CostlyPages(const std::string& site, std::size_t bytes, LinkPlace place) {
    const std::string link = "<a href=\"" + site + "/\" rel=\"nofollow\">site</a>";
    std::string attributes = "<p";
    // The number keeps the names distinct, since an HTML parser drops a repeated attribute.
    for (std::size_t i = 0; attributes.size() < bytes; ++i)
        attributes += " a" + std::to_string(i) + "=1";
    attributes += ">x</p>";
    // The "&#" page passes an empty link because its costly text already sits inside one, so place
    // changes nothing there.
    return {
        {"nested divs", Page(Repeat("<div>", bytes), link, place)},
        {"many attributes", Page(attributes, link, place)},
        {"repeated &#", Page("<a href=\"" + site + "/\">" + Repeat("&#", bytes) + "</a>", "", place)},
        {"misnested formatting", Page(Repeat("<b>x<i>y</b>z</i>", bytes), link, place)},
        {"nested fonts", Page(Repeat("<font>", bytes), link, place)},
        {"repeated nobr", Page(Repeat("<nobr>y", bytes), link, place)},
        {"foster-parented tables", Page(Repeat("<table><tr><td>x</td></tr><b>y", bytes), link, place)},
        {"unclosed formatting", Page(Repeat("<b id=x><i>t", bytes), link, place)},
        {"reopened formatting", Page(ReopenedFormatting(bytes), link, place)},
        {"table rows", Page("<table>" + Repeat("<tr><td>a</td><td>b</td></tr>", bytes) + "</table>", link, place)},
        {"ordinary markup",
         Page(Repeat("<div class=\"item\"><p>Some <b>text</b> and <a href=\"/x\">a link</a>.</p></div>\n", bytes),
              link, place)},
    };
}

} // namespace veltrane
