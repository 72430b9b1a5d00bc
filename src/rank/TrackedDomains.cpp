/*
 * Turns typed domains and markets into the form the rank run compares, and decides whether a host
 * or address belongs to a domain. TrackedDomain and ParseMarket return nothing and set error on
 * bad input. UrlOnDomain takes the host out of an address and leaves the comparison to
 * HostOnDomain, which lowers the host but not the domain, so the domain must already be in the
 * form TrackedDomain gives.
 */
#include "rank/TrackedDomains.h"

#include "core/Text.h"
#include "net/RegistrableDomain.h"

#include <cctype>
#include <vector>

namespace veltrane {

namespace {

bool DomainCharacter(unsigned char c) {
    // Letters, digits, '-', '.', and the bytes of an internationalised name as typed.
    return std::isalnum(c) || c == '-' || c == '.' || c >= 0x80;
}

bool LanguageCode(std::string_view code) {
    if (code.empty() || code.size() > 8) return false;
    for (unsigned char c : code)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

} // namespace

std::optional<std::string> TrackedDomain(std::string_view option, std::string& error) {
    std::string name = LowerAscii(Trim(std::string(option)));
    if (const auto scheme = name.find("://"); scheme != std::string::npos) name.erase(0, scheme + 3);
    if (const auto end = name.find_first_of("/?#:"); end != std::string::npos) name.erase(end);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.starts_with("www.")) name.erase(0, 4);
    bool valid = !name.empty() && name.front() != '.' && name.find("..") == std::string::npos;
    for (unsigned char c : name)
        valid = valid && DomainCharacter(c);
    if (!valid) {
        error = "not a domain: '" + std::string(option) + "'";
        return std::nullopt;
    }
    if (IsPublicSuffix(name)) {
        error = "'" + std::string(option) + "' is a public suffix, which every site under it shares; name a site";
        return std::nullopt;
    }
    return name;
}

bool HostOnDomain(std::string_view host, std::string_view domain) {
    std::string name = LowerAscii(host);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (domain.empty() || name.size() < domain.size()) return false;
    if (name == domain) return true;
    // The character before the suffix must be a dot: for "badexample.com" and "example.com" it is
    // the 'd' at index 14 - 11 - 1 = 2, so the host is refused.
    return name.size() > domain.size() && name.ends_with(domain) && name[name.size() - domain.size() - 1] == '.';
}

bool UrlOnDomain(std::string_view url, std::string_view domain) {
    // The address itself must be an http(s) one, not one that carries it ("/url?q=http://...").
    const std::string scheme = LowerAscii(url.substr(0, 8));
    if (!scheme.starts_with("http://") && !scheme.starts_with("https://")) return false;
    const std::string host = HostOfUrl(url);
    return !host.empty() && HostOnDomain(host, domain);
}

std::optional<RankMarket> ParseMarket(std::string_view text, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "not a market (GL:HL[:DEVICE[:LOCATION]]): '" + std::string(text) + "': " + why;
        return std::nullopt;
    };
    std::vector<std::string> parts;
    std::size_t at = 0;
    // At most three fields are cut off at colons: "us:en::Paris: East" gives "us", "en", "" and
    // "Paris: East", and the empty third part leaves the device at its default.
    for (int field = 0; field < 3; ++field) {
        const std::size_t colon = text.find(':', at);
        if (colon == std::string_view::npos) break;
        parts.emplace_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    parts.emplace_back(text.substr(at)); // the location keeps any further ':'
    if (parts.size() < 2) return fail("it needs a country and a language");
    RankMarket market;
    market.country = LowerAscii(parts[0]);
    market.language = LowerAscii(parts[1]);
    if (!LanguageCode(market.country)) return fail("the country is a code such as us or gb");
    if (!LanguageCode(market.language)) return fail("the language is a code such as en or pt-br");
    if (parts.size() > 2 && !parts[2].empty()) market.device = LowerAscii(parts[2]);
    if (market.device != "desktop" && market.device != "mobile" && market.device != "tablet")
        return fail("the device is desktop, mobile or tablet");
    if (parts.size() > 3) market.location = Trim(parts[3]);
    return market;
}

} // namespace veltrane
