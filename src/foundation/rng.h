#pragma once
// The game's only random source: xoshiro256** seeded through SplitMix64.
// World generation depends on every bit of it; change nothing.

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>

#include "foundation/fixed.h"

struct prng {
  using result_type = uint64_t;

  std::array<uint64_t, 4> state;

  // The first four SplitMix64 outputs started at seed.
  explicit constexpr prng(uint64_t seed) noexcept : state{} {
    for (uint64_t& word : state) {
      seed += 0x9e3779b97f4a7c15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      word = z ^ (z >> 31);
    }
  }

  constexpr uint64_t operator()() noexcept {
    auto& s = state;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
  constexpr uint64_t next() noexcept { return (*this)(); }

  static constexpr uint64_t min() noexcept { return 0; }
  static constexpr uint64_t max() noexcept { return std::numeric_limits<uint64_t>::max(); }

private:
  static constexpr uint64_t rotl(uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
};

// A fraction in [0, 1) in steps of 0.001, never 1.
template <typename T = fixed>
constexpr T choose(prng& rng) noexcept {
  return T(static_cast<long long>(rng() % 1000)) / T(1000);
}

// A plain remainder of the next output (no rejection), n > 0.
template <std::integral I>
constexpr I choose(prng& rng, I n) noexcept {
  return static_cast<I>(rng() % static_cast<uint64_t>(n));
}
