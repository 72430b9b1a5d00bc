/*
 * Reduces hosts and URLs to the domain a site owner registers, using libpsl's built-in public
 * suffix list. A URL goes through HostOfUrl to a lower-case host and then through
 * RegistrableDomain, which falls back to the host itself where the list has no answer. The cached
 * variant keeps the results by host, and IsRegistrableDomain tests a name by checking that the
 * reduction leaves it unchanged.
 */
#include "net/RegistrableDomain.h"

#include "core/Text.h"
#include "core/Url.h"

#include <libpsl.h>

#include <arpa/inet.h>

#include <memory>
#include <unordered_map>

namespace veltrane {

namespace {

// The buffer fits the larger of the two forms, 16 bytes for IPv6. inet_pton takes no brackets, so
// they must be gone by now.
bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

const psl_ctx_t* List() {
    // The list built into the library; it lives for the whole program and is read-only.
    static const psl_ctx_t* const list = psl_builtin();
    return list;
}

bool IsHostLabelText(std::string_view name) {
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return name.find("..") == std::string_view::npos && !name.starts_with('.') && !name.starts_with('-');
}

} // namespace

std::string RegistrableDomain(std::string_view host) {
    std::string name = LowerAscii(host);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty() || IsIpAddress(name) || name.find('.') == std::string::npos) return name;
    const psl_ctx_t* const list = List();
    if (!list) return name;
    const char* domain = psl_registrable_domain(list, name.c_str());
    // Null means nothing lies below the suffix, as for "co.uk", which then stands for itself.
    return domain ? std::string(domain) : name;
}

bool IsPublicSuffix(std::string_view host) {
    std::string name = LowerAscii(host);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    static const psl_ctx_t* const list = psl_builtin();
    return list && !name.empty() && psl_is_public_suffix(list, name.c_str()) != 0;
}

std::string HostOfUrl(std::string_view url) {
    const UrlAuthority a = ReadAuthority(url, {SchemeRule::Anywhere});
    if (!a.hasScheme) return {};
    // An IPv6 literal without its brackets.
    if (a.host.starts_with('[')) return LowerAscii(a.host.substr(1, a.host.size() - 2));
    return LowerAscii(a.host);
}

std::string ReferringDomainOfUrl(std::string_view url) {
    const std::string host = HostOfUrl(url);
    return host.empty() ? host : RegistrableDomain(host);
}

DomainOf CachedReferringDomainOf() {
    auto cache = std::make_shared<std::unordered_map<std::string, std::string>>();
    // Copies of the returned function share one map through the pointer, and it is changed without
    // a lock.
    return [cache](const std::string& url) -> std::string {
        std::string host = HostOfUrl(url);
        if (host.empty()) return host;
        const auto found = cache->find(host);
        if (found != cache->end()) return found->second;
        std::string domain = RegistrableDomain(host);
        // The host is moved into the map last, after the lookup has used it.
        cache->emplace(std::move(host), domain);
        return domain;
    };
}

bool IsRegistrableDomain(std::string_view name) {
    const std::string lower = LowerAscii(name);
    if (lower != name || !IsHostLabelText(lower) || lower.find('.') == std::string::npos || IsIpAddress(lower))
        return false;
    const psl_ctx_t* const list = List();
    if (!list || psl_is_public_suffix(list, lower.c_str())) return false;
    // Also turns away "example.com.", since the reduction drops the dot and the two no longer
    // match.
    return RegistrableDomain(lower) == lower;
}

} // namespace veltrane
