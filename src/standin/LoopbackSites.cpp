/*
 * Maps site indexes to 127.1.x.y addresses and back, and builds lists of page URLs on those sites.
 * BenchPageList asks the page generator about the site name even when it prints the numeric
 * address, so the lookup uses the same host that LoopbackSiteHostPort yields for a request to that
 * address.
 */
#include "standin/LoopbackSites.h"

#include "core/UrlHelpers.h"
#include "standin/Query.h"

#include <charconv>

namespace veltrane::standin {

namespace {

constexpr std::string_view kLoopbackPrefix = "127.1.";

std::optional<int> Octet(std::string_view text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be consumed, so "12a" and "2.3" fail, and the length limit refuses
    // "0007".
    if (error != std::errc() || end != text.data() + text.size() || text.size() > 3 || value > 255) return std::nullopt;
    return value;
}

std::string SiteName(int index) {
    return "site-" + std::to_string(index) + ".localhost";
}

} // namespace

std::string LoopbackSiteAddress(int index) {
    const int n = index + 1;
    return std::string(kLoopbackPrefix) + std::to_string(n / 256) + "." + std::to_string(n % 256);
}

std::optional<std::string> LoopbackSiteHostPort(std::string_view hostPort) {
    const std::string host = HostNameOf(hostPort);
    if (!host.starts_with(kLoopbackPrefix)) return std::nullopt;
    const std::string_view rest = std::string_view(host).substr(kLoopbackPrefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto x = Octet(rest.substr(0, dot));
    const auto y = Octet(rest.substr(dot + 1));
    if (!x || !y) return std::nullopt;
    const int index = *x * 256 + *y - 1;
    if (index < 0 || index >= kMaxLoopbackSites) return std::nullopt;
    return SiteName(index) + PortSuffixOf(hostPort);
}

std::string BenchPageList(Seed seed, std::string_view hostPort, int loopbackPort, int sites, long count,
                          std::string_view target) {
    const std::string port = loopbackPort > 0 ? ":" + std::to_string(loopbackPort) : PortSuffixOf(hostPort);
    const std::string to = "?to=" + UrlEncode(target);
    std::string list;
    for (long i = 0; i < count; ++i) {
        // With 3 sites, i = 7 lands on site 1 as its page number 2. sites is a divisor, so it must
        // not be 0.
        const int site = static_cast<int>(i % sites);
        const std::string generated = SiteName(site) + port;
        const std::string shown = loopbackPort > 0 ? LoopbackSiteAddress(site) + port : generated;
        // The first of the page's candidate paths that answers without a stall.
        for (int k = 0;; ++k) {
            const std::string path = "/links/page-" + std::to_string(i / sites) + "-" + std::to_string(k) + ".html";
            const auto page = LinkingPageFor(seed, generated, path + to);
            // Only a stalling page moves k on; a path for which there is no page is listed as it
            // is.
            if (page && page->kind == LinkKind::Stall) continue;
            list += "http://" + shown + path + to + "\n";
            break;
        }
    }
    return list;
}

} // namespace veltrane::standin
