/*
 * Builds linking pages for hosts under ".localhost" out of a seed, the host, the path and the to
 * parameter, and stores nothing between calls. LinkingPageForUrl takes a URL apart and hands it to
 * LinkingPageFor, which picks the kind of page and passes one Rng by reference to the helpers that
 * write the HTML. Because they share that Rng, a draw that is added, removed or moved changes what
 * is drawn after it. The link's address and content are also returned apart from the HTML, and
 * PageChanges uses them to find the anchor again.
 */
#include "standin/Content.h"

#include "core/Text.h"
#include "core/Url.h"
#include "standin/Hashing.h"
#include "standin/Query.h"
#include "standin/Words.h"

#include <array>

namespace veltrane::standin {

namespace {

// Link texts in the order of how often they occur; weights fall off as 1/rank.
// {name} is the target's name in words, {Name} the same capitalised, {host} the target.
constexpr std::string_view kAnchors[] = {
    "{name}",
    "click here",
    "{Name}",
    "{host}",
    "here",
    "<b>{Name}</b>",
    "www.{host}",
    "  {name}  ",
    "{Name} &amp; more",
    "website",
    "{Name}&#8217;s homepage",
    "&quot;{name}&quot;",
    "CLICK HERE",
    "best {name}",
    "{name}&nbsp;online",
    "Visit <b>{Name}</b>",
    "read more",
    "{name} site",
    "official site",
    "more info",
    "{Name} Online",
    "this site",
    "{name} reviews",
    " Click Here! ",
    "link",
    "<i>{name}</i> tips",
    "Great {name} resource",
    "{name}&amp;co",
    "my favourite {name} site",
    "{NAME}",
};

// Integer division gives 100000, 50000, 33333 and so on down to 3333 for the thirtieth text. The
// array takes its size from kAnchors, so a text added there gets its weight from its position, and
// moving a text changes how often it is drawn.
constexpr std::array<unsigned, std::size(kAnchors)> ZipfWeights() {
    std::array<unsigned, std::size(kAnchors)> weights{};
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] = static_cast<unsigned>(100000 / (i + 1));
    return weights;
}
constexpr auto kAnchorWeights = ZipfWeights();

// Kinds of a linking page, out of 100.
constexpr std::array<unsigned, 5> kKindWeights = {62, 8, 17, 8, 5};
// Parallel to kKindWeights: the index drawn from the weights picks the kind here, so both lists
// must keep the same order and length.
constexpr LinkKind kKinds[] = {LinkKind::TextLink, LinkKind::ImageLink, LinkKind::NoLink, LinkKind::NotFound,
                               LinkKind::Stall};

// "garden tools" for "www.garden-tools.com:80".
std::vector<std::string> TargetWords(const std::string& target) {
    std::string label = HostNameOf(target);
    if (label.starts_with("www.")) label.erase(0, 4);
    if (auto dot = label.find('.'); dot != std::string::npos) label.erase(dot);
    return NameWords(label);
}

// The patterns are HTML already, so only text taken from the target is escaped. A target that
// yields no words is used whole in place of its name.
std::string Expand(std::string_view pattern, const std::string& target) {
    const auto words = TargetWords(target);
    const std::string name = words.empty() ? EscapeHtml(target) : Joined(words, " ");
    const std::string capital = words.empty() ? name : TitleCase(words);
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string out(pattern);
    // The three name placeholders differ only in case, so these replacements have to be
    // case-sensitive.
    out = ReplaceAll(out, "{name}", name);
    out = ReplaceAll(out, "{Name}", capital);
    out = ReplaceAll(out, "{NAME}", upper);
    out = ReplaceAll(out, "{host}", EscapeHtml(target));
    return out;
}

std::string Head(const std::string& title) {
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\n<title>" +
           title + "</title></head><body>\n";
}

std::string Nav() {
    return "<div class=\"nav\"><a href=\"/\">Home</a> | <a href=\"/about.html\">About</a> | "
           "<a href=\"/links/\">Links</a> | <a href=\"/contact.html\">Contact</a></div>\n";
}

std::string Footer(const std::string& brand) {
    return "<div class=\"footer\">Copyright 2009 " + brand + ". All rights reserved.</div>\n</body></html>\n";
}

// Links to other stand-in sites; none of them names the target.
std::string OtherLinks(Rng& rng, const std::string& port, const std::string& target) {
    std::string html = "<h2>More links</h2>\n<ul>\n";
    for (int i = 0; i < 3; ++i) {
        // The name is drawn before the test below, so a skipped link makes the list shorter but
        // uses the same draws as a kept one.
        const std::string name = SiteName(rng);
        const std::string url = "http://" + name + ".localhost" + port + "/";
        if (!target.empty() && PosNoCase(target, url) != 0) continue;
        html += "<li><a href=\"" + url + "\">" + TitleCase(NameWords(name)) + "</a></li>\n";
    }
    return html + "</ul>\n";
}

std::string HomePage(Rng& rng, const std::vector<std::string>& words, const std::string& brand,
                     const std::string& port) {
    std::string html = Head("Welcome to " + brand) + Nav() + "<h1>" + brand + "</h1>\n<p>" + Sentence(rng, words) +
                       "</p>\n<h2>Latest articles</h2>\n<ul>\n";
    for (int i = 0; i < 4; ++i) {
        const auto topic = TopicWords(rng, 1);
        html += "<li><a href=\"/" + std::string(Section(rng)) + "/" + Slug(rng, topic) + ".html\">" +
                Capitalised(topic[0]) + " " + std::string(Section(rng)) + "</a></li>\n";
    }
    return html + "</ul>\n" + OtherLinks(rng, port, {}) + Footer(brand);
}

// linkParagraph is finished HTML and goes in as it is; when empty, the page simply lacks the link.
// target serves only to keep OtherLinks from naming it.
std::string ArticlePage(Rng& rng, std::string_view path, const std::vector<std::string>& siteWords,
                        const std::string& brand, const std::string& port, const std::string& target,
                        const std::string& linkParagraph) {
    // The page's own name: the last path segment without its extension.
    std::string_view name = path.substr(path.rfind('/', path.size() > 1 ? path.size() - 2 : 0) + 1);
    // The slash search began at the last character but one, so a trailing slash does not count:
    // "/blog/garden-tips.html" has given "garden-tips.html" and "/links/" has given "links/".
    // Without a dot, find returns npos and the whole segment stays.
    name = name.substr(0, name.find('.'));
    auto words = WordsOf(name, 4);
    if (words.empty()) words = siteWords;
    const std::string title = TitleCase(words) + " - " + brand;
    std::string html = Head(title) + Nav() + "<h1>" + TitleCase(words) + "</h1>\n<p>" + Sentence(rng, words) +
                       "</p>\n" + linkParagraph + "<p>" + Sentence(rng, siteWords) + "</p>\n" +
                       OtherLinks(rng, port, target) + Footer(brand);
    return html;
}

// The path is decoded first and escaped second: "%3C" becomes "<" and then "&lt;". In the other
// order the escape would pass EscapeHtml unchanged and turn into markup when decoded.
std::string NotFoundPage(std::string_view path) {
    return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>404 Not Found</title></head>"
           "<body>\n<h1>Not Found</h1>\n<p>The requested URL " +
           EscapeHtml(DecodeQueryValue(path)) + " was not found on this server.</p>\n</body></html>\n";
}

} // namespace

// ".localhost" is ten characters long, so the size test asks for at least one character in front
// of it. HostNameOf has already dropped the port and lower-cased the name.
bool IsLinkingSiteHost(std::string_view hostPort) {
    const std::string name = HostNameOf(hostPort);
    // The odd-counts name itself serves the services, as the loopback address does.
    return name.size() > 10 && name.ends_with(".localhost") && name != kOddCountsDomain;
}

std::optional<LinkingPage> LinkingPageFor(Seed seed, std::string_view hostPort, std::string_view pathAndQuery) {
    if (!IsLinkingSiteHost(hostPort)) return std::nullopt;
    const std::string hostName = HostNameOf(hostPort);
    const std::string oddSuffix = "." + std::string(kOddCountsDomain);
    // A name under kOddCountsDomain loses that whole suffix, any other just ".localhost".
    // IsLinkingSiteHost has made sure that the suffix is there, so the subtraction cannot wrap.
    std::string label = hostName.substr(
        0, hostName.size() - (hostName.ends_with(oddSuffix) ? oddSuffix : std::string(".localhost")).size());
    if (label.starts_with("www.")) label.erase(0, 4);
    const std::string port = PortSuffixOf(hostPort);
    const auto siteWords = NameWords(label);
    const std::string brand = siteWords.empty() ? label : TitleCase(siteWords);
    const auto [path, query] = SplitTarget(pathAndQuery);
    // RawParam stops at the next '&', so a target can hold one only as %26. A missing to and an
    // empty one both give an empty target.
    const std::string target = DecodeQueryValue(RawParam(query, "to").value_or(std::string_view()));

    // Keyed without the port, so a site looks the same from run to run.
    Rng rng(HashParts(seed, {"linking", hostName, path}));
    LinkingPage page;
    // Tested before the target, so "/" with a to parameter is still a home page and page.target
    // stays empty.
    if (path.empty() || path == "/") {
        page.kind = LinkKind::Home;
        page.html = HomePage(rng, siteWords, brand, port);
        return page;
    }
    if (target.empty()) {
        page.kind = LinkKind::Article;
        page.html = ArticlePage(rng, path, siteWords, brand, port, {}, {});
        return page;
    }
    page.target = target;
    // This is the first draw here, and the Rng is keyed by seed, host and path but not by the
    // target, so one path on one host gives the same kind of page for every target.
    page.kind = kKinds[rng.Weighted(kKindWeights)];
    if (page.kind == LinkKind::NotFound) {
        page.status = 404;
        page.html = NotFoundPage(path);
        return page;
    }
    std::string linkParagraph;
    // For NoLink, linkHref stays empty, as it does for the 404 page above. PageChanges tests for
    // that to see whether there is a link to change.
    if (page.kind != LinkKind::NoLink) {
        const bool www = rng.Chance(30) && !StartsWithNoCase(target, "www.");
        const std::string targetPath = rng.Chance(60) ? "/" : "/" + Slug(rng, TargetWords(target)) + ".html";
        page.linkHref = "http://" + std::string(www ? "www." : "") + target + targetPath;
        if (page.kind == LinkKind::ImageLink) {
            page.linkTextHtml = "<img src=\"/images/banner" + std::to_string(rng.Between(1, 9)) +
                                ".gif\" width=\"88\" height=\"31\" border=\"0\" alt=\"\">";
        } else {
            page.linkTextHtml = Expand(kAnchors[rng.Weighted(kAnchorWeights)], target);
        }
        static constexpr std::string_view kLeads[] = {"We recommend",        "For more, see", "Our friends at",
                                                      "Also worth a visit:", "Check out",     "Found via"};
        static constexpr std::string_view kTails[] = {" - a great resource.", ".", " (opens in this window)",
                                                      " - highly recommended!", ", updated weekly."};
        // PageChanges::Apply rebuilds this anchor from linkHref and linkTextHtml and searches the
        // page for the exact text, so the tag's spelling and quoting must stay the same in both
        // places. linkHref is kept raw and escaped only on output, while linkTextHtml is HTML
        // already.
        linkParagraph = "<p>" + std::string(rng.Pick(kLeads)) + " <a href=\"" + EscapeHtml(page.linkHref) + "\">" +
                        page.linkTextHtml + "</a>" + std::string(rng.Pick(kTails)) + "</p>\n";
    }
    // Nothing waits here: the page is returned complete, link included, and the delay is left to
    // the caller.
    if (page.kind == LinkKind::Stall) page.delayMs = kLinkingStallMs;
    page.html = ArticlePage(rng, path, siteWords, brand, port, target, linkParagraph);
    return page;
}

std::optional<LinkingPage> LinkingPageForUrl(Seed seed, std::string_view url) {
    // A "#" is part of the host here: the pages' own addresses hold none.
    const UrlAuthority a = ReadAuthority(url, {SchemeRule::Anywhere, "/?"});
    if (!a.hasScheme) return std::nullopt;
    if (a.rest.empty()) return LinkingPageFor(seed, a.authority, "/");
    // A URL with a query right after the host has no path, so a slash is put in front: "?to=x"
    // becomes "/?to=x", which LinkingPageFor answers with the home page.
    const std::string pathAndQuery = a.rest.front() == '?' ? "/" + std::string(a.rest) : std::string(a.rest);
    return LinkingPageFor(seed, a.authority, pathAndQuery);
}

} // namespace veltrane::standin
