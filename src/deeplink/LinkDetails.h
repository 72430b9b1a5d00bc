#pragma once

// The link facts beside the status columns: what the server answered, where redirects
// ended, the rel tokens and kind of the link to the site, and whether the page may be
// indexed. Read from the downloaded page with a real HTML parser; plain C++.

#include "deeplink/PageCheck.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct GumboInternalNode; // gumbo's GumboNode

namespace veltrane {

// Lower-case host of an address or of a typed site ("site.com", "http://www.site.com:81/x"):
// no scheme, user, port, path or trailing dot.
std::string HostOf(std::string_view url);

// Hosts compared without regard to case, "www." + host counting as host.
bool SameSiteHost(std::string_view a, std::string_view b);

// The address a reference in a page at base stands for (reference resolution as browsers
// do it for http and https: dot segments removed, backslashes read as slashes, tabs and
// line breaks dropped). Empty when base is not absolute and the reference is not either.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// "nofollow", "ugc" and "sponsored", in that order, of the rel tokens (split on blanks and
// commas, any case); the column form separates them by one blank.
std::vector<std::string> RelTokens(std::string_view rel);
std::string RelColumn(std::string_view rel);

// Robots directives of a meta content or an X-Robots-Tag value ("none" counts as both; a
// user-agent prefix such as "googlebot:" is passed over).
struct RobotsDirectives {
    bool noindex = false;
    bool nofollow = false;
    void Read(std::string_view text);
    // An X-Robots-Tag value: without a crawler's name, or for "googlebot:", it counts;
    // values for other crawlers ("bingbot: noindex") are left out.
    void ReadHeader(std::string_view value);
    std::vector<std::string> Tokens() const; // of kRobotsTokens, in that order
    std::string Column() const;              // "noindex", "nofollow", "noindex,nofollow" or empty
};

// The text of a link as a reader sees it: its text nodes in document order, an image's alt
// text in the image's place, scripts and styles left out, runs of white space (no-break
// spaces too) as one blank,
// no blank at either end. Entities are already decoded by the parser.
std::string AnchorTextOf(const ::GumboInternalNode* link);

// Rel, Robots and Link Type from the page body and headers, HTTP Status and Final URL from
// the response. pageURL stands in for the final address when the client gave none; the link
// looked for is the first <a href> on siteRoot's host.
LinkFacts ReadLinkDetails(const PageDownload& page, const std::string& pageURL, const std::string& siteRoot);

} // namespace veltrane
