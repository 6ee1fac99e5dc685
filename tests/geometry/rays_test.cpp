#include <gtest/gtest.h>

#include <vector>

#include "geometry-test-util.h"

namespace {
struct Expect {
  bool ok;
  RawPair at;
};
void check(const char* what, Hit h, Expect e) {
  EXPECT_EQ(h._ok, e.ok) << what;
  EXPECT_EQ(raws(h._at), e.at) << what;
}
} // namespace

TEST(Rays, SegmentAgainstSegment) {
  Line wall(pt(0, 0), pt(0, 2));
  struct Case { const char* what; Line ray; Expect e; } cases[] = {
      {"crossing", Line(pt(-1, 1), pt(1, 1)), {true, {0, 65536}}},
      {"ending on the wall", Line(pt(-1, 1), pt(0, 1)), {true, {0, 65536}}},
      {"starting on the wall", Line(pt(0, 1), pt(1, 1)), {true, {0, 65536}}},
      {"through the wall's end", Line(pt(-1, 2), pt(1, 2)), {true, {0, 131072}}},
      {"short of the wall", Line(pt(-2, 1), pt(-1, 1)), {false, {0, 0}}},
      {"past the wall's end", Line(pt(-1, 3), pt(1, 3)), {false, {0, 0}}},
      {"parallel", Line(pt(1, 0), pt(1, 2)), {false, {0, 0}}},
      {"lying on the wall", Line(pt(0, -1), pt(0, 3)), {false, {0, 0}}},
      {"zero length", Line(pt(0, 1), pt(0, 1)), {false, {0, 0}}},
  };
  for (const auto& c : cases) check(c.what, bounceLine(c.ray, wall), c.e);
}

TEST(Rays, NearestCrossingOfABox) {
  Box box(pt(0, 0), pt(1, 1));
  struct Case { const char* what; Line ray; Expect e; } cases[] = {
      // The rounding of t = 1/3 puts the hit a raw step before x = 0.
      {"through", Line(pt(-1, 0.5), pt(2, 0.5)), {true, {-1, 32768}}},
      {"into", Line(pt(-1, 0.5), pt(0.5, 0.5)), {true, {1, 32768}}},
      {"from the far side", Line(pt(2, 0.5), pt(-1, 0.5)), {true, {65537, 32768}}},
      // Two equal candidates from the first and the fourth edge.
      {"through a corner", Line(pt(-1, -1), pt(2, 2)), {true, {-1, -1}}},
      // The edge it lies on is parallel; the side edges are hit.
      {"along an edge", Line(pt(-1, 0), pt(2, 0)), {true, {-1, 0}}},
      {"wholly inside", Line(pt(0.25, 0.5), pt(0.75, 0.5)), {false, {0, 0}}},
      {"missing", Line(pt(-1, 2), pt(2, 2)), {false, {0, 0}}},
  };
  for (const auto& c : cases) {
    check(c.what, bounceBox(c.ray, box), c.e);
    check(c.what, bounceShape(c.ray, box), c.e);
  }
}

TEST(Rays, TrianglesAndPolygons) {
  Triangle tri(pt(0, 0), pt(2, 0), pt(0, 2));
  check("triangle", bounceShape(Line(pt(3, 0.5), pt(-1, 0.5)), tri), {true, {98304, 32768}});
  check("triangle missed", bounceShape(Line(pt(3, 3), pt(4, 4)), tri), {false, {0, 0}});

  Polygon square(std::vector<P2>{pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)});
  check("closing edge", bouncePolygon(Line(pt(-1, 0.5), pt(0.5, 0.5)), square), {true, {1, 32768}});
  check("polygon shape", bounceShape(Line(pt(0.5, 2), pt(0.5, -1)), square), {true, {32768, 65537}});
  check("one point", bouncePolygon(Line(pt(-1, 0), pt(1, 0)), Polygon(std::vector<P2>{pt(0, 0)})), {false, {0, 0}});
  check("no points", bouncePolygon(Line(pt(-1, 0), pt(1, 0)), Polygon()), {false, {0, 0}});
}

TEST(Rays, Circles) {
  Circle unit(pt(0, 0), fixed(1));
  struct Case { const char* what; Line ray; Expect e; } cases[] = {
      {"entering", Line(pt(-3, 0), pt(0, 0)), {true, {-65536, 0}}},
      {"through", Line(pt(3, 0), pt(-3, 0)), {true, {65536, 0}}},
      // Leaving from inside hits where the ray leaves, in both directions of
      // travel across the circle.
      {"leaving right", Line(pt(0.5, 0), pt(3, 0)), {true, {65536, 0}}},
      {"leaving left", Line(pt(-0.5, 0), pt(-3, 0)), {true, {-65536, 0}}},
      {"leaving down", Line(pt(0, 0.5), pt(0, 3)), {true, {0, 65536}}},
      {"coming back in from the right", Line(pt(3, 0), pt(0.5, 0)), {true, {65536, 0}}},
      {"coming back in from the left", Line(pt(-3, 0), pt(-0.5, 0)), {true, {-65536, 0}}},
      {"wholly inside", Line(pt(-0.5, 0), pt(0.5, 0)), {false, {0, 0}}},
      {"short of it", Line(pt(-3, 0), pt(-2, 0)), {false, {0, 0}}},
      {"pointing away", Line(pt(2, 0), pt(3, 0)), {false, {0, 0}}},
      {"passing by", Line(pt(-3, 2), pt(3, 2)), {false, {0, 0}}},
      {"tangent", Line(pt(-2, 1), pt(2, 1)), {true, {0, 65536}}},
      {"zero length", Line(pt(0.5, 0), pt(0.5, 0)), {false, {0, 0}}},
      // Raw 100 long: its length rounds to zero, so it has no direction.
      {"length rounding to zero", Line(pt(0, 0), rawP(100, 0)), {false, {0, 0}}},
      {"length rounding to zero off centre", Line(pt(0.5, 0), pt(0.5, 0) + rawP(0, 90)), {false, {0, 0}}},
  };
  for (const auto& c : cases) check(c.what, bounceShape(c.ray, unit), c.e);

  // Off the axis the exit lies on the circle to within rounding.
  Hit h = bounceShape(Line(pt(0.3, 0.2), pt(2, 1.5)), unit);
  ASSERT_TRUE(h._ok);
  EXPECT_NEAR(distance(P2{}, h._at).raw_value(), 65536, 4);
}

TEST(Rays, Tangents) {
  P2 c1 = pt(5, 5);
  EXPECT_TRUE(Circle::tangents(c1, c1, fixed(1)).empty());
  EXPECT_EQ(Circle::tangents(c1, c1 + pt(2, 0), fixed(1)).size(), 2u);

  auto four = Circle::tangents(c1, c1 + pt(4, 0), fixed(1));
  ASSERT_EQ(four.size(), 4u);
  // The outer ones run parallel to the centres' line, one on each side.
  for (int i = 0; i < 2; ++i) {
    const Line& l = four[i];
    EXPECT_EQ(l.seg.second - l.seg.first, pt(4, 0));
    EXPECT_NEAR(std::abs((l.seg.first.y - c1.y).raw_value()), 65536, 2);
  }
  EXPECT_LT(four[0].seg.first.y, c1.y);  // 270 degrees turns East toward North
  EXPECT_GT(four[1].seg.first.y, c1.y);
  // The crossing ones touch both circles and pass through the midpoint, to
  // within the arc cosine's accuracy.
  for (int i = 2; i < 4; ++i) {
    const Line& l = four[i];
    EXPECT_NEAR(distance(l.seg.first, c1).raw_value(), 65536, 40);
    EXPECT_NEAR(distance(l.seg.second, c1 + pt(4, 0)).raw_value(), 65536, 40);
    P2 mid = l.seg.first + scale(l.seg.second - l.seg.first, fixed(0.5));
    EXPECT_NEAR(mid.x.raw_value(), pt(7, 5).x.raw_value(), 20);
    EXPECT_NEAR(mid.y.raw_value(), pt(7, 5).y.raw_value(), 20);
  }
  EXPECT_NE(four[2].seg.first, four[3].seg.first);

  // An odd raw distance: its halving rounds away from zero, which gives
  // another arc cosine, and other crossing tangents, than truncating would.
  auto odd = Circle::tangents(P2{}, rawP(196609, 0), fixed(1));
  ASSERT_EQ(odd.size(), 4u);
  const std::pair<RawPair, RawPair> crossing[] = {
      {{43686, 48887}, {152947, -48907}},
      {{43687, -48887}, {152900, 48865}},
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(raws(odd[2 + i].seg.first), crossing[i].first) << i;
    EXPECT_EQ(raws(odd[2 + i].seg.second), crossing[i].second) << i;
  }
}

TEST(Rays, CapsulePoints) {
  Polygon cap = Line(pt(0, 0), pt(0, 1)).capsule(fixed(0.5));
  std::vector<RawPair> got;
  for (P2 p : cap.outer()) got.push_back(raws(p));
  EXPECT_EQ(got, (std::vector<RawPair>{{32768, -8},
                                       {32768, 65528},
                                       {16390, 93925},
                                       {-16391, 93925},
                                       {-32768, 65527},
                                       {-32768, -9},
                                       {-16375, -28397},
                                       {16406, -28380}}));
  EXPECT_EQ(Line(pt(0, 0), pt(0, 1)).capsule(fixed(0.5), 3).outer(), cap.outer());
  // A capsule of no length is degenerate, not a crash.
  EXPECT_EQ(Line(pt(1, 1), pt(1, 1)).capsule(fixed(0.5)).count(12), 8);
}
