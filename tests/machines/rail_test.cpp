#include <gtest/gtest.h>

#include <vector>

#include "content/spec.h"
#include "machines/rail.h"
#include "world/surface-fixture.h"

namespace {

struct Ends {
  double x0, y0, dir0, x1, y1, dir1;
};

struct RailTest : SurfaceTest {
  Spec big;  // a monorail tower of the usual 4 x 4

  RailTest() {
    big.name = "big tower";
    big.select = box(-2, -2, 2, 2);
    big.monorailTower.has = true;
    big.monorailTower.range = fixed(1000);
  }

  Rail build(const Ends& e) {
    Handle<Spec> s(&big);
    return Spec::towerRail(s, pt(e.x0, e.y0), fixed(e.dir0), s, pt(e.x1, e.y1), fixed(e.dir1));
  }

  // A rail laid by hand along the points, usable.
  static Rail laid(std::vector<P2> points) {
    Rail r;
    r.origin = points.front();
    r.depart = points[1];
    r.arrive = points[points.size() - 2];
    r.target = points.back();
    r.path = std::move(points);
    r.state = Rail::Valid;
    return r;
  }
};

// Headings: 0 South, 90 West, 180 North, 270 East.
TEST_F(RailTest, InLineTowersGetAStraightRail) {
  Rail r = build({0, 0, 270, 20, 0, 270});
  EXPECT_EQ(r.state, Rail::Valid);
  EXPECT_EQ(r.path, (std::vector<P2>{r.origin, r.depart, r.arrive, r.target}));
  Rail::Path p = r.findPath();
  EXPECT_TRUE(p.pointsD.empty());
  EXPECT_TRUE(p.pointsA.empty());
}

TEST_F(RailTest, NoWayWithoutABend) {
  for (Ends e : {Ends{0, 0, 270, -20, 0, 270},  // the second tower behind the first
                 Ends{0, 0, 0, 0, -20, 180},    // facing away from each other
                 Ends{0, 0, 0, 6, 10, 270}}) {  // a bend too tight to make
    Rail r = build(e);
    EXPECT_EQ(r.state, Rail::NoPath) << e.x1 << "," << e.y1;
    EXPECT_TRUE(r.path.empty());
  }
}

TEST_F(RailTest, DepartOnArriveIsInvalid) {
  Rail r = laid({pt(0, 0), pt(0, 2), pt(0, 2), pt(0, 4)});
  EXPECT_FALSE(r.valid());
  EXPECT_TRUE(r.findPath().points.empty());
  EXPECT_FALSE(r.wouldBeObstructed(box(-100, -100, 100, 100)));
}

TEST_F(RailTest, CurveSideFollowsTheReach) {
  // Leaving South to arrive heading East: five cells across is room to bend
  // toward the arrival; four is not, so the curve goes the other way. The
  // reach is counted in a byte, so it wraps far beyond any tower's range.
  P2 origin = pt(0, 0), depart = pt(0, 2);
  struct Case {
    int cells;
    bool east;
  };
  for (Case c : {Case{5, true}, Case{4, false}, Case{261, true}, Case{260, false}}) {
    P2 arrive = pt(0.5 + c.cells, 10.5);
    Circle circle = Rail::offsetCircle(origin, depart, arrive, arrive + pt(2, 0));
    EXPECT_EQ(circle._c, depart + (c.east ? pt(5, 0) : pt(-5, 0))) << c.cells;
    EXPECT_EQ(circle._r, fixed(5));
  }
  // In line with nowhere to turn: the centre stays on depart.
  EXPECT_EQ(Rail::offsetCircle(origin, depart, pt(0, 8), pt(0, 10))._c, depart);
}

TEST_F(RailTest, CurvedRailsRunFromTowerToTowerWithoutSharpTurns) {
  for (Ends e : {Ends{0, 0, 0, 7, 10, 270}, Ends{0, 0, 0, 10, 20, 0}, Ends{0, 0, 0, 20, -10, 180},
                 Ends{0, 0, 270, 0, 20, 90}, Ends{0.5, 0.5, 0, 60.5, 80.5, 90}}) {
    Rail r = build(e);
    ASSERT_EQ(r.state, Rail::Valid) << e.x1 << "," << e.y1;
    ASSERT_GT(r.path.size(), 4u);
    EXPECT_EQ(r.path[0], r.origin);
    EXPECT_EQ(r.path[1], r.depart);
    EXPECT_EQ(r.path[r.path.size() - 2], r.arrive);
    EXPECT_EQ(r.path.back(), r.target);
    for (std::size_t i = 2; i < r.path.size(); ++i) {
      P2 a = normalize(r.path[i - 1] - r.path[i - 2]), b = normalize(r.path[i] - r.path[i - 1]);
      EXPECT_GT(a.x * b.x + a.y * b.y, fixed(0.75)) << e.x1 << "," << e.y1 << " at " << i;
    }
  }
}

// Even-sized towers stand on cell corners.
TEST_F(RailTest, OnlyATowerAcrossTheMiddleObstructs) {
  Rail r = build({0, 0, 270, 30, 0, 270});
  place(1, big, r.origin);
  place(2, big, r.target);
  EXPECT_FALSE(r.obstructed(surface));  // the end towers never count
  place(3, belt, pt(15.5, 0.5));
  EXPECT_FALSE(r.obstructed(surface));
  place(4, big, pt(15, 0));
  EXPECT_TRUE(r.obstructed(surface));
  // Not for rails that are not in use.
  r.state = Rail::TooLong;
  EXPECT_FALSE(r.obstructed(surface));
}

TEST_F(RailTest, ATowerEdgeOnTheTrackDoesNotObstruct) {
  Rail r = build({0, 0, 270, 30, 0, 270});
  place(4, big, pt(15, 2));
  EXPECT_FALSE(r.obstructed(surface));
}

TEST_F(RailTest, ObstructionSkipsTheEndSegments) {
  // Towers on the first and last segments, not on the middle one.
  Rail r = laid({pt(0, 0), pt(10, 0), pt(20, 0), pt(30, 0)});
  place(1, big, pt(5, 0));
  place(2, big, pt(25, 0));
  EXPECT_FALSE(r.obstructed(surface));
  EXPECT_FALSE(r.wouldBeObstructed(box(3, -1, 8, 2)));
  EXPECT_TRUE(r.wouldBeObstructed(box(13, -1, 18, 2)));
  // Three points have no middle segment.
  EXPECT_FALSE(laid({pt(0, 0), pt(15, 0), pt(30, 0)}).wouldBeObstructed(box(-100, -100, 100, 100)));
}

TEST_F(RailTest, AnEndTowerOnASegmentDoesNotHideAnotherTower) {
  // The middle segment leaves through the first tower's wall and then
  // crosses another tower.
  Rail r = laid({pt(0, 0), pt(0, 1), pt(10, 1), pt(10, 0)});
  Entity end = place(1, big, r.origin);
  place(3, big, pt(5, 2));
  ASSERT_TRUE(bounceShape(Line(r.depart, r.arrive), end.shape().grow(fixed(-0.1))));
  EXPECT_TRUE(r.obstructed(surface));
}

TEST_F(RailTest, WouldBeObstructedByAPlannedShape) {
  Rail r = build({0, 0, 270, 30, 0, 270});
  EXPECT_TRUE(r.wouldBeObstructed(box(14, -1, 17, 2)));
  EXPECT_TRUE(r.wouldBeObstructed(Shape(Circle(pt(15, 1), fixed(1.5)))));
  // Touching within 0.1 is clear.
  EXPECT_FALSE(r.wouldBeObstructed(box(14, -0.05, 17, 3)));
  r.state = Rail::NoPath;
  EXPECT_FALSE(r.wouldBeObstructed(box(14, -1, 17, 2)));
}

}  // namespace
