/*
 * Checks two questions about figures: whether two of them overlap, and whether one holds a point.
 * The overlap tests pin, in raw steps of 1/65536, how deep a figure must reach into another before
 * contact counts, since one of the two is shaved first. Most tests run a table of named cases
 * through one call, so a failure prints the case that broke. Later tests cover holes, concurrent
 * calls from several threads, and a polygon so small that the shave leaves one vertex where it
 * was.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "geometry-test-util.h"

namespace {
Polygon square(P2 min, fixed side) {
  return Polygon(std::vector<P2>{min, min + P2(side, fixed(0)), min + P2(side, side), min + P2(fixed(0), side)});
}
// A diamond whose left vertex points straight at its centre's left.
Polygon diamond(P2 left) {
  // The centroid lies level with the left vertex, one unit to its right. Shaving toward the
  // centroid therefore moves that vertex purely along x, so the 65 and 66 raw cases measure the
  // shave directly.
  return Polygon(std::vector<P2>{left, left + pt(1, -0.5), left + pt(2, 0), left + pt(1, 0.5)});
}
} // namespace

// Contact must be at least 66 raw deep to count in the box, triangle and polygon rows; 65 raw
// still passes as touching. For two unit circles, 131072 - 131006 = 66 raw of overlap is still
// apart, while 131072 - 130941 = 131 raw is an overlap.
TEST(Overlap, BordersAfterTheShave) {
  Box a(pt(0, 0), pt(1, 1));
  Box b(pt(1, 0), pt(2, 1));
  auto left = [](P2 p, long long by) { return p - rawP(by, 0); };
  struct Case { const char* what; Shape a, b; bool expect; } cases[] = {
      {"boxes sharing an edge", a, b, false},
      {"box moved 65 raw in", a, Box(left(b.min, 65), left(b.max, 65)), false},
      {"box moved 66 raw in", a, Box(left(b.min, 66), left(b.max, 66)), true},
      {"square polygon and box, 65", square(pt(0, 0), fixed(1)), Box(left(b.min, 65), left(b.max, 65)), false},
      {"square polygon and box, 66", square(pt(0, 0), fixed(1)), Box(left(b.min, 66), left(b.max, 66)), true},
      {"triangle and box, 66", Triangle(pt(0, 0), pt(1, 0.5), pt(0, 1)), Box(left(pt(1, 0), 66), left(pt(2, 1), 66)),
       true},
      {"triangle and box, 65", Triangle(pt(0, 0), pt(1, 0.5), pt(0, 1)), Box(left(pt(1, 0), 65), left(pt(2, 1), 65)),
       false},
      {"polygon vertex touching", square(pt(0, 0), fixed(1)), diamond(pt(1, 0.5)), false},
      {"polygon vertex 65 raw in", square(pt(0, 0), fixed(1)), diamond(left(pt(1, 0.5), 65)), false},
      {"polygon vertex 66 raw in", square(pt(0, 0), fixed(1)), diamond(left(pt(1, 0.5), 66)), true},
      {"circles 2 apart", Circle(pt(0, 0), fixed(1)), Circle(pt(2, 0), fixed(1)), false},
      {"circles 131006 raw apart", Circle(pt(0, 0), fixed(1)), Circle(rawP(131006, 0), fixed(1)), false},
      {"circles 130941 raw apart", Circle(pt(0, 0), fixed(1)), Circle(rawP(130941, 0), fixed(1)), true},
      {"circle touching box", Circle(pt(2, 0.5), fixed(1)), a, false},
      {"box touching circle", a, Circle(pt(2, 0.5), fixed(1)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(overlaps(c.a, c.b), c.expect) << c.what;
}

// The second argument is the figure that gets shaved. With the circle second, 80 - 66 leaves 14
// raw of overlap; with the box second, its corner retreats about 66 * 1.414 = 93 raw along the
// diagonal and clears the circle by about 13.
TEST(Overlap, OrderMattersPastACorner) {
  Box box(pt(0, 0), pt(1, 1));
  // Reaches 80 raw past the corner (1, 1): more than the circle's shave of 66,
  // less than the corner's move of about 93 when the box is shaved.
  Circle circle(pt(2, 2), raw(92682 + 80));
  EXPECT_TRUE(overlaps(box, circle));
  EXPECT_FALSE(overlaps(circle, box));
  // Between two circles the order does not matter.
  Circle other(pt(0, 0), fixed(1));
  EXPECT_EQ(overlaps(circle, other), overlaps(other, circle));
}

// No shave applies here, so exact contact counts and one raw step decides. From (2, 2) to the
// corner (1, 1) is 1.41421 * 65536, about 92681.9 raw: a radius of 92682 reaches it and 92681 does
// not.
TEST(Overlap, CircleAgainstBoxCountsTouching) {
  Box a(pt(0, 0), pt(1, 1));
  struct Case { Circle d; bool expect; } cases[] = {
      {Circle(pt(2, 0.5), fixed(1)), true},            // touching an edge
      {Circle(pt(2, 0.5), raw(65535)), false},         // a raw step short
      {Circle(pt(0.5, 0.5), raw(1)), true},            // centre inside
      {Circle(pt(1, 1), fixed(0)), true},              // centre on the corner
      {Circle(pt(2, 2), raw(92682)), true},            // reaching the corner
      {Circle(pt(2, 2), raw(92681)), false},
  };
  for (const auto& c : cases) EXPECT_EQ(collidesCircleBox(c.d, a), c.expect) << c.d._c << ' ' << c.d._r.raw_value();
}

TEST(Overlap, PolygonsWithHolesAndNesting) {
  Polygon frame(std::vector<P2>{pt(0, 0), pt(6, 0), pt(6, 6), pt(0, 6)},
                {{pt(2, 2), pt(2, 4), pt(4, 4), pt(4, 2)}});
  // Several rows have no crossing edges and can only be told apart by containment. The square from
  // -1 to 7 surrounds the frame, the one from 0.5 to 1.5 sits in solid material, and the one from
  // 2.5 to 3.5 sits in the hole.
  struct Case { const char* what; Shape b; bool expect; } cases[] = {
      {"inside the hole", square(pt(2.5, 2.5), fixed(1)), false},
      {"across the hole's edge", square(pt(1.5, 2.5), fixed(1)), true},
      {"inside the solid part", square(pt(0.5, 0.5), fixed(1)), true},
      {"round the whole frame", square(pt(-1, -1), fixed(8)), true},
      {"far away", square(pt(10, 10), fixed(1)), false},
      {"filling the hole exactly", square(pt(2, 2), fixed(2)), false},  // shaved: it only touches
  };
  for (const auto& c : cases) EXPECT_EQ(overlaps(frame, c.b), c.expect) << c.what;
  // Against a box the hole does not count: outer rings only.
  EXPECT_TRUE(overlaps(frame, Box(pt(2.5, 2.5), pt(3.5, 3.5))));
}

TEST(OverlapThreads, EachThreadRefillsItsOwnScratch) {
  // Every thread refills its own scratch rings.
  Shape a = Triangle(pt(0, 0), pt(4, 0), pt(0, 4));
  // One counter per thread: each thread writes only its own element, so no lock is needed. The
  // figure a is shared by reference but only read.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Neighbouring threads run out of step: when t = 0 tests the near circle on an even i, t =
        // 1 tests the far one. Scratch data shared between threads would then mix opposite
        // answers.
        bool near = (i + t) % 2 == 0;
        Shape b = Circle(near ? pt(1, 1) : pt(9, 9), fixed(1));
        if (overlaps(a, b) != near) ++wrong[t];
      }
    });
  // The counters may be read only after every thread has been joined.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Boxes and circles exclude their boundary, polygons include it, and a triangle's edge depends on
// the order of its corners. A hole's own edge still belongs to the solid part.
TEST(Contains, BoundaryRulesByKind) {
  Shape box = Box(pt(0, 0), pt(2, 2));
  Shape circle = Circle(pt(0, 0), fixed(1));
  Shape tri = Triangle(pt(0, 0), pt(4, 0), pt(0, 4));
  Shape triReversed = Triangle(pt(0, 0), pt(0, 4), pt(4, 0));
  Shape holed = Polygon(std::vector<P2>{pt(0, 0), pt(4, 0), pt(4, 4), pt(0, 4)},
                        {{pt(1, 1), pt(1, 3), pt(3, 3), pt(3, 1)}});
  const std::vector<P2> small{pt(1, 1), pt(1, 3), pt(3, 3), pt(3, 1)};
  const std::vector<P2> large{pt(0.5, 0.5), pt(0.5, 3.5), pt(3.5, 3.5), pt(3.5, 0.5)};
  const std::vector<P2> outer{pt(0, 0), pt(4, 0), pt(4, 4), pt(0, 4)};
  // The point (1, 2) lies on the edge of small and strictly inside large. With small first the
  // edge decides and the point is held; with large first it falls in a hole.
  Shape edgeFirst = Polygon(outer, {small, large});
  Shape insideFirst = Polygon(outer, {large, small});
  struct Case { const char* what; const Shape& s; P2 p; bool expect; } cases[] = {
      {"box centre", box, pt(1, 1), true},
      {"box corner", box, pt(0, 0), false},
      {"box edge", box, pt(1, 2), false},
      {"box just inside", box, rawP(1, 1), true},
      {"circle centre", circle, pt(0, 0), true},
      {"circle rim", circle, pt(0, -1), false},
      {"circle just inside", circle, rawP(65535, 0), true},
      {"triangle inside", tri, pt(1, 1), true},
      {"triangle outside", tri, pt(3, 3), false},
      {"triangle edge, one winding", tri, pt(2, 0), true},
      {"triangle edge, other winding", triReversed, pt(2, 0), false},
      {"triangle inside, other winding", triReversed, pt(1, 1), true},
      {"polygon solid part", holed, pt(0.5, 2), true},
      {"polygon vertex", holed, pt(4, 4), true},
      {"polygon edge", holed, pt(4, 2), true},
      {"polygon outside", holed, pt(5, 2), false},
      {"inside the hole", holed, pt(2, 2), false},
      {"on the hole's edge", holed, pt(1, 2), true},
      {"on the hole's vertex", holed, pt(3, 3), true},
      // Holes are checked in order: the first that holds the point decides.
      {"on a hole's edge, inside a later hole", edgeFirst, pt(1, 2), true},
      {"inside a hole, on a later hole's edge", insideFirst, pt(1, 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains(c.s, c.p), c.expect) << c.what;
}

// Fewer than three points hold nothing, even a point lying on the segment between the two given.
TEST(Contains, PolygonPointsOnlyFromThreePoints) {
  EXPECT_FALSE(containsPolygonPos(Polygon(std::vector<P2>{pt(0, 0), pt(2, 0)}), pt(1, 0)));
  EXPECT_FALSE(containsPolygonPos(Polygon(), P2{}));
  // A concave ring: the notch is outside, the arms inside.
  Polygon u(std::vector<P2>{pt(0, 0), pt(1, 0), pt(1, 2), pt(2, 2), pt(2, 0), pt(3, 0), pt(3, 3), pt(0, 3)});
  EXPECT_FALSE(containsPolygonPos(u, pt(1.5, 1)));
  EXPECT_TRUE(containsPolygonPos(u, pt(0.5, 1)));
  EXPECT_TRUE(containsPolygonPos(u, pt(1.5, 2)));  // bottom of the notch
}

// A polygon too small for its centroid to pull its vertices in keeps a
// vertex on the edge of its own bounding box after the shave: the quick
// test of bounding boxes must not shave that box, or it misses the touch.
TEST(Overlap, ATinyPolygonTouchingABoxFromItsBoundingBoxEdge) {
  // The kite's centroid is near (720790, 164021). Its vertex (720835, 163840) is 45 and 181 raw
  // away on the two axes, and both squares round to zero, so it has no direction to be pulled in.
  auto kite = [](long long dx, long long dy, bool mirrored) {
    std::vector<P2> points;
    // Mirroring swaps the axes after the offset is added, so dy shifts the mirrored kite along x.
    // That is why both one-step cases pass dy = 1.
    for (auto [x, y] : {RawPair{720972, 163979}, {720835, 164244}, {720562, 163979}, {720835, 163840}})
      points.push_back(mirrored ? rawP(y + dy, x + dx) : rawP(x + dx, y + dy));
    return Polygon(points);
  };
  // The edge at 2.5 units is 163840 raw, exactly the coordinate of the kite's outermost vertex.
  Box below(pt(9, 0), pt(11, 2.5)), beside(pt(0, 9), pt(2.5, 11));
  struct Case { const char* what; Box box; Polygon poly; bool expect; } cases[] = {
      {"a vertex on the box's top edge", below, kite(0, 0, false), true},
      {"that vertex a raw step above it", below, kite(0, 1, false), false},
      {"mirrored: a vertex on the right edge", beside, kite(0, 0, true), true},
      {"mirrored, a raw step to the right", beside, kite(0, 1, true), false},
  };
  for (const auto& c : cases) EXPECT_EQ(overlaps(c.box, c.poly), c.expect) << c.what;
}
