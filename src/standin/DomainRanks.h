#pragma once

// A small web graph release in the layout of the real one: /graphinfo.json lists the
// releases, newest first, and the newest one's domain ranks file is at
// /projects/hyperlinkgraph/RELEASE/domain/RELEASE-domain-ranks.txt.gz. The file holds
// most of the stand-in's own sites (the linking sites of the listed sites' exports and
// the result sites of the listed phrases' search pages) among about 100,000 generated
// domains, so that runs against the stand-in meet both known and unknown domains.

#include "standin/Content.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::standin {

inline constexpr std::string_view kRanksRelease = "cc-main-standin-2026-oct-nov-dec";
inline constexpr std::size_t kGeneratedRankDomains = 100000;

// The sites and phrases whose stand-in domains the ranks file holds.
inline constexpr std::string_view kRankedSites[] = {"garden-tools", "big-garden"}; // -0.com to -49.com
inline constexpr std::string_view kRankedPhrases[] = {"garden tools", "best pizza", "cheap flights", "used cars",
                                                      "seo tools"};

struct DomainRankLine {
    std::uint64_t harmonicPos = 0;
    double harmonicValue = 0;
    std::uint64_t prPos = 0;
    double prValue = 0; // as written in the file (nine significant digits)
    std::string hostRev;
    std::uint64_t hosts = 0;
};

// In file order (by harmonic centrality).
std::vector<DomainRankLine> DomainRankLines(Seed seed);
// The file's text, before compression: the header line and one line per domain.
std::string DomainRanksText(const std::vector<DomainRankLine>& lines);
// text as one gzip member (a ranks file may hold several, one after the other).
std::string GzipMember(std::string_view text);

std::string GraphInfoJson();
// "/projects/hyperlinkgraph/RELEASE/domain/RELEASE-domain-ranks.txt.gz"
std::string DomainRanksPath(std::string_view release);

} // namespace veltrane::standin
