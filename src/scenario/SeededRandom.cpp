// xoshiro256** seeded by splitmix64: the same numbers from a seed on every build and machine.
#include "scenario/SeededRandom.h"

#include <algorithm>
#include <cmath>

namespace qv {

// Each of the four state words takes one splitmix64 output: the seed moves on by a fixed step for
// each word and is then mixed, so the four words come from four successive seed values.
SeededRandom::SeededRandom(uint64_t seed) {
    for (uint64_t& s : s_) {
        seed += 0x9E3779B97F4A7C15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

uint64_t SeededRandom::next() {
    auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
    // The result is read from s_[1] before the state moves on.
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

// For n 0 it returns 0 without drawing, so the state does not move.
size_t SeededRandom::below(size_t n) {
    return n ? static_cast<size_t>(next() % n) : 0;
}

// With least 1, most 2 and places 2: scale 100, steps 100, below(101) gives k from 0 to 100, and
// the result (100 + k) / 100 runs from 1.00 to 2.00, both ends included.
double SeededRandom::decimal(double least, double most, int places) {
    const double scale = std::pow(10.0, places);
    const auto steps = static_cast<size_t>(std::llround((most - least) * scale));
    return (std::llround(least * scale) + static_cast<double>(below(steps + 1))) / scale;
}

// Negative weights count as 0. With weights {2, 0, 3}: total 5; a draw of 3 becomes 1, stays 1,
// then falls below 0 at index 2. Empty or all-zero weights give 0.
size_t SeededRandom::weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += std::max(0, w);
    if (total == 0) return 0;
    auto draw = static_cast<int>(below(static_cast<size_t>(total)));
    for (size_t i = 0; i < weights.size(); ++i) {
        draw -= std::max(0, weights[i]);
        if (draw < 0) return i;
    }
    return weights.size() - 1;
}

}  // namespace qv
