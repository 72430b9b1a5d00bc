#pragma once

#include "core/ReferringDomains.h"

#include <string>
#include <string_view>

namespace veltrane {

// The registrable domain of a host by the public suffix list: "www.example.co.uk" gives
// "example.co.uk". An IP address, a name that is itself a public suffix ("localhost",
// "co.uk") or a single label gives the host itself, lower-cased. A trailing dot is dropped.
std::string RegistrableDomain(std::string_view host);

// Whether the name is itself a public suffix ("com", "co.uk", "localhost"), which names no
// one's site.
bool IsPublicSuffix(std::string_view host);

// The host of an http(s) URL (lower-cased, without port, user info or brackets); empty
// when the URL has none.
std::string HostOfUrl(std::string_view url);

// A linking page's referring domain: the registrable domain of its URL's host (empty when it
// has none).
std::string ReferringDomainOfUrl(std::string_view url);
// The same as a DomainOf that remembers each host's answer: a run repeats its hosts, and the
// list lookup costs more than the parse. One object serves one thread.
DomainOf CachedReferringDomainOf();

// Whether name (ASCII, punycode for other scripts) is a registrable domain itself:
// "example.co.uk" is, "www.example.co.uk", "co.uk", "localhost" and an IP address are not.
bool IsRegistrableDomain(std::string_view name);

} // namespace veltrane
