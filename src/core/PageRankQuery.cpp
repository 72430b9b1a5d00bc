/*
 * Prepares a PageRank request and reads its answer, with no network access of its own.
 * PageRankRequestUrl builds the query text, hashes its percent-decoded form and puts the checksum
 * and the undecoded text into the address. ReducePageRankAnswer is the separate last step, applied
 * to the reply.
 */
#include "core/PageRankQuery.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"

namespace veltrane {

namespace {

// Scrambles the three words in place. Each line uses the values the previous one left, so the
// order of the steps is part of the hash, as is the unsigned wraparound.
inline void Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Builds the word from single bytes, lowest first, so the result does not depend on the machine's
// byte order or on alignment: 01 02 03 04 gives 0x04030201.
inline std::uint32_t Word(const unsigned char* k) {
    return k[0] | (std::uint32_t(k[1]) << 8) | (std::uint32_t(k[2]) << 16) | (std::uint32_t(k[3]) << 24);
}

} // namespace

std::uint32_t PageRankChecksum(const unsigned char* k, std::size_t n, std::uint32_t seed) {
    std::uint32_t a = 0x9E3779B9u, b = 0x9E3779B9u, c = seed;
    std::size_t p = 0;
    while (n - p >= 12) {
        a += Word(k + p);
        b += Word(k + p + 4);
        c += Word(k + p + 8);
        Mix(a, b, c);
        p += 12;
    }
    // The length takes the low byte of c, which is why the tail bytes 9 to 11 below start at a
    // shift of 8.
    c += static_cast<std::uint32_t>(n);
    const unsigned char* t = k + p;
    // Enters at the number of bytes left, 0 to 11, and falls through to the lower ones: with 5
    // left, t[4] goes into b and t[3] to t[0] fill a.
    switch (n - p) {
    case 11: c += std::uint32_t(t[10]) << 24; [[fallthrough]];
    case 10: c += std::uint32_t(t[9]) << 16; [[fallthrough]];
    case 9: c += std::uint32_t(t[8]) << 8; [[fallthrough]];
    case 8: b += std::uint32_t(t[7]) << 24; [[fallthrough]];
    case 7: b += std::uint32_t(t[6]) << 16; [[fallthrough]];
    case 6: b += std::uint32_t(t[5]) << 8; [[fallthrough]];
    case 5: b += t[4]; [[fallthrough]];
    case 4: a += std::uint32_t(t[3]) << 24; [[fallthrough]];
    case 3: a += std::uint32_t(t[2]) << 16; [[fallthrough]];
    case 2: a += std::uint32_t(t[1]) << 8; [[fallthrough]];
    case 1: a += t[0]; [[fallthrough]];
    default: break;
    }
    // Runs even when no bytes are left, so the length is mixed in.
    Mix(a, b, c);
    return c;
}

std::uint32_t PageRankChecksum(std::string_view bytes, std::uint32_t seed) {
    return PageRankChecksum(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), seed);
}

std::string PageRankQueryText(std::string_view url) { return "info:" + std::string(url); }

std::string PageRankRequestUrl(std::string_view host, std::string_view url, std::uint32_t seed) {
    const std::string query = PageRankQueryText(url);
    // For "a%20b" the hash covers "info:a b", while the address carries "info:a%20b".
    const std::uint32_t checksum = PageRankChecksum(PercentDecode(query), seed);
    return "http://" + std::string(host) + "/search?client=navclient-auto&ch=6" + std::to_string(checksum) +
           "&features=Rank&q=" + query;
}

std::string ReducePageRankAnswer(std::string_view answer) {
    std::string text = Trim(answer);
    auto colon = text.rfind(':');
    // Without a colon the whole text is taken; "Rank_1:1:5" leaves "5".
    if (colon != std::string::npos) text.erase(0, colon + 1);
    text = Trim(text);
    if (text.empty() || text.size() > 2) return "0";
    return text;
}

} // namespace veltrane
