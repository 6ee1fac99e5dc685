#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/rng.h"
#include "geometry/geometry-test-util.h"
#include "world/noise-lanes.h"
#include "world/opensimplex.h"
#include "world/world-hash.h"

using Noise = OpenSimplexNoise::Noise<fixed>;

namespace {

bool isPermutation(const int16_t (&perm)[256]) {
  std::array<int16_t, 256> sorted;
  std::copy(std::begin(perm), std::end(perm), sorted.begin());
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 256; i++)
    if (sorted[i] != i) return false;
  return true;
}

} // namespace

TEST(Noise, ConstantsAndDefaultSeed) {
  Noise n;
  EXPECT_EQ(n.m_stretch3d.raw_value(), -10923);
  EXPECT_EQ(n.m_squish3d.raw_value(), 21845);
  EXPECT_EQ(n.m_norm3d.raw_value(), 103 * 65536);
  Noise zero(0);
  EXPECT_EQ(std::memcmp(n.m_perm, zero.m_perm, sizeof n.m_perm), 0);
}

TEST(Noise, ReseedIsDeterministicAndPermutes) {
  for (long long seed : {0ll, 1ll, -1ll, 1717171717ll, 0x7fffffffffffffffll, -0x7fffffffffffffffll - 1}) {
    SCOPED_TRACE(seed);
    Noise a, b;
    a.reseed(seed);
    b.reseed(12345);
    b.reseed(seed);
    EXPECT_EQ(std::memcmp(a.m_perm, b.m_perm, sizeof a.m_perm), 0);
    EXPECT_EQ(std::memcmp(a.m_permGradIndex3d, b.m_permGradIndex3d, sizeof a.m_permGradIndex3d), 0);
    EXPECT_TRUE(isPermutation(a.m_perm));
    for (int i = 0; i < 256; i++) ASSERT_EQ(a.m_permGradIndex3d[i], (a.m_perm[i] % 24) * 3);
  }
  Noise s0(0), s1(1);
  EXPECT_NE(std::memcmp(s0.m_perm, s1.m_perm, sizeof s0.m_perm), 0);
}

TEST(Noise, PinnedPermutations) {
  // World generation depends on these: a change here changes every world.
  Noise s0(0), s1(1);
  EXPECT_EQ((std::array<int, 4>{s0.m_perm[0], s0.m_perm[1], s0.m_perm[254], s0.m_perm[255]}),
            (std::array<int, 4>{254, 50, 44, 211}));
  EXPECT_EQ((std::array<int, 4>{s1.m_perm[0], s1.m_perm[1], s1.m_perm[254], s1.m_perm[255]}),
            (std::array<int, 4>{33, 221, 140, 228}));
}

TEST(Noise, ExtrapolateWrapsNegativeVertices) {
  Noise n(42);
  fixed dx = raw(12345), dy = raw(-23456), dz = raw(3456);
  EXPECT_EQ(n.extrapolate(-1, -2, -3, dx, dy, dz).raw_value(), n.extrapolate(255, 254, 253, dx, dy, dz).raw_value());
  EXPECT_EQ(n.extrapolate(7, 300, -5, dx, dy, dz).raw_value(), n.extrapolate(263, 44, 251, dx, dy, dz).raw_value());
  int a = n.m_perm[3], b = n.m_perm[(a + 4) & 255], i = n.m_permGradIndex3d[(b + 5) & 255];
  fixed want = int(n.m_gradients3d[i]) * dx + int(n.m_gradients3d[i + 1]) * dy + int(n.m_gradients3d[i + 2]) * dz;
  EXPECT_EQ(n.extrapolate(3, 4, 5, dx, dy, dz).raw_value(), want.raw_value());
}

TEST(Noise, ZeroAtLatticeOriginAndBounded) {
  Noise n(7);
  EXPECT_EQ(n.eval(fixed(0), fixed(0), fixed(0)).raw_value(), 0);
  fixed lo = fixed(0), hi = fixed(0);
  for (int y = -40; y < 40; y++)
    for (int x = -40; x < 40; x++) {
      fixed v = n.eval(raw(x * 9000 + 17), raw(y * 7000 - 3), fixed(0));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  EXPECT_GT(lo.raw_value(), -65536);
  EXPECT_LT(hi.raw_value(), 65536);
  EXPECT_LT(lo.raw_value(), -16384); // the field really varies
  EXPECT_GT(hi.raw_value(), 16384);
}

// A wrong vertex choice in any simplex region shows up as a jump between
// neighbouring samples; the true field changes by about 36 raw per 1/4096 step.
TEST(Noise, ContinuousAcrossRegions) {
  Noise n(99);
  const long long step = 16;
  for (int axis = 0; axis < 3; axis++)
    for (long long a = -65536; a < 65536; a += 17011)
      for (long long b = -65536; b < 65536; b += 26003) {
        auto at = [&](long long t) {
          long long p[3];
          p[axis] = t;
          p[(axis + 1) % 3] = a;
          p[(axis + 2) % 3] = b;
          return n.eval(raw(p[0]), raw(p[1]), raw(p[2]));
        };
        fixed prev = at(-2 * 65536);
        for (long long t = -2 * 65536 + step; t < 2 * 65536; t += step) {
          fixed v = at(t);
          ASSERT_LT(abs(v - prev).raw_value(), 100) << "axis " << axis << " at " << t << "," << a << "," << b;
          prev = v;
        }
      }
}

TEST(Noise, PinnedSamples) {
  Noise n(20240527);
  const std::array<std::array<long long, 3>, 6> at = {{
      {0, 0, 0}, {65536, 0, 0}, {-98304, 32768, 0}, {1234567, -7654321, 0}, {20000, 30000, 40000}, {-5, -5, -5},
  }};
  std::array<long long, 6> got;
  for (size_t i = 0; i < at.size(); i++) got[i] = n.eval(raw(at[i][0]), raw(at[i][1]), raw(at[i][2])).raw_value();
  EXPECT_EQ(got, (std::array<long long, 6>{0, 11002, -28792, 17718, 27773, -15}));
}

// Every sample of a fine grid over a few cells, through every part of the
// cell in all three dimensions, and of a coarse one far out: a hash of the raw
// values, one vertex at a time and eight at once, pinned.
TEST(Noise, PinnedGridHash) {
  struct Grid {
    long long seed, origin, step;
  };
  const std::array<Grid, 3> grids = {{{0, -180000, 2731}, {1700000000, 5, 1877}, {-7, -40000000000ll, 777777}}};
  const std::array<unsigned long long, 3> want = {3218265389585947226ull, 6268941107812755047ull, 5179978222667178789ull};
  for (size_t g = 0; g < grids.size(); g++) {
    SCOPED_TRACE(g);
    Noise n(grids[g].seed);
    WorldHash plain, eval;
    for (int k = 0; k < 8; k++)
      for (int j = 0; j < 96; j++)
        for (int i = 0; i < 96; i++) {
          const fixed x = raw(grids[g].origin + i * grids[g].step), y = raw(grids[g].origin / 3 - j * grids[g].step);
          const fixed z = raw(k == 0 ? 0 : grids[g].origin + k * 11 * grids[g].step);
          plain.add(n.evalPlain(x, y, z));
          eval.add(n.eval(x, y, z));
        }
    EXPECT_EQ(plain.h, want[g]);
    EXPECT_EQ(eval.h, want[g]);
  }
}

TEST(OctaveNoise, OneOctaveIsTheScaledSample) {
  OpenSimplex<fixed> o;
  o.reseed(5);
  fixed scale = raw(655);
  for (int i = 0; i < 20; i++) {
    fixed x = raw(i * 654321 - 3000000), y = raw(i * -123457 + 77);
    EXPECT_EQ(o.noise(x, y, fixed(0), 1, raw(32768), scale).raw_value(), o.osn.eval(x * scale, y * scale, fixed(0)).raw_value());
  }
}

TEST(OctaveNoise, NormalisedBySumOfAmplitudes) {
  OpenSimplex<fixed> o;
  o.reseed(11);
  fixed x = raw(400000), y = raw(-250000), scale = raw(3000);
  fixed total = fixed(0), amp = fixed(1), freq = scale;
  for (int k = 0; k < 4; k++) {
    total += amp * o.osn.eval(x * freq, y * freq, fixed(0));
    amp = raw(32768) * amp;
    freq = freq * 2;
  }
  EXPECT_EQ(o.noise(x, y, fixed(0), 4, raw(32768), scale).raw_value(), (total / raw(122880)).raw_value()); // 1.875
  EXPECT_EQ(o.noise(x, y, fixed(0), 0, raw(32768), scale).raw_value(), 0);
}

TEST(OctaveNoise, PinnedTerrainAndCraterSamples) {
  // The two callers' settings: terrain (4 octaves, 0.5, 0.01) and craters (5, 0.9, 0.7).
  OpenSimplex<fixed> terrain, craters;
  terrain.reseed(1700000000);
  craters.reseed(987654321);
  std::array<long long, 4> got = {
      terrain.noise(fixed(0), fixed(0), fixed(0), 4, raw(32768), raw(655)).raw_value(),
      terrain.noise(fixed(-417), fixed(233), fixed(0), 4, raw(32768), raw(655)).raw_value(),
      craters.noise(fixed(12), fixed(-31), fixed(0), 5, raw(58982), raw(45875)).raw_value(),
      craters.noise(fixed(-900), fixed(640), fixed(0), 5, raw(58982), raw(45875)).raw_value(),
  };
  EXPECT_EQ(got, (std::array<long long, 4>{0, 15499, 15828, 5879}));
}

// Offsets from a few units away up to exactly on the vertex, and the edge of
// reach (attn exactly 0), summed one vertex and four vertices at a time.
TEST(NoiseLanes, FourAtATimeSumsAsOneAtATime) {
  if (!wideLanes()) GTEST_SKIP() << "this processor sums one vertex at a time";
  Noise n;
  prng g(11);
  for (int round = 0; round < 20000; ++round) {
    // Mostly within reach, every fourth round mostly beyond it.
    const int64_t span = round % 4 == 0 ? (3 << 16) : (3 << 15);
    auto offset = [&] { return int64_t(g.next() % uint64_t(2 * span)) - span; };
    NoiseReach r;
    int vertices = round % 3 == 0 ? 6 : 8;
    for (int k = 0; k < vertices; ++k) {
      int i = int(g.next() % 24) * 3;
      int64_t dx = offset(), dy = offset(), dz = offset();
      if (k == 0 && round % 5 == 0) dx = int64_t(92682), dy = 0, dz = 0;  // 1.4142: attn just above 0
      if (k == 1 && round % 7 == 0) dx = 0, dy = 0, dz = 0;
      r.add(dx, dy, dz, n.m_gradients3d[i], n.m_gradients3d[i + 1], n.m_gradients3d[i + 2]);
    }
    r.pad();
    ASSERT_EQ(sumReachWide(r), sumReachPlain(r)) << round;
  }
}

TEST(NoiseLanes, APaddedVertexAddsNothing) {
  NoiseReach r;
  r.pad();
  EXPECT_EQ(r.count, NoiseReach::most);
  EXPECT_EQ(sumReachPlain(r), 0);
  EXPECT_EQ(sumReach(r), 0);
}

// Points at random in small, middling, large and huge ranges (half of them off
// the plane z = 0; far out the stretch's rounding puts points outside their
// cells), the crater and terrain walks' grids, and a fine grid round the
// origin whose points tie the vertex sets' comparisons. The eight-at-once
// way's vertex sets and tables are checked on every processor, lane by lane
// in plain code; and the evaluation the processor takes (eight lanes, four
// lanes or vertex by vertex) too.
TEST(NoiseLanes, EightAtOnceEvaluatesAsVertexByVertex) {
  for (long long seed : {0ll, 1700000000ll, -7ll, 987654321ll}) {
    SCOPED_TRACE(seed);
    Noise n(seed);
    int bad = 0;
    auto same = [&](int64_t x, int64_t y, int64_t z) {
      const fixed X = fixed::from_raw_value(x), Y = fixed::from_raw_value(y), Z = fixed::from_raw_value(z);
      const int64_t plain = n.evalPlain(X, Y, Z).raw_value(), lanes = n.evalLanes(X, Y, Z).raw_value();
      const int64_t wide = n.eval(X, Y, Z).raw_value();
      if ((lanes != plain || wide != plain) && ++bad <= 5)
        ADD_FAILURE() << x << ", " << y << ", " << z << ": " << lanes << " and " << wide << " != " << plain;
    };
    prng g{uint64_t(seed)};
    for (int k = 0; k < 60000; ++k) {
      const int64_t range = int64_t(1) << (k % 4 == 0 ? 17 : k % 4 == 1 ? 22 : k % 4 == 2 ? 30 : 40);
      auto draw = [&] { return int64_t(g.next() % uint64_t(2 * range)) - range; };
      const int64_t x = draw();
      const int64_t y = draw();
      same(x, y, k % 2 ? 0 : draw());
    }
    for (int64_t f : {655, 45875, 734000})  // terrain's first octave, the craters' first and last
      for (int y = -60; y < 60; y += 3)
        for (int x = -60; x < 60; ++x) same(x * f, y * f, 0);
    for (int z = -12; z <= 12; z += 2)
      for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x) same(x * 5461, y * 5461, z * 5461);
    EXPECT_EQ(bad, 0);
  }
}

// Runs of nearby samples sharing a memo, as the terrain takes them (cells
// across a few chunks, one memo per octave), and samples far apart sharing
// one, which must never take another cell's or vertex set's hash: each
// against the vertex-by-vertex evaluation.
TEST(NoiseLanes, AMemoChangesNoSample) {
  for (long long seed : {0ll, 1700000000ll, -7ll}) {
    SCOPED_TRACE(seed);
    Noise n(seed);
    int bad = 0;
    auto same = [&](int64_t x, int64_t y, NoiseMemo& memo) {
      const fixed X = fixed::from_raw_value(x), Y = fixed::from_raw_value(y);
      const int64_t plain = n.evalPlain(X, Y, fixed(0)).raw_value(), kept = n.eval(X, Y, fixed(0), memo).raw_value();
      if (kept != plain && ++bad <= 5) ADD_FAILURE() << x << ", " << y << ": " << kept << " != " << plain;
    };
    struct Walk {
      int x0, y0;
      int64_t f;
    };
    for (Walk w : {Walk{0, 0, 655}, Walk{-64, 32, 1310}, Walk{960, -992, 2620}, Walk{-30000, 100, 5240},
                   Walk{5, 7, 45875}}) {
      NoiseMemo memo;
      for (int y = w.y0; y < w.y0 + 64; ++y)
        for (int x = w.x0; x < w.x0 + 64; ++x) same(x * w.f, y * w.f, memo);
    }
    NoiseMemo memo;
    prng g{uint64_t(seed) + 3};
    for (int k = 0; k < 20000; ++k) {
      const int64_t range = int64_t(1) << (k % 2 ? 18 : 26);
      same(int64_t(g.next() % uint64_t(2 * range)) - range, int64_t(g.next() % uint64_t(2 * range)) - range, memo);
    }
    EXPECT_EQ(bad, 0);
  }
}
