/*
 * Checks, down to the raw fixed-point step, how the moving parts of building sprites travel and
 * what outlines they have. A mutator takes a point and a progress from 0 to 1 and returns the
 * moved point. The first tests feed mutators chosen points, the next look at the corners the shape
 * makers return, and the last ones at how an Animation stores shape and mutator together as a
 * component. Comparisons are exact unless the two sides round along different paths, so reordering
 * the arithmetic can be enough to fail one.
 */
#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "content/animation.h"
#include "content/content-test-util.h"

namespace {

fixed t(double v) { return fixed(v); }

TEST(Motion, MovesAreStillAtZero) {
  P2 p = pt(1.25, -0.75);
  // The first two and the last are wrapped in Mutator because a braced list in a range-for must
  // have a single element type.
  for (const Mutator& m : {Mutator(Animation::still), Mutator(swing), spread(normalize(North + East)), Mutator(sweep)})
    EXPECT_EQ(raw(m(p, fixed(0))), raw(p));
  // A turn by zero still goes through rotate, whose cos(0) is one raw step short of 1.
  EXPECT_EQ(raw(turn60(p, fixed(0))), raw(rotate(p, fixed(0))));
  EXPECT_EQ(raw(turn90(p, fixed(0))), raw(rotate(p, fixed(0))));
}

TEST(Motion, SwingSamples) {
  struct Case {
    double progress;
    long long x;
  };
  // At t = 1 the angle is a little over two pi, so the bar stands just east of the centre.
  for (Case c : {Case{1, 109}, Case{0.25, 111409}, Case{0.75, -111409}}) {
    SCOPED_TRACE(c.progress);
    // The extra parentheses keep the comma in Raw{c.x, 0} from splitting the macro's arguments.
    // The zero pins the motion to the x axis.
    EXPECT_EQ(raw(swing(P2(), t(c.progress))), (Raw{c.x, 0}));
  }
}

TEST(Motion, SpreadMovesTwoUnitsOut) {
  P2 u = normalize(East + South);
  Mutator m = spread(u);
  // The disassembler's squares start 1 from the centre and end 3 from it.
  EXPECT_EQ(raw(m(u, fixed(1))), raw(u + scale(u, fixed(2))));
  EXPECT_NEAR(distance(P2(), m(u, fixed(1))).raw_value(), fixed(3).raw_value(), 3);
  // From the centre, half of the two-unit path is 2 * 0.5 = 1, which is u itself.
  EXPECT_EQ(raw(m(P2(), t(0.5))), raw(u));
}

TEST(Motion, SweepRunsTheClassifierBarAcross) {
  P2 start = scale(North, t(2.3));
  EXPECT_EQ(raw(sweep(start, fixed(1))), raw(scale(South, t(2.3))));
  // The whole path is 2.3 + 2.3 = 4.6 south, so half of it from the centre gives 2.3.
  EXPECT_EQ(raw(sweep(P2(), t(0.5))), raw(scale(South, t(2.3))));
}

TEST(Motion, TurnsMatchTheirSymmetry) {
  // A sixth of a turn maps a hexagon corner onto (nearly) the next corner.
  Circle c(P2(), fixed(2));
  P2 turned = turn60(c.index(0, 6), fixed(1));
  EXPECT_NEAR(X(turned).raw_value(), X(c.index(1, 6)).raw_value(), 8);
  EXPECT_NEAR(Y(turned).raw_value(), Y(c.index(1, 6)).raw_value(), 8);
  EXPECT_EQ(raw(turn90(South, fixed(1))), raw(rotate(South, fixed::from_raw_value(102960))));
  // Half of a sixth is 30 degrees, a third of the quarter turn above: 34320 * 3 = 102960.
  EXPECT_EQ(raw(turn60(South, t(0.5))), raw(rotate(South, fixed::from_raw_value(34320))));
}

TEST(ShapeMakers, BoxAndBeltBase) {
  Box b = box(t(0.5));
  // The argument is the full side, so 0.5 gives corners 0.25 from the centre.
  EXPECT_EQ(raw(b.min), raw(pt(-0.25, -0.25)));
  EXPECT_EQ(raw(b.max), raw(pt(0.25, 0.25)));
  Shape base(beltBase());
  ASSERT_EQ(base.count(12), 8);
  EXPECT_EQ(raw(base.index(0, 12)), raw(pt(-0.5, -0.4)));
  EXPECT_EQ(raw(base.index(7, 12)), raw(pt(-0.5, 0.4)));
}

TEST(ShapeMakers, ChevronPointsSouthLifted) {
  fixed s = t(0.5);
  Triangle c = chevron(s);
  // With s = 0.5 the lift is 0.5 * 0.2 = 0.1 north, which puts the south tip near y = 0.4.
  P2 lift = scale(North, s * t(0.2));
  EXPECT_EQ(raw(c.index(0, 12)), raw(scale(rotate(South, radians(fixed(0))), s) + lift));
  EXPECT_EQ(raw(c.index(2, 12)), raw(scale(rotate(South, radians(fixed(240))), s) + lift));
  // chevronRT at angle 0 is the same triangle moved.
  Shape moved = chevronRT(s, fixed(0), pt(1, 2));
  ASSERT_TRUE(std::holds_alternative<Polygon>(moved.type));
  EXPECT_EQ(raw(moved.index(1, 12)), raw(c.index(1, 12) + pt(1, 2)));
}

TEST(ShapeMakers, BoxRTAndHex) {
  Shape bar = boxRT(t(0.05), t(0.25), fixed(0), pt(0, -0.2));
  ASSERT_EQ(bar.count(12), 4);
  // Half of each side, then the offset: y is -0.125 - 0.2 = -0.325.
  EXPECT_EQ(raw(bar.index(0, 12)), raw(pt(-0.025, -0.125) + pt(0, -0.2)));
  Shape h = hex(fixed(2));
  ASSERT_EQ(h.count(12), 6);
  EXPECT_EQ(raw(h.index(0, 12)), raw(Circle(P2(), fixed(2)).index(0, 6)));
  // A hexagon corner points south.
  EXPECT_EQ(X(h.index(0, 12)), fixed(0));
  EXPECT_GT(Y(h.index(0, 12)), fixed(1));
}

TEST(Animation, DefaultComponentAndAdd) {
  Animation::Component c;
  EXPECT_EQ(c.layer, 0u);
  EXPECT_EQ(c.lod, 0u);
  EXPECT_EQ(c.color, SpriteColor::Edge);
  EXPECT_EQ(raw(c.mutate(pt(1, 2), fixed(1))), raw(pt(1, 2)));
  Animation a;
  a.add(RenderLayer(3), LOD(1), SpriteColor::Mechanism2, Shape(box(fixed(1))), sweep);
  ASSERT_EQ(a.components.size(), 1u);
  EXPECT_EQ(a.components[0].layer, 3u);
  EXPECT_EQ(raw(a.components[0].mutate(P2(), fixed(1))), raw(scale(South, t(4.6))));
}

TEST(Animation, WasherBarAndWifiShadows) {
  Animation washer = animationOf("washer");
  ASSERT_EQ(washer.components.size(), 2u);
  EXPECT_EQ(washer.components[0].layer, 2u);
  EXPECT_EQ(washer.components[0].lod, 0u);
  EXPECT_EQ(washer.components[1].layer, 3u);
  EXPECT_EQ(washer.components[1].lod, 1u);
  // The same 111409 that swing gives at a quarter of its cycle.
  EXPECT_EQ(raw(washer.components[1].mutate(P2(), t(0.25))), (Raw{111409, 0}));
  Animation wifi = animationOf("wifi_tower");
  ASSERT_EQ(wifi.components.size(), 12u);
  for (size_t i = 0; i < 12; i++) {
    EXPECT_EQ(wifi.components[i].layer, i < 6 ? 2u : 3u);
    EXPECT_EQ(wifi.components[i].lod, 1u);
  }
  // A building without moving parts and an unknown name both give an empty animation, not an
  // error.
  EXPECT_TRUE(animationOf("hub").components.empty());
  EXPECT_TRUE(animationOf("nothing").components.empty());
}

}  // namespace
