/*
 * Checks the prng generator and the choose functions that draw from it. Its sequence is compared
 * with a separately written reference, with literal outputs, and with copies and restored states.
 * The choose tests either run a second generator in step with the first or force a known output
 * through yielding, so they check both the value chosen and how far the state moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "foundation/rng.h"

namespace {

static_assert(std::uniform_random_bit_generator<prng>);

// Straight transcriptions of the published algorithms, kept apart from the
// game's generator so that both have to agree.
struct SplitMix64 {
  uint64_t x;
  uint64_t next() {
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
};

struct Xoshiro256ss {
  uint64_t s[4];
  static uint64_t rotl(const uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next() {
    // The output depends on s[1] alone and is taken before the state moves, so yielding can force
    // an output by setting one word.
    const uint64_t result = rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
  }
};

Xoshiro256ss reference(uint64_t seed) {
  SplitMix64 sm{seed};
  Xoshiro256ss x;
  for (uint64_t& w : x.s) w = sm.next();
  return x;
}

// Inverse of an odd number modulo 2^64 (Newton's iteration).
uint64_t inverse(uint64_t a) {
  // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each pass doubles
  // them (6, 12, 24, 48, 96), which covers all 64.
  uint64_t inv = a;
  for (int i = 0; i < 6; ++i) inv *= 2 - a * inv;
  return inv;
}

// A generator whose next output is exactly v.
prng yielding(uint64_t v) {
  prng g(0);
  // Undoes the output formula from the outside in: divide by 9, rotate right by 7, then divide by
  // 5.
  uint64_t m = v * inverse(9);
  uint64_t s1 = ((m >> 7) | (m << 57)) * inverse(5);
  g.state = {0, s1, 0, 0};
  return g;
}

TEST(Prng, MatchesReferenceForManySeeds) {
  for (uint64_t seed : {0ull, 1ull, 42ull, 1234567890123ull, 0x8000000000000000ull, ~0ull}) {
    prng g(seed);
    Xoshiro256ss r = reference(seed);
    EXPECT_TRUE(std::equal(g.state.begin(), g.state.end(), r.s)) << seed;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g(), r.next()) << "seed " << seed << " draw " << i;
  }
}

TEST(Prng, KnownValues) {
  prng g(0);
  EXPECT_EQ(g.state, (std::array<uint64_t, 4>{0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull,
                                              0x06c45d188009454full, 0xf88bb8a8724c81ecull}));
  EXPECT_EQ(g(), 0x99ec5f36cb75f2b4ull);
  EXPECT_EQ(g.next(), 0xbf6e1f784956452aull);
  EXPECT_EQ(g(), 0x1a5f849d4933e6e0ull);

  prng h(42);
  EXPECT_EQ(h(), 0x15780b2e0c2ec716ull);
  EXPECT_EQ(h(), 0x6104d9866d113a7eull);
}

TEST(Prng, CopiesAndRestoredStatesContinueTheSequence) {
  prng a(7), b(7);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(a(), b());
  prng copy = a;
  prng loaded(0);
  // The seed differs, so a match shows that state alone decides the sequence.
  loaded.state = a.state;
  for (int i = 0; i < 100; ++i) {
    uint64_t v = a();
    ASSERT_EQ(copy(), v);
    ASSERT_EQ(loaded(), v);
  }
}

TEST(Prng, WorksWithStandardAlgorithms) {
  std::vector<int> v(50);
  std::iota(v.begin(), v.end(), 0);
  std::vector<int> w = v;
  prng a(3), b(3);
  std::shuffle(v.begin(), v.end(), a);
  std::shuffle(w.begin(), w.end(), b);
  // The two shuffles are compared with each other, not with a fixed order, because std::shuffle
  // may order differently between standard libraries.
  EXPECT_EQ(v, w);
  EXPECT_TRUE(std::is_permutation(v.begin(), v.end(), w.begin()));
}

TEST(Prng, ChooseFractionAtKnownOutputs) {
  struct Case {
    uint64_t output;
    long long raw;
  };
  // Nearest raw unit to (output mod 1000) / 1000, halves upward; the modulo is unsigned.
  for (Case c : {Case{0, 0}, Case{1, 66}, Case{500, 32768}, Case{999, 65470}, Case{1999, 65470},
                 Case{~0ull, 40305}, Case{5, 328}, Case{15, 983}}) {
    prng g = yielding(c.output);
    prng expectedAfter = g;
    ASSERT_EQ(expectedAfter(), c.output);
    // For output 15 the raw value is (15 * 65536 + 500) / 1000 = 983.
    EXPECT_EQ(choose<fixed>(g).raw_value(), c.raw) << c.output;
    EXPECT_EQ(g.state, expectedAfter.state);
  }
}

TEST(Prng, ChooseFractionStaysOnTheGrid) {
  prng g(99), mirror(99);
  for (int i = 0; i < 20000; ++i) {
    uint64_t v = mirror() % 1000;
    long long raw = choose(g).raw_value();
    ASSERT_EQ(raw, (long long)((v * 65536 + 500) / 1000));
    // The largest remainder, 999, gives 65470, so the fraction stays below one (raw 65536).
    ASSERT_LT(raw, 65536);
  }
}

TEST(Prng, ChooseIntegerIsPlainRemainder) {
  prng g = yielding(~0ull);
  EXPECT_EQ(choose(g, 10), 5);  // 2^64 - 1 = ...615, unsigned

  prng a(11), b(11);
  for (uint64_t n : {1ull, 2ull, 7ull, 1000ull, 1ull << 40}) {
    uint64_t expected = b() % n;
    EXPECT_EQ(choose(a, n), expected);
  }
  // n = 1 yields 0 and still takes one step.
  prng c(5), d(5);
  EXPECT_EQ(choose(c, 1u), 0u);
  d();
  EXPECT_EQ(c.state, d.state);
}

} // namespace
