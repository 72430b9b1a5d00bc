#pragma once

// The domains a rank run tracks and the markets it searches in, as the options give them,
// and the rule that says a result is on a domain.

#include "core/RankResult.h"

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// A --domain or --competitor value as the run compares it: lower case, a leading "www." and
// a trailing dot dropped; a written scheme, port or path is left out. Nothing, with error
// set, for a value that names no site (empty, blanks, a public suffix such as "co.uk").
std::optional<std::string> TrackedDomain(std::string_view option, std::string& error);

// Whether the result's host is the domain or one of its subdomains: "shop.example.co.uk"
// is on "example.co.uk", "badexample.co.uk" is not.
bool HostOnDomain(std::string_view host, std::string_view domain);
// The same for a result's address; an address without an http(s) host is on no domain.
bool UrlOnDomain(std::string_view url, std::string_view domain);

// GL:HL[:DEVICE[:LOCATION]], device desktop (the default), mobile or tablet; the location
// may hold ":" and blanks ("Austin, Texas, United States"). Nothing, with error set, when it
// is not one.
std::optional<RankMarket> ParseMarket(std::string_view text, std::string& error);

} // namespace veltrane
