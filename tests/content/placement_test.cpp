/*
 * Checks how a Spec places things: where align() snaps a position, which headings orient() keeps,
 * how rotmov() turns and moves a shape, and how towerRail() builds and judges a rail between two
 * towers. The specs are bare records with just the roles a test needs, so no game is built. Rail
 * tests can pass towerRail() a search that returns a chosen path and records the rail it was
 * given, which separates the end points and the length check from the built-in search.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "content/content-test-util.h"
#include "content/spec.h"
#include "machines/rail.h"

namespace {

Spec squareType(double side) {
  Spec s;
  s.select = Shape(Box(P2(), fixed(side), fixed(0)));
  return s;
}
Spec beltType() {
  Spec s = squareType(1);
  s.belt.has = true;
  return s;
}
Spec carType() {
  Spec s;
  s.monorailCar.has = true;
  s.select = Shape(Box(P2(), fixed(2), fixed(5)));
  return s;
}

// Extents of a shape's outline points.
std::pair<fixed, fixed> extents(const Shape& shape) {
  fixed minX = X(shape.index(0, 12)), maxX = minX, minY = Y(shape.index(0, 12)), maxY = minY;
  for (int i = 1; i < shape.count(12); i++) {
    P2 p = shape.index(i, 12);
    minX = std::min(minX, X(p));
    maxX = std::max(maxX, X(p));
    minY = std::min(minY, Y(p));
    maxY = std::max(maxY, Y(p));
  }
  return {maxX - minX, maxY - minY};
}

// An odd width puts the centre in the middle of a cell and an even width on a cell border, so the
// outline covers whole cells. Width 5 takes 2.3 to 2.5 and -0.2 to -0.5; width 6 takes 2.5 to 3
// and -0.5 to -1, halves going away from zero.
TEST(SpecAlign, SnapsByWidth) {
  struct Case {
    double side, x, y, wantX, wantY;
  };
  const std::vector<Case> cases = {
      {5, 2.3, -0.2, 2.5, -0.5}, {6, 2.5, -0.5, 3, -1}, {6, 2.4, 0.6, 2, 1},
      {1, -0.2, 0.7, -0.5, 0.5}, {4, -1.5, 1.49, -2, 1},  {11, 0, 0, 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(raw(squareType(c.side).align(pt(c.x, c.y))), raw(pt(c.wantX, c.wantY)));
  }
}

TEST(SpecAlign, CarsAreNotSnapped) {
  P2 between = pt(1.23, -4.56);
  EXPECT_EQ(raw(carType().align(between)), raw(between));
}

// A full turn is added or subtracted once at the most, so 720 becomes 360 and -400 becomes -40. A
// caller has to stay within one turn of the normal range to get a normal angle back. Types without
// a turning role get 0 whatever heading is asked for.
TEST(SpecOrient, WrapsOnceAndOnlyForTurningTypes) {
  Spec belt = beltType();
  EXPECT_EQ(belt.orient(fixed(370)), fixed(10));
  EXPECT_EQ(belt.orient(fixed(-90)), fixed(270));
  EXPECT_EQ(belt.orient(fixed(720)), fixed(360));
  EXPECT_EQ(belt.orient(fixed(-400)), fixed(-40));
  EXPECT_EQ(belt.orient(fixed(359)), fixed(359));

  Spec washer = squareType(5);
  washer.crafter.has = true;
  EXPECT_EQ(washer.orient(fixed(90)), fixed(0));

  Spec terminator = squareType(1), deflector = squareType(1);
  terminator.modifier = {true, true, false, false, false, false};
  deflector.modifier = {true, false, true, false, false, false};
  EXPECT_EQ(terminator.orient(fixed(90)), fixed(0));
  EXPECT_EQ(deflector.orient(fixed(90)), fixed(90));
  // A modifier flag without the role turns nothing.
  Spec stray = squareType(1);
  stray.modifier.deflect = true;
  EXPECT_EQ(stray.orient(fixed(90)), fixed(0));
  // Nor does a splitter flag without the belt role.
  Spec notABelt = squareType(1);
  notABelt.belt.splitter = true;
  EXPECT_EQ(notABelt.orient(fixed(90)), fixed(0));
  EXPECT_EQ(carType().orient(fixed(90)), fixed(90));
}

TEST(SpecRotmov, SquareBoxIsOnlyMoved) {
  Spec belt = beltType();
  Shape at0 = belt.rotmov(belt.select, pt(3.2, 4.9), fixed(0));
  Shape at90 = belt.rotmov(belt.select, pt(3.2, 4.9), fixed(90));
  const Box& a = std::get<Box>(at0.type);
  const Box& b = std::get<Box>(at90.type);
  // Width 1 snaps (3.2, 4.9) to (3.5, 4.5), which gives the box from (3, 4) to (4, 5). The box at
  // 90 degrees must match it bit for bit, without rotation drift.
  EXPECT_EQ(raw(a.min), raw(pt(3, 4)));
  EXPECT_EQ(raw(a.max), raw(pt(4, 5)));
  EXPECT_EQ(raw(b.min), raw(a.min));
  EXPECT_EQ(raw(b.max), raw(a.max));
}

TEST(SpecRotmov, TurnedOblongBoxSwapsExtents) {
  Spec s = beltType();
  Shape oblong(Box(P2(), fixed(2), fixed(4)));
  // The belt role is what lets the shape turn. The size comes from the shape passed in, not from
  // `select`, and the position plays no part in the extents.
  Shape turned = s.rotmov(oblong, P2(), fixed(90));
  const Box* b = std::get_if<Box>(&turned.type);
  ASSERT_NE(b, nullptr);
  auto [w, h] = extents(turned);
  // radians(90) is 16 raw past a quarter turn, so the corners drift a little.
  EXPECT_NEAR(w.raw_value(), fixed(4).raw_value(), 100);
  EXPECT_NEAR(h.raw_value(), fixed(2).raw_value(), 100);
  // A type that never turns keeps the box as it is.
  Spec crafter = squareType(5);
  crafter.crafter.has = true;
  auto [cw, ch] = extents(crafter.rotmov(oblong, P2(), fixed(90)));
  EXPECT_EQ(cw, fixed(2));
  EXPECT_EQ(ch, fixed(4));
}

TEST(SpecRotmov, CarBecomesATurnedPolygon) {
  Spec car = carType();
  // The corner at (-1, -2.5) from the centre turns to (2.5, -1) and, moved by (10.25, 3), lands on
  // (12.75, 2), the first expected corner.
  Shape placed = car.rotmov(car.select, pt(10.25, 3), fixed(90));
  ASSERT_TRUE(std::holds_alternative<Polygon>(placed.type));
  ASSERT_EQ(placed.count(12), 4);
  auto [w, h] = extents(placed);
  EXPECT_NEAR(w.raw_value(), fixed(5).raw_value(), 100);
  EXPECT_NEAR(h.raw_value(), fixed(2).raw_value(), 100);
  // Each corner turned a quarter toward West about the car's centre, in the
  // box's corner order, at the unsnapped position.
  const P2 corners[] = {pt(12.75, 2), pt(12.75, 4), pt(7.75, 4), pt(7.75, 2)};
  for (int i = 0; i < 4; i++) {
    P2 p = placed.index(i, 12);
    EXPECT_NEAR(X(p).raw_value(), X(corners[i]).raw_value(), 100) << i;
    EXPECT_NEAR(Y(p).raw_value(), Y(corners[i]).raw_value(), 100) << i;
  }
}

TEST(SpecRotmov, CircleIsMovedToTheSnappedPosition) {
  Spec s;  // default one-cell circle
  // The circle's own centre (7, 7) is dropped: the result sits at the snapped position and keeps
  // the radius.
  Shape placed = s.rotmov(Shape(Circle(pt(7, 7), fixed(0.5))), pt(1.1, 1.1), fixed(45));
  const Circle& c = std::get<Circle>(placed.type);
  EXPECT_EQ(raw(c._c), raw(pt(1.5, 1.5)));
  EXPECT_EQ(c._r, fixed(0.5));
}

// --- rails ---------------------------------------------------------------------------------------

TEST(RailValid, NeighbouringPointsMustDiffer) {
  Rail r{pt(0, 0), pt(0, 2), pt(0, 8), pt(0, 10), {}, Rail::NoPath};
  EXPECT_TRUE(r.valid());
  Rail same = r;
  same.arrive = same.depart;
  EXPECT_FALSE(same.valid());
  same = r;
  // The sequence closes on itself, so target and origin count as neighbours too.
  same.target = same.origin;
  EXPECT_FALSE(same.valid());
  same = r;
  same.depart = same.origin;
  EXPECT_FALSE(same.valid());
  // Origin and arrive are not neighbours in the sequence.
  same = r;
  same.arrive = same.origin;
  EXPECT_TRUE(same.valid());
}

// Gives each test a tower type with range 30 and a search with a chosen answer. The lambda from
// answer() copies the points but writes `seen` through the fixture pointer, so it must not outlive
// the test. `seen` holds the rail as the search received it, before towerRail() judged the path.
class TowerRail : public ::testing::Test {
 protected:
  Spec tower;
  void SetUp() override {
    tower.monorailTower.has = true;
    tower.monorailTower.range = fixed(30);
  }
  // A search double that answers with a fixed point list and records what it saw.
  Spec::RailSearch answer(std::vector<P2> points) {
    return [this, points](const Rail& r) {
      seen = r;
      return Rail::Path{points, {pt(9, 9)}, {pt(8, 8)}};
    };
  }
  Rail seen;
};

TEST_F(TowerRail, FillsTheEndsFromTheHeadings) {
  Rail r = Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(0), Handle<Spec>(), pt(0, 20), fixed(0), answer({}));
  // Depart lies two units ahead of the first tower and arrive two units short of the second: with
  // both heading South that is (0, 2) and (0, 18). The expectation goes through the same rotate()
  // call so that raw values can match exactly.
  P2 h = rotate(South, radians(fixed(0)));
  EXPECT_EQ(raw(seen.origin), raw(pt(0, 0)));
  EXPECT_EQ(raw(seen.depart), raw(h + h));
  EXPECT_EQ(raw(seen.arrive), raw(pt(0, 20) - (h + h)));
  EXPECT_EQ(raw(seen.target), raw(pt(0, 20)));
  EXPECT_EQ(seen.state, Rail::NoPath);
  EXPECT_EQ(raw(r.depart), raw(seen.depart));
}

TEST_F(TowerRail, EachEndFollowsItsOwnTowersHeading) {
  // The first heads South, the second West: the rail arrives from the East.
  Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(0), Handle<Spec>(), pt(20, 0), fixed(90), answer({}));
  P2 h1 = rotate(South, radians(fixed(0))), h2 = rotate(South, radians(fixed(90)));
  EXPECT_EQ(raw(seen.depart), raw(h1 + h1));
  // The heading is subtracted at the far end: West is (-1, 0), so x is 20 - 2 * -1, about 22.
  EXPECT_EQ(raw(seen.arrive), raw(pt(20, 0) - (h2 + h2)));
  EXPECT_NEAR(X(seen.arrive).raw_value(), fixed(22).raw_value(), 100);
  EXPECT_NEAR(Y(seen.arrive).raw_value(), 0, 100);  // radians(90) is a little past a quarter
  EXPECT_NEAR(Y(seen.depart).raw_value(), fixed(2).raw_value(), 100);
}

TEST_F(TowerRail, NoPathKeepsStateThree) {
  Rail r = Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(0), Handle<Spec>(), pt(0, 20), fixed(0), answer({}));
  EXPECT_EQ(r.state, Rail::NoPath);
  EXPECT_TRUE(r.path.empty());
  // The type is not read without a path, so an empty one is harmless then.
  Rail none = Spec::towerRail(Handle<Spec>(), pt(0, 0), fixed(0), Handle<Spec>(), pt(0, 20), fixed(0), answer({}));
  EXPECT_EQ(none.state, Rail::NoPath);
}

TEST_F(TowerRail, LengthAgainstRange) {
  struct Case {
    long long endRaw;  // y of the last path point
    Rail::State want;
  };
  // origin (0,0) -> (0,10) -> end: the length is end's y.
  const std::vector<Case> cases = {
      {fixed(30).raw_value(), Rail::Valid},
      {fixed(30).raw_value() + 1, Rail::TooLong},
      {fixed(12).raw_value(), Rail::Valid},
  };
  // The range is inclusive: a length of exactly 30 is Valid, and one raw step more is TooLong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endRaw);
    P2 end(fixed(0), fixed::from_raw_value(c.endRaw));
    std::vector<P2> points = {pt(0, 0), pt(0, 10), end};
    Rail r = Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(0), Handle<Spec>(), end, fixed(0), answer(points));
    EXPECT_EQ(r.state, c.want);
    EXPECT_EQ(r.path.size(), 3u);
  }
}

TEST_F(TowerRail, InvalidRailMeasuresZero) {
  // Both towers at one point: target equals origin, so the length counts as 0.
  std::vector<P2> points = {pt(0, 0), pt(0, 100)};
  // The path is 100 long against a range of 30, so measuring it would give TooLong. The state
  // Valid therefore does not imply that valid() is true.
  Rail r = Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(0), Handle<Spec>(), pt(0, 0), fixed(180), answer(points));
  EXPECT_FALSE(r.valid());
  EXPECT_EQ(r.state, Rail::Valid);
}

TEST_F(TowerRail, EmptyTypeWithAPathThrows) {
  std::vector<P2> points = {pt(0, 0), pt(0, 5)};
  // Once there is a path, its length has to be compared with the type's range, so an empty handle
  // throws here.
  EXPECT_THROW(Spec::towerRail(Handle<Spec>(), pt(0, 0), fixed(0), Handle<Spec>(), pt(0, 5), fixed(0), answer(points)),
               std::runtime_error);
}

TEST_F(TowerRail, BuiltInSearchLaysTheRail) {
  // No search is passed, so the built-in one runs. Heading 270 points East, which puts the points
  // at x = 0, 2, 18 and 20: a length of 20, within the range of 30.
  Rail r = Spec::towerRail(Handle<Spec>(tower), pt(0, 0), fixed(270), Handle<Spec>(), pt(20, 0), fixed(270));
  EXPECT_EQ(r.state, Rail::Valid);
  EXPECT_EQ(r.path, (std::vector<P2>{r.origin, r.depart, r.arrive, r.target}));
}

}  // namespace
