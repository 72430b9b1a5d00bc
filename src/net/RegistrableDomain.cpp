#include "net/RegistrableDomain.h"

#include "core/Text.h"
#include "core/Url.h"

#include <libpsl.h>

#include <arpa/inet.h>

namespace veltrane {

namespace {

bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

} // namespace

std::string RegistrableDomain(std::string_view host) {
    std::string name = LowerAscii(host);
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    if (name.empty() || IsIpAddress(name) || name.find('.') == std::string::npos) return name;
    // The list built into the library; it lives for the whole program and is read-only.
    static const psl_ctx_t* const list = psl_builtin();
    if (!list) return name;
    const char* domain = psl_registrable_domain(list, name.c_str());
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

} // namespace veltrane
