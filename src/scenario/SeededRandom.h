#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The one source of every random choice of an explored run: xoshiro256** seeded by splitmix64, so
// that a seed plays the same run on every build and machine. Numbers drawn for a script are
// decimals of a few places, which the script then reads back exactly.
class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed);
    uint64_t next();
    // 0 to n - 1; 0 for n 0.
    size_t below(size_t n);
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    // A decimal from `least` to `most` in steps of 10^-places.
    double decimal(double least, double most, int places = 2);
    // An index drawn by weight.
    size_t weighted(const std::vector<int>& weights);
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }

  private:
    uint64_t s_[4];
};

}  // namespace qv
