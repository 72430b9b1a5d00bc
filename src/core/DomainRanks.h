#pragma once

// Domain ranks of a web graph: each registrable domain's PageRank value, turned into the
// 0 to 10 figure of the PageRank column. The table itself lives on disk (see the store);
// this is what the lookups and the import agree on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// round(10 * ln(v / vmin) / ln(vmax / vmin)), halves up, clamped to 0..10. Every domain
// gets 0 when all values are equal (no link tells them apart).
int PageRankFigureOf(double value, double smallest, double largest);

// "www.example.co.uk" labels in reverse order: "uk.co.example.www". ASCII letters are
// lower-cased; a trailing dot is dropped.
std::string ReversedDomain(std::string_view domain);

// The 64-bit key of a reversed domain name (lower-cased first), as stored in the index.
std::uint64_t DomainKey(std::string_view reversedDomain);

struct DomainRank {
    int figure = 0;          // 0 to 10
    std::uint32_t prPos = 0; // the domain's place by PageRank, 1 = highest
};

// A table of domain ranks, read from many threads at once.
class DomainRankTable {
public:
    virtual ~DomainRankTable() = default;
    // Nothing when the domain is not in the table.
    virtual std::optional<DomainRank> Find(std::string_view reversedDomain) const = 0;
};

} // namespace veltrane
