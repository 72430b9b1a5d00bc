#pragma once

// The one reading of addresses: where a URL's scheme, authority, host and port are. Addresses
// come typed into boxes, from lists and from pages, so the host is read loosely by rules
// each caller names; references in pages are split as RFC 3986 has it.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// What counts as the scheme before "://".
enum class SchemeRule {
    Anywhere,   // the text before the first "://", wherever it is
    BeforePath, // the same, but only when no "/", "?" or "#" comes before that "://"
    Name,       // a scheme name (a letter, then letters, digits, "+", "-", ".") right before it
};

struct UrlReading {
    SchemeRule scheme = SchemeRule::Name;
    // The bytes that end the authority; "/?#\\" reads "\" as browsers do in web addresses.
    std::string_view authorityEnds = "/?#";
    // Slashes and backslashes before the authority are passed over ("//host/", "http:///host").
    bool skipLeadingSlashes = false;
};

// Views into the text read; each empty when absent.
struct UrlAuthority {
    bool hasScheme = false;
    std::string_view scheme; // as written, without "://"
    std::size_t authorityAt = 0;
    std::string_view authority; // user info, host and port
    std::string_view userInfo;  // before the last "@"
    std::string_view hostPort;  // after it
    // hostPort up to its first ":"; an IPv6 literal with its brackets ("[::1]"), and nothing for
    // an unclosed bracket.
    std::string_view host;
    std::string_view port; // after that ":"
    std::string_view rest; // from the byte that ended the authority
};

UrlAuthority ReadAuthority(std::string_view url, const UrlReading& reading = {});

// RFC 3986's split of a reference into its five parts.
struct UrlParts {
    std::string scheme; // lower case; empty for a relative reference
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

UrlParts SplitUrl(std::string_view reference);

// What two spellings of one page's address share, for telling whether rows of two runs name
// the same page (the rows keep their own text). Scheme and host in lower case, an empty path
// as "/", the scheme's default port (80, 443) or an empty one dropped, a port's leading zeros
// dropped, and no fragment, which never reaches the server. User info, path and query stay as
// they are: they may name another page. Text without "name://" is read from its authority on,
// with its port as written. Blanks and control bytes at both ends are ignored.
struct UrlKey {
    std::string site; // scheme, user info, host and port: the pages of one site share it
    std::string page; // site, then path and query
    bool operator==(const UrlKey&) const = default;
};

UrlKey UrlKeyOf(std::string_view url);

} // namespace veltrane
