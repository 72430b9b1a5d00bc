/*
 * Reads what a downloaded page says about its link to a given site: the link's rel values, type
 * and anchor text, with the page's status, final address and robots directives. ReadLinkDetails
 * drives it: robots headers first, then one gumbo parse whose tree CollectFacts walks for links,
 * base and meta tags. The hrefs are resolved in document order until one lands on the site's host,
 * and that link is described. Tree nodes live in a ParseMemory and point into the page body, so
 * both must outlast any use of them. The tree walks keep their own stack on the heap, so deep
 * nesting does not use up the thread's stack.
 */
#include "deeplink/LinkDetails.h"

#include "core/Text.h"
#include "core/Url.h"
#include "deeplink/MarkupCost.h"

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

// Pages beyond this size are read for their details up to it only: a parse takes several
// times the page in memory, and a hundred workers may parse at once.
constexpr std::size_t kMaxParsedBytes = std::size_t(4) << 20;

// Moves the path from in to out one segment at a time, dropping "." and letting ".." take back the
// last segment written. "/a/b/../c" writes "/a" and "/b", then "/../c" cuts out back to "/a" and
// leaves "/c", giving "/a/c".
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            // Two of the three characters go: the slash that stays opens the next segment.
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // With nothing left to take back, out just stays empty, so "/../x" gives "/x" and a
            // path cannot climb above its root.
            const std::size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // A leading slash belongs to the segment, so the search starts behind it. Searching
            // from 0 would find that slash, give n = 0 and never shorten in, and the loop would
            // not end.
            const std::size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            const std::size_t n = next == std::string_view::npos ? in.size() : next;
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        }
    }
    return out;
}

bool IsWebScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https";
}

// What browsers do to an href before resolving it.
std::string CleanReference(std::string_view reference) {
    std::string s = Trim(reference);
    std::string out;
    out.reserve(s.size());
    // Tabs and line breaks go wherever they stand, also in the middle: an href broken over two
    // lines as "/pa", "ge" reads "/page".
    for (char c : s)
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    return out;
}

// Blank means bytes up to 32 and the UTF-8 no-break space (C2 A0). Empty text is blank too; a C2
// byte without its A0 counts as text.
bool IsBlankText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 32) continue;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            ++i; // no-break space
            continue;
        }
        return false;
    }
    return true;
}

// The attribute by the name the page spells it with. Once gumbo records no more errors (as
// with max_errors 0), a repeated attribute name stays in its name buffer and is glued to the
// next name: "<a hr hr ef=x>" gives "href", "<a hr hr href=x>" gives "hrhref". The source
// text of such a name spans both, so the name is read from its last word.
const GumboAttribute* FindAttribute(const GumboNode* node, std::string_view name) {
    const GumboVector& attributes = node->v.element.attributes;
    for (unsigned k = 0; k < attributes.length; ++k) {
        const auto* a = static_cast<const GumboAttribute*>(attributes.data[k]);
        std::string_view spelled(a->original_name.data, a->original_name.length);
        const std::size_t gap = spelled.find_last_of("\t\n\f\r /");
        if (gap != std::string_view::npos) spelled.remove_prefix(gap + 1);
        // An attribute without source text is matched by gumbo's own name instead. The first match
        // wins, so a repeated attribute keeps its first value.
        if (spelled.empty() ? a->name == name : EqualsNoCase(spelled, name)) return a;
    }
    return nullptr;
}

// A missing attribute and an empty one look the same here; HasAttribute tells them apart. The view
// points into the parser's memory and must not outlive it.
std::string_view AttributeOf(const GumboNode* node, const char* name) {
    const GumboAttribute* a = FindAttribute(node, name);
    return a ? std::string_view(a->value) : std::string_view();
}

bool HasAttribute(const GumboNode* node, const char* name) {
    return FindAttribute(node, name) != nullptr;
}

// The parser's memory, kept in one list and freed at once: gumbo's own tear-down recurses
// once per level of nesting, which a deeply nested page would turn into a stack overflow
// on a worker's small stack.
class ParseMemory final {
public:
    ParseMemory() = default;
    ParseMemory(const ParseMemory&) = delete;
    ParseMemory& operator=(const ParseMemory&) = delete;
    // Frees whatever the parser has not handed back, in a plain loop, so the depth of the tree
    // does not matter. Nodes are dangling from here on.
    ~ParseMemory() {
        while (head_.next != &head_) {
            Block* b = head_.next;
            Unlink(b);
            std::free(b);
        }
    }
    // gumbo's allocator callback; self is the userdata set in the options. The block is linked in
    // right behind head_, and the caller gets the bytes after the header.
    static void* Allocate(void* self, std::size_t size) {
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!b) throw std::bad_alloc();
        auto* memory = static_cast<ParseMemory*>(self);
        b->prev = &memory->head_;
        b->next = memory->head_.next;
        b->next->prev = b;
        memory->head_.next = b;
        return b + 1;
    }
    // Steps back from the caller's pointer to the header in front of it. The list itself is not
    // needed, since a block in a ring can be unlinked through its neighbours alone.
    static void Free(void*, void* p) {
        if (!p) return;
        Block* b = static_cast<Block*>(p) - 1;
        Unlink(b);
        std::free(b);
    }

private:
    // The alignment also makes the size of the header a multiple of it, so the memory right behind
    // it suits any ordinary type, as malloc's own would.
    struct alignas(std::max_align_t) Block {
        Block* prev;
        Block* next;
    };
    static void Unlink(Block* b) {
        b->prev->next = b->next;
        b->next->prev = b->prev;
    }
    // An empty list is a ring of head_ alone, so linking and unlinking need no null checks. The
    // blocks hold the address of head_, which is why the object must not be copied.
    Block head_{&head_, &head_};
};

// The link pointers lead into the parse tree and are good only while its ParseMemory lives;
// baseHref is a copy.
struct PageFacts {
    std::string baseHref;
    bool hasBase = false;
    RobotsDirectives robots;
    std::vector<const GumboNode*> links; // <a href>, in document order
};

// One walk over the tree gathers all that ReadLinkDetails needs. The base has to be known before
// an href is resolved, and it may stand after a link, so links are collected here and resolved
// later.
PageFacts CollectFacts(const GumboNode* root) {
    PageFacts facts;
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT) continue; // template contents are not part of the page
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_A && HasAttribute(node, "href")) {
            facts.links.push_back(node);
        } else if (e.tag == GUMBO_TAG_BASE && !facts.hasBase && HasAttribute(node, "href")) {
            facts.hasBase = true;
            facts.baseHref = std::string(AttributeOf(node, "href"));
        } else if (e.tag == GUMBO_TAG_META) {
            const std::string name = LowerAscii(Trim(AttributeOf(node, "name")));
            // Directives add up over several meta tags, those for all robots and those for
            // googlebot alike.
            if (name == "robots" || name == "googlebot") facts.robots.Read(AttributeOf(node, "content"));
        }
        // Pushed last to first, so the first child is popped first and the walk follows document
        // order. The choice of the first base and of the first matching link rests on this.
        for (unsigned k = e.children.length; k-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[k]));
    }
    return facts;
}

// "text" when the link shows text, "image" when it shows none but holds an image.
} // namespace

// Gathers the text under the link with each run of white space shrunk to one space and none at
// either end. The pending blank carries over from node to node: " Foo " followed by a nested "bar"
// gives "Foo bar".
std::string AnchorTextOf(const GumboNode* link) {
    std::string text;
    bool blank = false; // white space is pending between words
    const auto add = [&](std::string_view piece) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                blank = true;
                continue;
            }
            if (c == '\xC2' && i + 1 < piece.size() && piece[i + 1] == '\xA0') { // no-break space
                blank = true;
                ++i;
                continue;
            }
            // The space is written only once another visible character follows, which keeps
            // leading and trailing white space out.
            if (blank && !text.empty()) text.push_back(' ');
            blank = false;
            text.push_back(c);
        }
    };
    std::vector<const GumboNode*> stack{link};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // White space nodes are passed on too: one between two inline elements may be all that
        // parts their words.
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA || node->type == GUMBO_NODE_WHITESPACE) {
            add(node->v.text.text);
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE) continue;
        if (e.tag == GUMBO_TAG_IMG) {
            // The alt text stands as words of its own: "Buy", an image with alt "now", then
            // "today" gives "Buy now today".
            blank = true;
            add(AttributeOf(node, "alt"));
            blank = true;
        }
        // Block elements and line breaks part words as a reader sees them.
        if (e.tag == GUMBO_TAG_BR || e.tag == GUMBO_TAG_DIV || e.tag == GUMBO_TAG_P) blank = true;
        for (unsigned k = e.children.length; k-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[k]));
    }
    return text;
}

namespace {

// Any visible text settles the type at once, even after an image, so an image is only remembered
// until the walk ends. Alt text does not count as text. A link with neither has no type.
std::optional<LinkType> LinkTypeOf(const GumboNode* link) {
    bool image = false;
    std::vector<const GumboNode*> stack{link};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA) {
            if (!IsBlankText(node->v.text.text)) return LinkType::Text;
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = node->v.element;
        if (e.tag == GUMBO_TAG_IMG) image = true;
        if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE) continue;
        for (unsigned k = e.children.length; k-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(e.children.data[k]));
    }
    if (image) return LinkType::Image;
    return std::nullopt;
}

} // namespace

std::string HostOf(std::string_view url) {
    const std::string text = Trim(url);
    std::string_view host = ReadAuthority(text, {SchemeRule::Name, "/?#\\", true}).host;
    // "example.com." with its root dot names the same host as "example.com", so the dots go before
    // hosts are compared.
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return LowerAscii(host);
}

bool SameSiteHost(std::string_view a, std::string_view b) {
    auto bare = [](std::string_view host) {
        std::string h = LowerAscii(host);
        if (h.rfind("www.", 0) == 0) h.erase(0, 4);
        return h;
    };
    const std::string x = bare(a);
    return !x.empty() && x == bare(b);
}

std::string ResolveUrl(std::string_view base, std::string_view reference) {
    const UrlParts b = SplitUrl(CleanReference(base));
    std::string ref = CleanReference(reference);
    UrlParts r = SplitUrl(ref);
    if (IsWebScheme(r.scheme.empty() ? b.scheme : r.scheme)) {
        // Backslashes count as slashes in web addresses alone. The reference is split again
        // afterwards, because "\\host\page" gains an authority by the change.
        for (char& c : ref)
            if (c == '\\') c = '/';
        r = SplitUrl(ref);
        // "http:page" in an http page is a relative reference, as browsers read it.
        if (r.scheme == b.scheme && !r.hasAuthority) r.scheme.clear();
    }
    UrlParts t;
    if (!r.scheme.empty()) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (b.scheme.empty()) return {};
        t.scheme = b.scheme;
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
            // Without a path the reference stays on the base's page: "?p=2" replaces the query,
            // "#top" or an empty href keeps it.
            if (r.path.empty()) {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                if (r.path.front() == '/') {
                    t.path = RemoveDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.hasAuthority && b.path.empty()) {
                        merged = "/";
                    } else {
                        // The reference replaces what follows the last slash: "/x/y" with "z"
                        // becomes "/x/z".
                        const std::size_t slash = b.path.rfind('/');
                        if (slash != std::string::npos) merged.assign(b.path, 0, slash + 1);
                    }
                    merged.append(r.path);
                    t.path = RemoveDotSegments(merged);
                }
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
        // The fragment comes from the reference alone; one on the base is dropped.
        t.hasFragment = r.hasFragment;
        t.fragment = r.fragment;
    }
    if (IsWebScheme(t.scheme) && t.hasAuthority && t.path.empty()) t.path = "/";
    std::string out = t.scheme + ":";
    if (t.hasAuthority) out += "//" + t.authority;
    out += t.path;
    // The flags decide, not the text, so a bare "?" or "#" at the end survives.
    if (t.hasQuery) out += "?" + t.query;
    if (t.hasFragment) out += "#" + t.fragment;
    return out;
}

// Picks out three known tokens and drops the rest. They come out once each and in a fixed order,
// however the page wrote them: "UGC, noopener nofollow" gives nofollow's entry, then ugc's.
std::vector<std::string> RelTokens(std::string_view rel) {
    bool nofollow = false, ugc = false, sponsored = false;
    std::size_t i = 0;
    while (i < rel.size()) {
        while (i < rel.size() && (static_cast<unsigned char>(rel[i]) <= 32 || rel[i] == ','))
            ++i;
        const std::size_t start = i;
        while (i < rel.size() && static_cast<unsigned char>(rel[i]) > 32 && rel[i] != ',')
            ++i;
        const std::string token = LowerAscii(rel.substr(start, i - start));
        nofollow |= token == "nofollow";
        ugc |= token == "ugc";
        sponsored |= token == "sponsored";
    }
    std::vector<std::string> tokens;
    for (const auto& [on, name] : {std::pair{nofollow, kRelTokens[0]}, {ugc, kRelTokens[1]}, {sponsored, kRelTokens[2]}})
        if (on) tokens.emplace_back(name);
    return tokens;
}

std::string RelColumn(std::string_view rel) {
    std::string out;
    for (const std::string& token : RelTokens(rel))
        out += (out.empty() ? "" : " ") + token;
    return out;
}

// Flags are only ever set, so calls add up and a later "index" does not undo an earlier "noindex".
// "none" sets both.
void RobotsDirectives::Read(std::string_view text) {
    std::size_t i = 0;
    auto separator = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == ',' || c == ':' || c == ';'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !separator(text[i]))
            ++i;
        const std::string token = LowerAscii(text.substr(start, i - start));
        noindex |= token == "noindex" || token == "none";
        nofollow |= token == "nofollow" || token == "none";
    }
}

void RobotsDirectives::ReadHeader(std::string_view value) {
    // "bingbot: noindex" speaks to another crawler; "unavailable_after: <date>" is a rule.
    const std::size_t colon = value.find(':');
    if (colon != std::string_view::npos) {
        const std::string first = LowerAscii(Trim(value.substr(0, colon)));
        // A name with a space or comma in it is a list of rules: in "noindex, unavailable_after:
        // <date>" the part before the colon is no crawler name, and the whole value is read.
        const bool isAgent = !first.empty() && first.find_first_of(" ,\t") == std::string::npos &&
                             first != "unavailable_after" && first.rfind("max-", 0) != 0;
        if (isAgent) {
            if (first != "googlebot") return;
            value.remove_prefix(colon + 1);
        }
    }
    Read(value);
}

std::vector<std::string> RobotsDirectives::Tokens() const {
    std::vector<std::string> tokens;
    if (noindex) tokens.emplace_back(kRobotsTokens[0]);
    if (nofollow) tokens.emplace_back(kRobotsTokens[1]);
    return tokens;
}

std::string RobotsDirectives::Column() const {
    if (noindex && nofollow) return "noindex,nofollow";
    if (noindex) return "noindex";
    if (nofollow) return "nofollow";
    return {};
}

// Status, final address and header directives are filled in even for an empty body. The link
// fields keep their defaults when no link to the site is found. Of siteRoot only the host matters
// here, not its path.
LinkFacts ReadLinkDetails(const PageDownload& page, const std::string& pageURL, const std::string& siteRoot) {
    LinkFacts details;
    if (page.status > 0) details.httpStatus = static_cast<int>(page.status);
    details.finalUrl = page.finalUrl;

    RobotsDirectives robots;
    for (const auto& [name, value] : page.headers)
        if (EqualsNoCase(name, "x-robots-tag")) robots.ReadHeader(value);

    if (!page.body.empty()) {
        // Declared before the parse so that it outlives the tree and the facts that point into it.
        ParseMemory memory;
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseMemory::Allocate;
        options.deallocator = &ParseMemory::Free;
        options.userdata = &memory;
        options.max_errors = 0;
        const std::size_t length =
            AffordableMarkupLength(std::string_view(page.body).substr(0, std::min(page.body.size(), kMaxParsedBytes)));
        // True when anything was left out, by the size cap or by AffordableMarkupLength.
        const bool cut = length < page.body.size();
        // Freed with the memory list, never through gumbo_destroy_output.
        const GumboOutput* output = gumbo_parse_with_options(&options, page.body.data(), length);
        if (output) {
            const PageFacts facts = CollectFacts(output->root);
            // Header and meta directives are joined: either source is enough to set a flag.
            robots.noindex |= facts.robots.noindex;
            robots.nofollow |= facts.robots.nofollow;
            // After a redirect, relative links belong to the address the page finally came from;
            // the requested one stands in when that is unknown.
            const std::string documentUrl = page.finalUrl.empty() ? pageURL : page.finalUrl;
            std::string baseUrl = facts.hasBase ? ResolveUrl(documentUrl, facts.baseHref) : documentUrl;
            // Browsers ignore a base that names no host ("http://").
            if (HostOf(baseUrl).empty()) baseUrl = documentUrl;
            const std::string siteHost = HostOf(siteRoot);
            for (const GumboNode* link : facts.links) {
                const std::string target = ResolveUrl(baseUrl.empty() ? documentUrl : baseUrl, AttributeOf(link, "href"));
                const UrlParts parts = SplitUrl(target);
                // Passes over mailto: and the like, and links to other hosts. The first link that
                // gets through ends the loop, so later ones to the same site are not looked at.
                if (!IsWebScheme(parts.scheme) || !SameSiteHost(HostOf(target), siteHost)) continue;
                details.rel = RelTokens(AttributeOf(link, "rel"));
                details.linkType = LinkTypeOf(link);
                details.anchorText = AnchorTextOf(link);
                // Text is text; but what the link holds past the cut is unknown, so an image
                // or an empty link is not claimed from part of it.
                if (cut && details.linkType != LinkType::Text) details.linkType.reset();
                break;
            }
        }
    }
    // Outside the body's block, so header directives are reported without a body too.
    details.robots = robots.Tokens();
    return details;
}

} // namespace veltrane
