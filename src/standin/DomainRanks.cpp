#include "standin/DomainRanks.h"

#include "core/Text.h"
#include "core/Url.h"

#include "standin/Hashing.h"
#include "standin/Words.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include <zlib.h>

namespace veltrane::standin {

// One deflate call with Z_FINISH has to finish the stream, so the output is sized beforehand from
// deflateBound, which needs the initialised stream, and then cut to total_out.
std::string GzipMember(std::string_view text) {
    z_stream z{};
    // 15 window bits + 16: a gzip wrapper.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

namespace {

// Repeats act as weights: "com" fills three of the ten places, so about three in ten generated
// names get it.
constexpr std::string_view kSuffixes[] = {"com", "com", "com", "net", "org", "co.uk", "de", "info", "com.au", "io"};

// "uk.co.example" for "example.co.uk".
std::string Reversed(std::string_view domain) {
    // Labels are taken from the right: for "example.co.uk" the dot at 10 yields "uk", the dot at 7
    // yields "co", and with no dot left "example" ends the loop.
    std::string out;
    std::size_t end = domain.size();
    for (;;) {
        const std::size_t dot = domain.rfind('.', end - 1);
        const std::size_t start = dot == std::string_view::npos ? 0 : dot + 1;
        if (!out.empty()) out += '.';
        out.append(domain.substr(start, end - start));
        if (dot == std::string_view::npos) return out;
        end = dot;
    }
}

// The registrable domain of a stand-in site host: "www.name.localhost:PORT" gives "name.localhost".
std::string SiteDomain(std::string_view host) {
    host = host.substr(0, host.find(':'));
    if (host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

// Lower-casing makes spellings of one host compare equal. An address without a scheme, such as a
// relative search href, gives an empty string, which OwnSiteDomains drops.
std::string HostOfAddress(std::string_view url) {
    const UrlAuthority a = ReadAuthority(url, {SchemeRule::Anywhere});
    return a.hasScheme ? LowerAscii(a.authority) : std::string();
}

// Nine significant digits, as the value is written and read back.
double Written(double value) {
    // Rounding before the sorts means that values which print alike also tie alike, so the
    // positions agree with the printed figures.
    char text[32];
    std::snprintf(text, sizeof text, "%.8e", value);
    return std::strtod(text, nullptr);
}

// The result may repeat a domain; DomainRankLines removes repeats. The choice to leave one out
// hashes only the seed and the domain, so every repeat gets the same verdict.
std::vector<std::string> OwnSiteDomains(Seed seed) {
    std::vector<std::string> domains;
    const auto add = [&](const std::string& url) {
        const std::string host = HostOfAddress(url);
        if (host.find(".localhost") == std::string::npos) return;
        const std::string domain = SiteDomain(host);
        // One in four is left out: the graph does not know every site.
        if (HashParts(seed, {"ranked-site", domain}) % 4 != 0) domains.push_back(domain);
    };
    for (std::string_view site : kRankedSites)
        for (int i = 0; i < 50; ++i)
            for (const ExportLine& line : ExportLines(seed, std::string(site) + "-" + std::to_string(i) + ".com",
                                                      "127.0.0.1:1"))
                add(line.url);
    for (std::string_view phrase : kRankedPhrases)
        for (const SearchItem& item : SearchPage(seed, phrase, "127.0.0.1:1").items)
            add(item.href);
    return domains;
}

} // namespace

std::vector<DomainRankLine> DomainRankLines(Seed seed) {
    std::unordered_set<std::string> seen;
    std::vector<DomainRankLine> lines;
    const auto add = [&](const std::string& domain, Rng& rng) {
        // A repeat returns before any draw, so it uses up no random numbers.
        if (!seen.insert(domain).second) return;
        DomainRankLine line;
        line.hostRev = Reversed(domain);
        // Ranks fall off like a power law: few domains near the top, most near the floor.
        const double u = static_cast<double>(rng.Below(1'000'000) + 1) / 1'000'001.0;
        // u stays above 0, which keeps the power finite. A u of 0.5 gives about 6.9e-9, and a u
        // near 1 gives about the floor of 1.5e-9.
        line.prValue = Written(1.5e-9 * std::pow(u, -2.2));
        // Both values come from the same u, so they rise together; this factor, from 0.8 to just
        // under 1.2, makes the two orders differ in places.
        const double spread = 0.8 + 0.4 * static_cast<double>(rng.Below(1000)) / 1000;
        line.harmonicValue = Written(1.0e6 * std::pow(u, -0.3) * spread);
        line.hosts = 1 + rng.Below(3) * rng.Below(40);
        lines.push_back(std::move(line));
    };
    Rng rng(HashParts(seed, {"domain-ranks"}));
    for (const std::string& domain : OwnSiteDomains(seed))
        add(domain, rng);
    // Own sites went in first, so they are always present. The loop tests the size rather than
    // counting rounds because a repeated name adds no line.
    while (lines.size() < kGeneratedRankDomains)
        add(SiteName(rng) + "." + std::string(kSuffixes[rng.Below(std::size(kSuffixes))]), rng);

    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indices leaves the lines in place while prPos is filled in. This must come before
    // the next sort, which moves the lines and would make the indices stale. Ties fall back to
    // hostRev, which is unique here, so the order is fully determined.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lines[a].prValue != lines[b].prValue ? lines[a].prValue > lines[b].prValue
                                                    : lines[a].hostRev < lines[b].hostRev;
    });
    for (std::size_t i = 0; i < order.size(); ++i)
        lines[order[i]].prPos = i + 1;
    // The lines themselves are sorted now, carrying prPos along, so the returned order is
    // harmonicPos 1, 2, 3 and so on.
    std::sort(lines.begin(), lines.end(), [](const DomainRankLine& a, const DomainRankLine& b) {
        return a.harmonicValue != b.harmonicValue ? a.harmonicValue > b.harmonicValue : a.hostRev < b.hostRev;
    });
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].harmonicPos = i + 1;
    return lines;
}

std::string DomainRanksText(const std::vector<DomainRankLine>& lines) {
    std::string text = "#harmonicc_pos\t#harmonicc_val\t#pr_pos\t#pr_val\t#host_rev\t#n_hosts\n";
    char buffer[512];
    for (const DomainRankLine& line : lines) {
        const int n = std::snprintf(buffer, sizeof buffer, "%llu\t%.8E\t%llu\t%.8E\t%s\t%llu\n",
                                    static_cast<unsigned long long>(line.harmonicPos), line.harmonicValue,
                                    static_cast<unsigned long long>(line.prPos), line.prValue, line.hostRev.c_str(),
                                    static_cast<unsigned long long>(line.hosts));
        // snprintf returns the full length even when it had to cut the text, so the cap keeps
        // append inside the buffer.
        if (n > 0) text.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer - 1));
    }
    return text;
}

// Only the first entry, for kRanksRelease, has a location and a node count; the count is the
// constant that DomainRankLines fills up to.
std::string GraphInfoJson() {
    const std::string id(kRanksRelease);
    return "[\n  {\"id\": \"" + id + "\", \"crawls\": [\"CC-MAIN-2026-43\", \"CC-MAIN-2026-47\", \"CC-MAIN-2026-51\"],"
           " \"location\": \"s3://commoncrawl/projects/hyperlinkgraph/" + id +
           "/\", \"stats\": {\"domain\": {\"nodes\": " +
           std::to_string(kGeneratedRankDomains) + "}}},\n"
           "  {\"id\": \"cc-main-standin-2026-jul-aug-sep\", \"crawls\": [\"CC-MAIN-2026-30\"]}\n]\n";
}

// The release appears as both folder and file prefix: "r1" gives
// "/projects/hyperlinkgraph/r1/domain/r1-domain-ranks.txt.gz".
std::string DomainRanksPath(std::string_view release) {
    return "/projects/hyperlinkgraph/" + std::string(release) + "/domain/" + std::string(release) +
           "-domain-ranks.txt.gz";
}

} // namespace veltrane::standin
