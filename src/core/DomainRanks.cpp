#include "core/DomainRanks.h"

#include <cmath>

namespace veltrane {

int PageRankFigureOf(double value, double smallest, double largest) {
    if (!(largest > smallest) || !(smallest > 0) || !(value > 0)) return 0;
    const double scaled = 10.0 * std::log(value / smallest) / std::log(largest / smallest);
    // A hair above the half, so that an exact half that the logarithms miss by an ulp still rounds up.
    const double rounded = std::floor(scaled + 0.5 + 1e-9);
    if (!(rounded > 0)) return 0;
    return rounded >= 10 ? 10 : static_cast<int>(rounded);
}

std::string ReversedDomain(std::string_view domain) {
    while (!domain.empty() && domain.back() == '.')
        domain.remove_suffix(1);
    std::string reversed;
    reversed.reserve(domain.size());
    std::size_t end = domain.size();
    while (true) {
        const std::size_t dot = domain.rfind('.', end == 0 ? 0 : end - 1);
        const std::size_t start = (dot == std::string_view::npos || end == 0) ? 0 : dot + 1;
        if (!reversed.empty()) reversed.push_back('.');
        for (std::size_t i = start; i < end; ++i) {
            const char c = domain[i];
            reversed.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
        if (start == 0) break;
        end = dot;
    }
    return reversed;
}

std::uint64_t DomainKey(std::string_view reversedDomain) {
    // FNV-1a, then a finaliser that spreads the bits (the index is searched by interpolation,
    // so keys must be evenly spread).
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (char c : reversedDomain) {
        const unsigned char u = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        h = (h ^ u) * 0x100000001b3ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    return h;
}

} // namespace veltrane
