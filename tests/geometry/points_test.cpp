/*
 * Pins the arithmetic of points and angles to exact raw values: conversion to radians, rotation,
 * scaling, distance, normalizing, compass quarters, ordering and the point adaptors. Much of it
 * fixes how results round, because other figures are built on these functions and a change of one
 * raw step shows up there. Where a faster route exists beside a plain one, such as the distance
 * test without a root, the tests run both over many inputs and require the same answer.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "geometry-test-util.h"

// South is positive y, so y grows downward on a compass map.
TEST(Points, CompassConstantsAreWholeUnits) {
  static_assert(South.y.raw_value() == 65536 && North.y.raw_value() == -65536);
  EXPECT_EQ(raws(East), RawPair(65536, 0));
  EXPECT_EQ(raws(West), RawPair(-65536, 0));
}

// The values are whole multiples of 1144 raw, one degree rounded: 90 * 1144 = 102960, which is 16
// raw more than an exact quarter turn of 102944.
TEST(Points, Radians) {
  struct Case { int degrees; long long raw; } cases[] = {
      {90, 102960}, {180, 205920}, {270, 308880}, {-90, -102960}, {0, 0}};
  for (auto c : cases) EXPECT_EQ(radians(fixed(c.degrees)).raw_value(), c.raw) << c.degrees;
}

// Positive angles turn South toward West. The excess of about 16 raw per quarter from radians()
// shows as the small second coordinate, growing from -17 to 31 to 48.
TEST(Points, RotatingSouthShortensByARawStep) {
  struct Case { int degrees; RawPair expect; } cases[] = {
      {0, {0, 65535}}, {90, {-65535, -17}}, {180, {31, -65535}}, {270, {65535, 48}}};
  for (auto c : cases) EXPECT_EQ(raws(rotate(South, radians(fixed(c.degrees)))), c.expect) << c.degrees;
  EXPECT_EQ(raws(rotate(P2{}, fixed(1.234))), RawPair(0, 0));
}

// Half of raw -5 is -2.5, which becomes -3.
TEST(Points, ScaleRoundsHalvesAwayFromZero) {
  EXPECT_EQ(raws(scale(P2(fixed(3), raw(-5)), fixed(0.5))), RawPair(98304, -3));
}

TEST(Points, Distances) {
  // The 2000-unit row has a square of 4000000, far beyond what a 32-bit value with 16 fraction
  // bits can hold, so the squared result needs a wider type.
  struct Case { P2 a, b; long long dist, squared; } cases[] = {
      {pt(0, 0), pt(3, 4), 5 * 65536, 25 * 65536},
      {pt(0, 0), pt(1, 1), 92682, 2 * 65536},
      {pt(-1000, 0), pt(1000, 0), 131072000, 4000000LL * 65536},
      {pt(7, -3), pt(7, -3), 0, 0},
      {rawP(0, 0), rawP(100, 0), 0, 0},  // square below a raw step
  };
  for (auto c : cases) {
    EXPECT_EQ(distance(c.a, c.b).raw_value(), c.dist) << c.a << c.b;
    EXPECT_EQ(distanceSquared(c.a, c.b).raw_value(), c.squared) << c.a << c.b;
  }
}

// The test without the root says what the root says: at each distance's
// own value, a raw step either side, and for limits far off or negative.
TEST(Points, WithinDistanceAgreesWithTheRoot) {
  const P2 pairs[][2] = {{pt(0, 0), pt(3, 4)},         {pt(0, 0), pt(1, 1)},     {pt(10, 10), pt(-19, 31)},
                         {rawP(5, -7), rawP(1234567, 99)}, {pt(7, -3), pt(7, -3)}, {rawP(0, 0), rawP(100, 0)},
                         {pt(-1000, 0), pt(1000, 0)},   {pt(0, 0), pt(3000, 2000)}};
  // Guards against loops that quietly run too little: 8 pairs with 9 limits give 72 checks and the
  // grid gives 80 * 66 = 5280, or 5352 in all.
  int checked = 0;
  for (const auto& p : pairs) {
    const long long d = distance(p[0], p[1]).raw_value();
    for (long long limit : {d - 2, d - 1, d, d + 1, d + 2, 0LL, -1LL, d / 2, d * 2 + 7}) {
      EXPECT_EQ(withinDistance(p[0], p[1], raw(limit)), d <= limit) << p[0] << p[1] << limit;
      checked++;
    }
  }
  // Every square within a few cells against a range of 3.
  for (int64_t x = 0; x < 5 * 65536; x += 4099)
    for (int64_t y = 0; y < 5 * 65536; y += 5003) {
      P2 b = rawP(x, y);
      EXPECT_EQ(withinDistance(P2{}, b, fixed(3)), distance(P2{}, b) <= fixed(3)) << b;
      checked++;
    }
  EXPECT_GT(checked, 5000);
}

// Each axis is squared and rounded on its own. 181 * 181 / 65536 is just under a half and rounds
// to zero, so even (181, 181) has no length; 182 * 182 / 65536 is just over and rounds to one raw
// step.
TEST(Points, Normalize) {
  struct Case { P2 in; RawPair out; } cases[] = {
      {pt(3, 4), {39322, 52429}},
      {pt(1, 1), {46341, 46341}},
      {pt(0, -7), {0, -65536}},
      // Too short to have a length: the zero vector instead of a division by zero.
      {rawP(181, 181), {0, 0}},
      {rawP(-181, 0), {0, 0}},
      {P2{}, {0, 0}},
  };
  for (auto c : cases) EXPECT_EQ(raws(normalize(c.in)), c.out) << c.in;
  // Just long enough: a coarse but non-zero direction.
  EXPECT_GT(normalize(rawP(182, 0)).x.raw_value(), 0);
}

// Unit steps must come out exactly as dividing by the measured length would, to the last raw step.
TEST(Points, NormalizeOfAUnitStepIsTheRootsOwnResult) {
  for (P2 step : {East, West, North, South, pt(0, 1), pt(-1, 0)}) {
    fixed m = distance(P2{}, step);
    EXPECT_EQ(raws(normalize(step)), raws(P2{step.x / m, step.y / m})) << step;
  }
}

// The angles are those that take South to the vector, negative toward East. They are nearest to
// the true values, so a quarter is 102944 here but 102960 from radians(). Leaving out the second
// argument means South.
TEST(Points, RotationAgainstSouth) {
  struct Case { P2 a; long long raw; } cases[] = {
      {East, -102944}, {West, 102944}, {South, 0}, {North, 205887}};
  for (auto c : cases) {
    EXPECT_EQ(rotation(c.a, South).raw_value(), c.raw) << c.a;
    EXPECT_EQ(rotation(c.a).raw_value(), c.raw) << c.a;
  }
  // Slightly long unit vectors still take the clamp.
  EXPECT_EQ(rotation(rawP(0, 65537), South).raw_value(), 0);
  EXPECT_EQ(rotation(rawP(0, -65537), South).raw_value(), 205887);
}

TEST(Points, RotationTurnsSouthOntoTheVector) {
  P2 v = normalize(pt(1, 2));
  P2 back = rotate(South, rotation(v, South));
  // 200 raw is about 0.003 of a unit, room for the rounding of both the angle and the turn.
  EXPECT_NEAR(back.x.raw_value(), v.x.raw_value(), 200);
  EXPECT_NEAR(back.y.raw_value(), v.y.raw_value(), 200);
}

// 89.5 rounds to 90 and lands in the second quarter, West. -0.5 rounds to -1 and floors to quarter
// -1, which wraps to East; -450 is quarter -5 and wraps to East as well.
TEST(Points, CardinalRoundsThenFloorsIntoQuarters) {
  struct Case { double degrees; Cardinal::Value value; } cases[] = {
      {0, Cardinal::South},   {89.4, Cardinal::South}, {89.5, Cardinal::West}, {-0.5, Cardinal::East},
      {359.5, Cardinal::South}, {720, Cardinal::South}, {-450, Cardinal::East}, {45, Cardinal::South},
      {-90, Cardinal::East},  {180, Cardinal::North},  {270, Cardinal::East},  {44.9, Cardinal::South},
      {179.4, Cardinal::West}, {-89.6, Cardinal::East}, {-90.5, Cardinal::North}};
  for (auto c : cases) EXPECT_EQ(Cardinal(fixed(c.degrees)).value, c.value) << c.degrees;
  static_assert(sizeof(Cardinal) == 4);
}

TEST(Points, OrderByXThenY) {
  EXPECT_LT(pt(1, 5), pt(2, 0));
  EXPECT_LT(pt(1, 0), pt(1, 5));
  EXPECT_FALSE(pt(1, 5) < pt(1, 5));
  EXPECT_EQ(pt(1, 5), rawP(65536, 5 * 65536));
  // (1, 5) is inserted twice but kept once, as neither copy orders before the other.
  std::set<P2> s{pt(2, 0), pt(1, 5), pt(1, -1), pt(1, 5)};
  EXPECT_EQ(std::vector<P2>(s.begin(), s.end()), (std::vector<P2>{pt(1, -1), pt(1, 5), pt(2, 0)}));
}

TEST(Points, AdaptorsAreLazyAndComposable) {
  Box b(pt(0, 0), pt(2, 1));
  std::vector<P2> moved;
  for (P2 p : b.points(12) | translate(pt(10, 20))) moved.push_back(p);
  EXPECT_EQ(moved, (std::vector<P2>{pt(10, 20), pt(12, 20), pt(12, 21), pt(10, 21)}));

  // The rotation adaptor takes degrees and turns each point like rotate().
  std::vector<P2> turned, chained, expect;
  for (P2 p : b.points(12) | rotate(fixed(90)) | translate(pt(1, 1))) turned.push_back(p);
  // Here the two adaptors are joined before any points reach them; the result must match applying
  // them one after the other.
  for (P2 p : b.points(12) | (rotate(fixed(90)) | translate(pt(1, 1)))) chained.push_back(p);
  for (P2 p : b.outline(12)) expect.push_back(rotate(p, radians(fixed(90))) + pt(1, 1));
  EXPECT_EQ(turned, expect);
  EXPECT_EQ(chained, expect);
}

TEST(Points, RotationAdaptorTurnsEveryPointAsRotateDoes) {
  const P2 points[] = {pt(0, 0), pt(0.35, 0), pt(-1.25, 0.5), pt(3.7, -12.05), rawP(1, -1), pt(900.5, -899.5)};
  for (double degrees : {0.0, 37.0, 90.0, 180.0, 270.0, -45.5, 1000.0}) {
    // One adaptor is reused for all the points, so turning one must not affect the next.
    PointRotation turn = rotate(fixed(degrees));
    for (P2 p : points) EXPECT_EQ(raws(turn(p)), raws(rotate(p, radians(fixed(degrees))))) << degrees << p;
  }
}

TEST(Points, DistanceRootMatchesTheFixedPointRoot) {
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  unsigned long long state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  // Taking the root of a raw value means scaling it by 65536 first. At 1 << 47 that product
  // reaches 1 << 63 and no longer fits a signed 64-bit integer, hence the values on both sides of
  // it.
  std::vector<long long> values{1, 2, 3, 4, 65535, 65536, 65537, (1LL << 47) - 1, 1LL << 47, (1LL << 62) + 5};
  // The generator yields 53 bits, and the random shift of 0 to 52 spreads the values over all
  // magnitudes instead of mostly huge ones.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<long long>(next() >> (next() % 53)));
  for (long long v : values)
    ASSERT_EQ(geometry_detail::rootRaw(v), fpm::sqrt(fixed128::from_raw_value(v)).raw_value()) << v;
}
