#include "core/Url.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

TEST(Url, AuthorityUnderEachRule) {
    const UrlReading anywhere{SchemeRule::Anywhere};
    const UrlReading beforePath{SchemeRule::BeforePath, "/?#\\"};
    const UrlReading name{SchemeRule::Name, "/?#\\", true};
    struct Case {
        std::string_view url;
        UrlReading reading;
        bool hasScheme;
        std::string_view userInfo, host, port, rest;
    } cases[] = {
        {"http://user:pw@WWW.A.com:8080/x?y", name, true, "user:pw", "WWW.A.com", "8080", "/x?y"},
        {"https://[::1]:443/", name, true, "", "[::1]", "443", "/"},
        {"http://[::1/", name, true, "", "", "", "/"}, // an unclosed bracket: no host
        {"site.test", name, false, "", "site.test", "", ""},
        {"//cdn.test/a.js", name, false, "", "cdn.test", "", "/a.js"},              // slashes passed over
        {"http:\\\\evil.test\\x", name, false, "", "http", "", "\\\\evil.test\\x"}, // "http:" with no "//" is no scheme
        {"http://a.test\\b", name, true, "", "a.test", "", "\\b"},
        {"1http://a.test/", name, false, "", "1http", "", "//a.test/"},       // no scheme starts with a digit
        {"a.test/r?u=http://b.test/", anywhere, true, "", "b.test", "", "/"}, // the first "://" anywhere
        {"a.test/r?u=http://b.test/", beforePath, false, "", "a.test", "", "/r?u=http://b.test/"},
        {"http://a@b@c.test#f", anywhere, true, "a@b", "c.test", "", "#f"},
        {"x://host:port:9/", anywhere, true, "", "host", "port:9", "/"},
        {"", anywhere, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlAuthority a = ReadAuthority(c.url, c.reading);
        EXPECT_EQ(a.hasScheme, c.hasScheme);
        EXPECT_EQ(a.userInfo, c.userInfo);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.rest, c.rest);
        // The authority and the rest are the text from where the authority starts.
        EXPECT_EQ(std::string(a.authority) + std::string(a.rest), c.url.substr(a.authorityAt));
    }
    EXPECT_EQ(ReadAuthority("https://x.test:1/").scheme, "https");
    EXPECT_EQ(ReadAuthority("http://x.test/?q", {SchemeRule::Anywhere, "/"}).authority, "x.test");
}

TEST(Url, ReferencesSplitIntoTheirFiveParts) {
    const UrlParts full = SplitUrl("HTTP://a.test:8/p/q?x=1#top");
    EXPECT_EQ(full.scheme, "http");
    EXPECT_TRUE(full.hasAuthority);
    EXPECT_EQ(full.authority, "a.test:8");
    EXPECT_EQ(full.path, "/p/q");
    EXPECT_TRUE(full.hasQuery);
    EXPECT_EQ(full.query, "x=1");
    EXPECT_TRUE(full.hasFragment);
    EXPECT_EQ(full.fragment, "top");
    const UrlParts relative = SplitUrl("../a?#");
    EXPECT_EQ(relative.scheme, "");
    EXPECT_FALSE(relative.hasAuthority);
    EXPECT_EQ(relative.path, "../a");
    EXPECT_TRUE(relative.hasQuery);
    EXPECT_TRUE(relative.query.empty());
    EXPECT_TRUE(relative.hasFragment);
    EXPECT_EQ(SplitUrl("mailto:x@y.test").scheme, "mailto");
    EXPECT_EQ(SplitUrl("mailto:x@y.test").path, "x@y.test");
}

// Spellings of one page share a key; what may name another page stays. The site part is what
// a site's pages share.
TEST(Url, KeysOfOnePageUnderItsSpellings) {
    const struct {
        std::string_view url, page, site;
    } cases[] = {
        {"HTTP://WWW.Example.COM/Path?Q=A", "http://www.example.com/Path?Q=A", "http://www.example.com"},
        {"http://h.test:8080", "http://h.test:8080/", "http://h.test:8080"}, // an empty path is "/"
        {"http://h.test?q=1", "http://h.test/?q=1", "http://h.test"},
        {"http://h.test:80/a", "http://h.test/a", "http://h.test"}, // default ports go
        {"https://h.test:443/", "https://h.test/", "https://h.test"},
        {"http://h.test:443/", "http://h.test:443/", "http://h.test:443"}, // another scheme's default stays
        {"https://h.test:80/", "https://h.test:80/", "https://h.test:80"},
        {"http://h.test:/", "http://h.test/", "http://h.test"},     // an empty port is the default
        {"http://h.test:0080/", "http://h.test/", "http://h.test"}, // a port is a number
        {"http://h.test:08081/", "http://h.test:8081/", "http://h.test:8081"},
        {"http://h.test:8o/", "http://h.test:8o/", "http://h.test:8o"},                   // no number: as written
        {"http://User:PW@H.test:80/", "http://User:PW@h.test/", "http://User:PW@h.test"}, // user info as written
        {"http://[FE80::1]:80/X", "http://[fe80::1]/X", "http://[fe80::1]"},
        {"http://h.test/a#Top", "http://h.test/a", "http://h.test"}, // the fragment never reaches the server
        {"http://h.test#top", "http://h.test/", "http://h.test"},
        {"http://h.test/?", "http://h.test/?", "http://h.test"}, // an empty query is still a query
        {"http://h.test/A/%7e", "http://h.test/A/%7e", "http://h.test"},
        {" \thttp://h.test/a\r\n", "http://h.test/a", "http://h.test"},
        {"Site.Test:80/A", "site.test:80/A", "site.test:80"}, // no scheme, so no default port
        {"http://[::1/x", "http://[::1/x", "http://[::1"},    // an unclosed bracket is kept whole
        {"", "/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlKey key = UrlKeyOf(c.url);
        EXPECT_EQ(key.page, c.page);
        EXPECT_EQ(key.site, c.site);
    }
}

} // namespace
} // namespace veltrane
