#pragma once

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

} // namespace veltrane
