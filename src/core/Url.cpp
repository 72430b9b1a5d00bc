/*
 * Locates the parts of an address in two ways. ReadAuthority ends the scheme by the caller's rule,
 * then the authority at its first ending byte, then splits user info, host and port out of that,
 * all as views into the caller's text, which must outlive them. SplitUrl instead peels a reference
 * into strings of its own. UrlKeyOf builds its comparison keys on ReadAuthority with the default
 * reading. A part that is not there comes back empty, not as an error.
 */
#include "core/Url.h"

#include "core/Text.h"

#include <algorithm>

namespace veltrane {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsSchemeChar(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the scheme name at the start of text (0 when there is none).
std::size_t SchemeNameLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSchemeChar(text[i], i == 0))
        ++i;
    return i;
}

// Where "://" ends a scheme under the rule; kNone when it does not.
std::size_t SchemeEnd(std::string_view url, SchemeRule rule) {
    switch (rule) {
    case SchemeRule::Anywhere:
        return url.find("://");
    case SchemeRule::BeforePath: {
        const std::size_t at = url.find("://");
        return at != kNone && url.find_first_of("/?#") > at ? at : kNone;
    }
    case SchemeRule::Name: {
        const std::size_t length = SchemeNameLength(url);
        // The name must run right up to "://": "localhost:80" has a name of length 9 but no
        // scheme, so its host is still found.
        return length > 0 && url.substr(length, 3) == "://" ? length : kNone;
    }
    }
    return kNone;
}

void SplitHostPort(UrlAuthority& a) {
    const std::string_view hp = a.hostPort;
    if (!hp.empty() && hp.front() == '[') {
        const std::size_t close = hp.find(']');
        // Host and port both stay empty, which UrlKeyOf tests for.
        if (close == kNone) return;
        a.host = hp.substr(0, close + 1);
        if (hp.substr(close + 1, 1) == ":") a.port = hp.substr(close + 2);
        return;
    }
    const std::size_t colon = hp.find(':');
    a.host = hp.substr(0, colon);
    if (colon != kNone) a.port = hp.substr(colon + 1);
}

// A port as the key writes it: digits without leading zeros, nothing for the default one.
std::string KeyPort(std::string_view port, std::string_view scheme) {
    // Text that is no number is kept as it stands, so that two odd ports stay different. The
    // scheme must already be in lower case for the default ports to match.
    if (port.empty() || port.find_first_not_of("0123456789") != kNone) return std::string(port);
    // The minimum keeps the last digit when all are zeros: "0080" becomes "80", "000" becomes "0".
    port.remove_prefix(std::min(port.find_first_not_of('0'), port.size() - 1));
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) return {};
    return std::string(port);
}

} // namespace

UrlAuthority ReadAuthority(std::string_view url, const UrlReading& reading) {
    UrlAuthority a;
    std::size_t at = 0;
    if (const std::size_t end = SchemeEnd(url, reading.scheme); end != kNone) {
        a.hasScheme = true;
        a.scheme = url.substr(0, end);
        at = end + 3;
    }
    if (reading.skipLeadingSlashes)
        while (at < url.size() && (url[at] == '/' || url[at] == '\\'))
            ++at;
    a.authorityAt = at;
    const std::size_t end = url.find_first_of(reading.authorityEnds, at);
    a.authority = url.substr(at, end == kNone ? kNone : end - at);
    a.rest = end == kNone ? url.substr(url.size()) : url.substr(end);
    // The last "@" counts, so "a@b@host" has user info "a@b" and host "host".
    const std::size_t userEnd = a.authority.rfind('@');
    a.userInfo = userEnd == kNone ? a.authority.substr(0, 0) : a.authority.substr(0, userEnd);
    a.hostPort = userEnd == kNone ? a.authority : a.authority.substr(userEnd + 1);
    SplitHostPort(a);
    return a;
}

UrlParts SplitUrl(std::string_view s) {
    UrlParts u;
    const std::size_t i = SchemeNameLength(s);
    // A colon alone ends the scheme here, unlike in ReadAuthority: "mailto:x" gives scheme
    // "mailto" and path "x".
    if (i > 0 && i < s.size() && s[i] == ':') {
        u.scheme = LowerAscii(s.substr(0, i));
        s.remove_prefix(i + 1);
    }
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        const std::size_t end = s.find_first_of("/?#");
        u.hasAuthority = true;
        u.authority = std::string(s.substr(0, end));
        s.remove_prefix(end == kNone ? s.size() : end);
    }
    // The fragment goes before the query is looked for, since a "?" after "#" belongs to the
    // fragment: "p#a?b" has no query.
    const std::size_t hash = s.find('#');
    if (hash != kNone) {
        u.hasFragment = true;
        u.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    const std::size_t question = s.find('?');
    if (question != kNone) {
        u.hasQuery = true;
        u.query = std::string(s.substr(question + 1));
        s = s.substr(0, question);
    }
    u.path = std::string(s);
    return u;
}

UrlKey UrlKeyOf(std::string_view url) {
    // Kept in a named string because the views in a point into it.
    const std::string text = Trim(url);
    const UrlAuthority a = ReadAuthority(text);
    const std::string scheme = LowerAscii(a.scheme);
    UrlKey key;
    if (a.hasScheme) key.site = scheme + "://";
    // The sizes differ exactly when there is an "@", so even empty user info keeps its sign in the
    // key.
    if (a.authority.size() > a.hostPort.size()) key.site.append(a.userInfo).push_back('@');
    if (a.host.empty()) {
        key.site += LowerAscii(a.hostPort); // an unclosed bracket: no host and port to tell apart
    } else {
        key.site += LowerAscii(a.host);
        if (const std::string port = KeyPort(a.port, scheme); !port.empty()) key.site += ":" + port;
    }
    const std::string_view rest = a.rest.substr(0, a.rest.find('#'));
    key.page = key.site;
    if (!rest.starts_with('/')) key.page.push_back('/');
    key.page.append(rest);
    return key;
}

} // namespace veltrane
