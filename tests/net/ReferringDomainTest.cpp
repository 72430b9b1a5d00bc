// A linking page's referring domain, and which names a disavow file may name as domains.

#include "net/RegistrableDomain.h"

#include <gtest/gtest.h>

namespace veltrane {

TEST(ReferringDomainTest, OfALinkingPageUrl) {
    const DomainOf cached = CachedReferringDomainOf();
    const std::pair<const char*, const char*> cases[] = {
        {"http://blog.shop.example.com/a", "example.com"},
        {"https://WWW.Example.CO.UK:8443/x?y", "example.co.uk"},
        {"http://news.bbc.co.uk/", "bbc.co.uk"},
        {"http://192.0.2.7:8080/page", "192.0.2.7"},
        {"http://[2001:db8::1]/page", "2001:db8::1"},
        {"http://www.xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
        {"http://shop.xn--fiqs8s/", "shop.xn--fiqs8s"}, // .中国 in punycode is a public suffix
        {"http://user.github.io/p", "user.github.io"},
        {"http://garden-hub.localhost:8180/", "garden-hub.localhost"},
        {"not a url", ""},
        {"/relative/path", ""},
    };
    for (const auto& [url, domain] : cases) {
        EXPECT_EQ(ReferringDomainOfUrl(url), domain) << url;
        // The cache answers the same the second time as the first.
        EXPECT_EQ(cached(url), domain) << url;
        EXPECT_EQ(cached(url), domain) << url;
    }
}

TEST(ReferringDomainTest, RegistrableDomainsAlone) {
    for (const char* name : {"example.com", "example.co.uk", "xn--mnchen-3ya.de", "user.github.io", "a-b.org"})
        EXPECT_TRUE(IsRegistrableDomain(name)) << name;
    for (const char* name : {"www.example.com", "co.uk", "com", "localhost", "192.0.2.7", "::1", "Example.com",
                             "example..com", ".example.com", "exa mple.com", "example.com.", "", "münchen.de"})
        EXPECT_FALSE(IsRegistrableDomain(name)) << name;
}

} // namespace veltrane
