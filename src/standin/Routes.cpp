/*
 * Chooses the page for a request by testing host and path in a fixed order, and describes it as a
 * Reply that the caller sends. Linking sites are recognised by their host and the service's own
 * pages by their path, while /search is split once more by its parameters because several kinds of
 * query share it. The first match wins, so the order of the tests is part of the behaviour.
 */
#include "standin/Routes.h"

#include "standin/BacklinkContent.h"
#include "standin/Query.h"

namespace veltrane::standin {

namespace {

constexpr std::string_view kHtml = "text/html; charset=UTF-8";
constexpr std::string_view kText = "text/plain; charset=UTF-8";

Reply Html(std::string body, int status = 200) {
    return {status, std::string(kHtml), std::move(body), 0};
}

Reply NotFound(std::string_view what) {
    return Html("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>" + EscapeHtml(what) +
                    "</p></body></html>\n",
                404);
}

// hostPort goes into the markup unescaped, so it must hold only what ServiceHostPort lets through.
// The ampersands are written as &amp; because the addresses stand in HTML, both as a link and as
// text.
std::string ServiceIndex(std::string_view hostPort) {
    const std::string base = "http://" + std::string(hostPort);
    const std::string search = base + "/search?hl=en&amp;source=hp&amp;q=%22garden%20tools%22";
    std::string html = "<html><head><title>veltrane-standin</title></head><body><h1>veltrane-standin</h1><ul>\n";
    html += "<li>web search: <a href=\"" + search + "\">" + search + "</a></li>\n";
    html += "<li>link index counts: " + base + "/search?p=SITE&amp;bwm=i&amp;bwmo=&amp;bwmf=u (or bwmf=s)</li>\n";
    html += "<li>inlink search: " + base + "/search?p=SITE&amp;fr=sfp&amp;bwm=i</li>\n";
    html += "<li>PageRank: " + base +
            "/search?client=navclient-auto&amp;ch=6CHECKSUM&amp;features=Rank&amp;q=info:URL</li>\n";
    html += "<li>backlink exports: " + base + "/backlinks/NAME?p=SITE (NAME: ahrefs.csv, majestic.csv, moz.csv, "
            "semrush.csv, search-console.csv, search-console-localized.csv, plain.txt)</li>\n";
    return html + "</ul></body></html>\n";
}

// The tests run from the most specific parameter to the least: q comes last because a PageRank
// query carries a q too. For example, p=SITE&bwmf=u&q=x gets the count page, not a web search.
Reply SearchRoute(Seed seed, std::string_view hostPort, std::string_view query) {
    if (RawParam(query, "client") == "navclient-auto") {
        auto answer = AnswerPageRankQuery(seed, query);
        return {answer.status, std::string(answer.accepted ? kText : kHtml), std::move(answer.body), 0};
    }
    const auto p = RawParam(query, "p");
    // bwmf counts only together with p; without p the request falls through to the q test.
    if (const auto scope = RawParam(query, "bwmf"); p && scope) {
        if (*scope != "u" && *scope != "s") return NotFound("Unknown link index view.");
        return Html(RenderCountPage(seed, DecodeQueryValue(*p), (*scope)[0]));
    }
    if (p && RawParam(query, "fr") == "sfp") return Html(RenderInlinkSearchPage(seed, DecodeQueryValue(*p), hostPort));
    if (RawTail(query, "q")) {
        const std::string phrase = PhraseOfSearchQuery(query);
        return Html(RenderSearchPage(SearchPage(seed, phrase, hostPort), phrase));
    }
    return NotFound("Unknown search request.");
}

} // namespace

std::string ServiceHostPort(std::string_view hostHeader, int localPort) {
    bool plain = !hostHeader.empty() && hostHeader.size() <= 255;
    for (char c : hostHeader) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        plain = plain && ok;
    }
    return plain ? std::string(hostHeader) : "127.0.0.1:" + std::to_string(localPort);
}

Reply RouteRequest(Seed seed, std::string_view hostPort, std::string_view target) {
    // This must come before the linking-site test, since that branch answers whatever target
    // reaches it.
    if (auto details = DetailPageRoute(hostPort, target)) return std::move(*details);
    if (IsLinkingSiteHost(hostPort)) {
        // The delay is only recorded in the Reply; StandinServer::Handle does the waiting.
        auto page = LinkingPageFor(seed, hostPort, target);
        return {page->status, std::string(kHtml), std::move(page->html), page->delayMs};
    }
    const auto [path, query] = SplitTarget(target);
    if (path == "/search") return SearchRoute(seed, hostPort, query);
    if (auto sample = SampleExportRoute(seed, hostPort, path, query)) return std::move(*sample);
    if (path == "/export") {
        const auto p = RawParam(query, "p");
        if (!p) return NotFound("The export needs a site: /export?p=SITE");
        return {200, std::string(kText), RenderExport(ExportLines(seed, DecodeQueryValue(*p), hostPort)), 0};
    }
    if (path == "/" || path.empty()) return Html(ServiceIndex(hostPort));
    return NotFound("No such page on this server.");
}

} // namespace veltrane::standin
