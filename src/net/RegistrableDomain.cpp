/*
 * Reduces a host to its registrable domain through libpsl's built-in list, and cuts the host out
 * of a URL by text search alone. The two functions do not call each other; both give lower-case
 * text.
 */
#include "net/RegistrableDomain.h"

#include "core/Text.h"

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
    // libpsl gives null for a name that is itself a public suffix.
    return domain ? std::string(domain) : name;
}

std::string HostOfUrl(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The path is already gone, so an '@' in it does not count.
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string() : LowerAscii(rest.substr(1, close - 1));
    }
    return LowerAscii(rest.substr(0, rest.find(':')));
}

} // namespace veltrane
