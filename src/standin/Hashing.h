#pragma once

// Deterministic choices for the stand-in: the same seed and request text always give the
// same numbers, on every platform (no std::hash, no standard distributions).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace veltrane::standin {

std::uint64_t Mix64(std::uint64_t x);

// FNV-1a over the parts (with a separator, so {"ab","c"} and {"a","bc"} differ), mixed with the seed.
std::uint64_t HashParts(std::uint64_t seed, std::initializer_list<std::string_view> parts);

class Rng final {
public:
    explicit Rng(std::uint64_t state) : state_(state) {}

    std::uint64_t Next();
    // 0 to n - 1; 0 when n is 0.
    std::uint64_t Below(std::uint64_t n);
    // lo to hi inclusive.
    std::uint64_t Between(std::uint64_t lo, std::uint64_t hi);
    // True in percent cases out of 100.
    bool Chance(unsigned percent) { return Below(100) < percent; }
    std::string_view Pick(std::span<const std::string_view> items);
    // An index drawn with the given weights (all zero: 0).
    std::size_t Weighted(std::span<const unsigned> weights);

private:
    std::uint64_t state_;
};

} // namespace veltrane::standin
