#pragma once

// The pure half of the PageRank lookup: the query text, its checksum, the request
// address and the reduction of the service's answer to the figure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane {

// Initial value of the service's checksum.
inline constexpr std::uint32_t kPageRankChecksumSeed = 0x4C7B2D18u;

// Bob Jenkins' lookup2 hash over the bytes, keyed by seed.
std::uint32_t PageRankChecksum(const unsigned char* bytes, std::size_t length,
                               std::uint32_t seed = kPageRankChecksumSeed);
std::uint32_t PageRankChecksum(std::string_view bytes, std::uint32_t seed = kPageRankChecksumSeed);

// "info:" + the URL, sent as it stands.
std::string PageRankQueryText(std::string_view url);

// http://HOST/search?client=navclient-auto&ch=6<checksum>&features=Rank&q=<query text>,
// the checksum computed over the percent-decoded query text.
std::string PageRankRequestUrl(std::string_view host, std::string_view url,
                               std::uint32_t seed = kPageRankChecksumSeed);

// The figure after the answer's last ":", trimmed; "0" when that is empty or longer
// than two characters.
std::string ReducePageRankAnswer(std::string_view answer);

} // namespace veltrane
