/*
 * Keeps one requested change per page and works it into the reply when that page is served.
 * Request checks a change and records it in changes_; Apply looks the page up there and edits the
 * generated reply. Both hold mutex_ while they touch the map and key it by StableUrlKey. Both also
 * generate the page again from seed_, which therefore has to be the seed the served pages are made
 * with.
 */
#include "standin/PageChanges.h"

#include "core/Text.h"
#include "core/Url.h"
#include "standin/Query.h"

namespace veltrane::standin {

namespace {

// "text:" with nothing after it is accepted too and leaves the anchor empty.
bool IsKnownChange(std::string_view change) {
    return change == "nolink" || change == "nofollow" || change == "notfound" || change == "restore" ||
           change.starts_with("text:");
}

Reply Plain(int status, std::string text) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain";
    reply.body = std::move(text);
    return reply;
}

} // namespace

Reply PageChanges::Request(std::string_view query, int servedPort) {
    const std::string page = DecodeQueryValue(RawParam(query, "page").value_or(""));
    const std::string change = DecodeQueryValue(RawParam(query, "to").value_or(""));
    if (page.empty() || !IsKnownChange(change))
        return Plain(400, "usage: /standin/change?page=LINKING_PAGE_URL&to=nolink|nofollow|notfound|text:WORDS|restore\n");
    const std::string port = ":" + std::to_string(servedPort);
    const std::optional<LinkingPage> served = LinkingPageForUrl(seed_, page);
    const UrlAuthority authority = ReadAuthority(page, {SchemeRule::Anywhere, "/?"});
    if (!served || !EqualsNoCase(authority.scheme, "http"))
        return Plain(400, "not a page this stand-in serves: " + page + " (its linking pages are http://NAME.localhost" +
                              port + "/...)\n");
    // StableUrlKey drops the port, so a wrong one has to be caught before the change is stored. A
    // URL without a port gives an empty suffix and is refused as well.
    if (PortSuffixOf(authority.hostPort) != port)
        return Plain(400, "not a page this stand-in serves: " + page + " (it listens on port " +
                              std::to_string(servedPort) + ")\n");
    if (change != "notfound" && change != "restore" && served->linkHref.empty())
        return Plain(400, "that page holds no link to change: " + page + " (to=notfound still applies)\n");
    std::lock_guard lock(mutex_);
    // Restoring a page that was never changed erases nothing and still answers 200.
    if (change == "restore")
        changes_.erase(StableUrlKey(page));
    else
        changes_[StableUrlKey(page)] = change;
    return Plain(200, "changed " + page + " to " + change + "\n");
}

void PageChanges::Apply(std::string_view hostPort, std::string_view target, Reply& reply) const {
    std::string change;
    {
        std::lock_guard lock(mutex_);
        if (changes_.empty()) return;
        const auto found = changes_.find(StableUrlKey("http://" + std::string(hostPort) + std::string(target)));
        if (found == changes_.end()) return;
        // Copied while the lock is held, so that the page can be generated below without blocking
        // other requests.
        change = found->second;
    }
    const std::optional<LinkingPage> page = LinkingPageFor(seed_, hostPort, target);
    if (!page) return;
    // Handled before the link is looked at, because this change also applies to pages that hold
    // none.
    if (change == "notfound") {
        reply.status = 404;
        reply.body = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n";
        return;
    }
    if (page->linkHref.empty()) return;
    // Has to match the anchor written by LinkingPageFor character for character, or the
    // replacement below finds nothing.
    const std::string open = "<a href=\"" + EscapeHtml(page->linkHref) + "\">";
    const std::string anchor = open + page->linkTextHtml + "</a>";
    std::string replacement;
    if (change == "nolink")
        replacement = page->linkTextHtml;
    else if (change == "nofollow")
        replacement = "<a href=\"" + EscapeHtml(page->linkHref) + "\" rel=\"nofollow\">" + page->linkTextHtml + "</a>";
    else
        replacement = open + EscapeHtml(change.substr(5)) + "</a>";
    reply.body = ReplaceAll(reply.body, anchor, replacement);
}

} // namespace veltrane::standin
