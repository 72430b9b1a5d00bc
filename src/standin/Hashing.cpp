/*
 * Turns text and a seed into repeatable numbers. HashParts folds strings into one 64-bit value
 * that can start an Rng; its Next adds a constant to the state and scrambles a copy, and the other
 * draws go through Next, so results depend on the order of calls.
 */
#include "standin/Hashing.h"

namespace veltrane::standin {

std::uint64_t Mix64(std::uint64_t x) {
    // splitmix64 finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t HashParts(std::uint64_t seed, std::initializer_list<std::string_view> parts) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::string_view part : parts) {
        for (unsigned char c : part) {
            h ^= c;
            h *= 0x100000001B3ull;
        }
        h ^= 0xFF;
        h *= 0x100000001B3ull;
    }
    return Mix64(h ^ Mix64(seed));
}

std::uint64_t Rng::Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rng::Below(std::uint64_t n) {
    // An n of 0 takes no draw, so the state stays as it was.
    return n == 0 ? 0 : Next() % n;
}

std::uint64_t Rng::Between(std::uint64_t lo, std::uint64_t hi) {
    return hi <= lo ? lo : lo + Below(hi - lo + 1);
}

std::string_view Rng::Pick(std::span<const std::string_view> items) {
    return items.empty() ? std::string_view() : items[Below(items.size())];
}

std::size_t Rng::Weighted(std::span<const unsigned> weights) {
    std::uint64_t total = 0;
    for (unsigned w : weights)
        total += w;
    std::uint64_t roll = Below(total);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // With weights 62, 8 and 17, a roll of 65 passes the first, becomes 3 and picks index 1.
        if (roll < weights[i]) return i;
        roll -= weights[i];
    }
    return 0;
}

} // namespace veltrane::standin
