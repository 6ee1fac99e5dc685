/*
 * Checks how figures are built, outlined, bounded and grown, on the concrete types and through the
 * Shape that wraps them. Many expectations are raw values, because halving, division by three and
 * rotation each round, and the tests fix which way. The centroid links several parts: a polygon's
 * bounding circle is centred on it, its bounding box comes from that circle, and growth moves
 * vertices along the line away from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry-test-util.h"

namespace {
// Takes any point generator, so a figure and the Shape holding it can be compared step for step.
std::vector<RawPair> rawOutline(const P2Gen& g, int n) {
  std::vector<RawPair> out;
  for (P2 p : g.points(n)) out.push_back(raws(p));
  return out;
}
} // namespace

// Corners may come in any order and are sorted per axis: (3, 1) and (1, 4) give (1, 1) and (3, 4).
TEST(Shapes, BoxConstruction) {
  Box b(pt(3, 1), pt(1, 4));
  EXPECT_EQ(b.min, pt(1, 1));
  EXPECT_EQ(b.max, pt(3, 4));

  Box sq(pt(5, 5), fixed(2));
  EXPECT_EQ(sq.min, pt(4, 4));
  EXPECT_EQ(sq.max, pt(6, 6));

  // Odd raw sizes round their half away from zero: one raw step wider; a
  // negative size still comes out with its corners in order.
  struct Case { const char* what; fixed w, h; RawPair min, max; } cases[] = {
      {"odd raw size", raw(3), raw(3), {-2, -2}, {2, 2}},
      {"odd negative height", raw(3), raw(-3), {-2, -2}, {2, 2}},
      {"negative square", fixed(-2), fixed(0), {-65536, -65536}, {65536, 65536}},
      {"negative width", raw(-5), raw(4), {-3, -2}, {3, 2}},
  };
  // Half of raw 3 is 1.5 and becomes 2, so the box spans -2 to 2. In the "negative square" row a
  // height of zero stands for a height equal to the width.
  for (const auto& c : cases) {
    Box b(P2{}, c.w, c.h);
    EXPECT_EQ(raws(b.min), c.min) << c.what;
    EXPECT_EQ(raws(b.max), c.max) << c.what;
  }

  Box unit;
  EXPECT_EQ(raws(unit.min), RawPair(-32768, -32768));
  EXPECT_EQ(raws(unit.max), RawPair(32768, 32768));
}

// The box spans 4 to 6. Moving its sides in by 2 carries them past each other to 6 and 4, and
// sorting the corners gives the original box back.
TEST(Shapes, BoxGrowKeepsCornersInOrder) {
  Box b(pt(5, 5), fixed(2));
  Box shrunk = b.grow(fixed(-2));
  EXPECT_EQ(shrunk.min, pt(4, 4));
  EXPECT_EQ(shrunk.max, pt(6, 6));
  Box grown = b.grow(fixed(0.5));
  EXPECT_EQ(grown.min, pt(3.5, 3.5));
  EXPECT_EQ(grown.max, pt(6.5, 6.5));
}

TEST(Shapes, Outlines) {
  Box b(pt(0, 0), pt(2, 1));
  EXPECT_EQ(b.outline(12), (std::vector<P2>{pt(0, 0), pt(2, 0), pt(2, 1), pt(0, 1)}));

  // The ring starts one radius south of the centre and goes round in steps of 30 degrees. Its
  // fourth point is a quarter turn on, offset (-65535, -17), the same value rotate() gives for
  // South at 90 degrees.
  Circle c(pt(10, 10), fixed(1));
  auto ring = rawOutline(c, 12);
  ASSERT_EQ(ring.size(), 12u);
  EXPECT_EQ(std::vector<RawPair>(ring.begin(), ring.begin() + 4),
            (std::vector<RawPair>{{655360, 720895}, {622579, 712138}, {598574, 688126}, {589825, 655343}}));
  // A circle never has fewer than three points, while a polygon keeps its own count whatever is
  // asked for.
  EXPECT_EQ(c.count(2), 3);

  Polygon five(std::vector<P2>{pt(0, 0), pt(1, 0), pt(2, 1), pt(1, 2), pt(0, 1)});
  EXPECT_EQ(five.count(12), 5);
  Line l(pt(1, 2), pt(3, 4));
  EXPECT_EQ(l.outline(12), (std::vector<P2>{pt(1, 2), pt(3, 4)}));

  // A Shape forwards to the figure it holds.
  EXPECT_EQ(rawOutline(Shape(c), 12), ring);
  EXPECT_EQ(Shape(b).toPoly().outer(), b.outline(12));
  EXPECT_EQ(Shape(c).toPoly().count(12), 12);
}

TEST(Shapes, ShapeFromAdaptedOutline) {
  Box b(pt(0, 0), pt(2, 1));
  Shape s(b.points(12) | rotate(fixed(0)) | translate(pt(5, 5)));
  // Index 3 is the Polygon alternative. Stopping here on a mismatch keeps std::get below from
  // throwing.
  ASSERT_EQ(s.type.index(), 3u);
  std::vector<P2> expect;
  // Even a turn by zero degrees can cost a raw step, so the expected points go through rotate()
  // too.
  for (P2 p : b.outline(12)) expect.push_back(rotate(p, fixed(0)) + pt(5, 5));
  EXPECT_EQ(std::get<Polygon>(s.type).outer(), expect);
}

TEST(Shapes, BoundingBoxes) {
  // A line is padded by 66 raw on every side, ends included, so an upright one still has a box
  // with some width.
  Box line = Line(pt(0, 0), pt(0, 5)).boundingBox();
  EXPECT_EQ(raws(line.min), RawPair(-66, -66));
  EXPECT_EQ(raws(line.max), RawPair(66, 5 * 65536 + 66));

  Box circ = Shape(Circle(pt(1, 2), fixed(3))).boundingBox();
  EXPECT_EQ(circ.min, pt(-2, -1));
  EXPECT_EQ(circ.max, pt(4, 5));
  // A negative radius still gives ordered corners.
  EXPECT_EQ(Circle(pt(0, 0), fixed(-1)).boundingBox().min, pt(-1, -1));

  Box tri = Shape(Triangle(pt(1, 5), pt(-2, 0), pt(4, 3))).boundingBox();
  EXPECT_EQ(tri.min, pt(-2, 0));
  EXPECT_EQ(tri.max, pt(4, 5));

  // A polygon's box is the box of its bounding circle, not the tight box.
  Polygon sq(std::vector<P2>{pt(0, 0), pt(2, 0), pt(2, 2), pt(0, 2)});
  // The centroid is (1, 1) and the farthest vertex is 92682 raw away, so the box reaches from
  // -27146 raw to 158218 raw although the square spans only 0 to 2 units.
  Box poly = Shape(sq).boundingBox();
  EXPECT_EQ(raws(poly.min), RawPair(65536 - 92682, 65536 - 92682));
  EXPECT_EQ(raws(poly.max), RawPair(65536 + 92682, 65536 + 92682));
}

TEST(Shapes, Centroids) {
  EXPECT_EQ(Box(pt(0, 0), pt(3, 1)).centroid(), pt(1.5, 0.5));
  // The sorted corners are (0, -3) and (3, 0). Half the size of 3 rounds to 2 and is added to the
  // lower corner, giving 2 and -1.
  EXPECT_EQ(raws(Box(rawP(0, 0), rawP(3, -3)).centroid()), RawPair(2, -1));
  // The division by three rounds to nearest: truncating gives 0 and -0 here.
  struct TriCase { Triangle t; RawPair expect; } tris[] = {
      {Triangle(pt(1, 0), pt(2, 0), pt(4, 0)), {152917, 0}},
      {Triangle(rawP(2, 0), P2{}, P2{}), {1, 0}},
      {Triangle(rawP(-2, 5), P2{}, P2{}), {-1, 2}},
  };
  for (const auto& c : tris) EXPECT_EQ(raws(c.t.centroid()), c.expect);

  // Rings without area need their own answers, as there is nothing to divide by: the origin for no
  // points, the point itself for one, the midpoint for two.
  struct Case { std::vector<P2> ring; P2 expect; } cases[] = {
      {{}, P2{}},
      {{pt(3, 4)}, pt(3, 4)},
      {{pt(1, 1), pt(2, 4)}, pt(1.5, 2.5)},
      {{pt(5, 5), pt(1, 1), pt(3, 3)}, pt(5, 5)},  // collinear: the first point
      {{pt(0, 0), pt(4, 0), pt(4, 2), pt(0, 2)}, pt(2, 1)},
      {{pt(10, 10), pt(13, 10), pt(10, 13)}, pt(11, 11)},
      // The final division rounds to nearest; truncating is a raw step short.
      {{rawP(0, 0), rawP(65537, 0), rawP(0, 65536)}, rawP(21846, 21845)},
      {{rawP(0, 0), rawP(65536, 0), rawP(65536, 65536), rawP(1, 65536)}, rawP(32768, 32768)},
  };
  for (const auto& c : cases) EXPECT_EQ(Polygon(c.ring).centroid(), c.expect) << c.ring.size();

  // A hole pulls the centroid away from itself.
  Polygon holed(std::vector<P2>{pt(0, 0), pt(4, 0), pt(4, 4), pt(0, 4)},
                {{pt(0, 0), pt(0, 4), pt(2, 4), pt(2, 0)}});
  // The hole takes away the left half, leaving x from 2 to 4: (16 * 2 - 8 * 1) / 8 = 3.
  EXPECT_EQ(holed.centroid(), pt(3, 2));
  EXPECT_EQ(Shape(Circle(pt(2, 3), fixed(1))).centroid(), pt(2, 3));
}

TEST(Shapes, BoundingCircles) {
  Circle box = Shape(Box(pt(0, 0), pt(6, 8))).boundingCircle();
  EXPECT_EQ(box._c, pt(3, 4));
  EXPECT_EQ(box._r, fixed(5));
  Circle circle(pt(1, 1), fixed(2));
  EXPECT_EQ(Shape(circle).boundingCircle()._r, fixed(2));
  Circle tri = Shape(Triangle(pt(0, 0), pt(6, 0), pt(0, 6))).boundingCircle();
  EXPECT_EQ(tri._c, pt(2, 2));
  // The radius is the distance to the farthest corner: (6, 0) is about 4.47 from the centroid, (0,
  // 0) only 2.83.
  EXPECT_EQ(tri._r, distance(pt(2, 2), pt(6, 0)));
  Circle poly = Shape(Polygon(std::vector<P2>{pt(0, 0), pt(4, 0), pt(4, 2), pt(0, 2)})).boundingCircle();
  EXPECT_EQ(poly._c, pt(2, 1));
  EXPECT_EQ(poly._r, distance(pt(2, 1), pt(0, 0)));
  EXPECT_EQ(Polygon().boundingCircle()._r, fixed(0));
}

TEST(Shapes, Growth) {
  Triangle t(pt(0, 0), pt(3, 0), pt(0, 3));  // centroid (1, 1)
  Triangle g = t.grow(fixed(1));
  // Each vertex moves by the given amount along its direction from the centroid, so the corners
  // move by that distance rather than the edges.
  EXPECT_EQ(g._p0, pt(0, 0) + scale(normalize(pt(-1, -1)), fixed(1)));
  EXPECT_EQ(g._p1, pt(3, 0) + scale(normalize(pt(2, -1)), fixed(1)));

  Polygon holed(std::vector<P2>{pt(0, 0), pt(4, 0), pt(4, 4), pt(0, 4)}, {{pt(1, 1), pt(1, 2), pt(2, 2)}});
  // Growing a polygon drops its holes, yet they still count toward the centroid that sets the
  // directions.
  Polygon pg = holed.grow(fixed(-1));
  EXPECT_TRUE(pg.holes().empty());
  // Pulled toward the centroid, which the hole moves off the middle.
  P2 c0 = holed.centroid();
  EXPECT_NE(c0, pt(2, 2));
  EXPECT_EQ(pg.outer()[2], pt(4, 4) + scale(normalize(pt(4, 4) - c0), fixed(-1)));

  Shape c = Shape(Circle(pt(1, 1), fixed(0.5))).grow(fixed(-1));
  ASSERT_EQ(c.type.index(), 1u);
  // The radius is not held at zero: 0.5 - 1 gives -0.5.
  EXPECT_EQ(std::get<Circle>(c.type)._r, fixed(-0.5));
  EXPECT_EQ(Shape(t).grow(fixed(1)).type.index(), 2u);

  // Tiny figures whose vertices sit on the centroid do not divide by zero.
  Triangle tiny(rawP(0, 0), rawP(100, 0), rawP(0, 100));
  // The centroid is near (33, 33) raw, and 33 * 33 / 65536 rounds to zero, so the first corner has
  // no direction and stays put.
  Triangle tg = tiny.grow(raw(-66));
  EXPECT_EQ(tg._p0, tiny._p0);
  Polygon dot(std::vector<P2>{pt(1, 1), pt(1, 1), pt(1, 1)});
  EXPECT_EQ(dot.grow(fixed(1)).outer(), dot.outer());
}
