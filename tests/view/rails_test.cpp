// Rails at each level of detail, their end triangles, car bodies and cargo,
// and the routes of a hovered car or tower, also when a link went away
// since the route was found.

#include <gtest/gtest.h>

#include <cmath>

#include "content/item.h"
#include "geometry/geometry-test-util.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "view/rails.h"
#include "view/visible.h"
#include "world-view-fixture.h"

namespace {

Rail straightRail() {
  Rail r;
  r.origin = pt(0, 0);
  r.depart = pt(1, 0);
  r.arrive = pt(9, 0);
  r.target = pt(10, 0);
  r.path = {pt(1, 0), pt(5, 0), pt(9, 0)};
  r.state = Rail::Valid;
  return r;
}

using RailsTest = WorldViewTest;

TEST_F(RailsTest, CloseInRailsAreBandsWithEndTrianglesAndFarOutPlainLines) {
  Rail r = straightRail();
  // Two steps of 8-point bands, two triangles.
  zoom(50);
  EXPECT_EQ(added([&] { drawRailShadow(r); }), 16);
  EXPECT_EQ(added([&] { drawRail(r); }), 22);
  zoom(399.99f);
  EXPECT_EQ(added([&] { drawRail(r); }), 22);
  // At 400 exactly: two lines of 4 vertices, no shadow, no triangles.
  zoom(400);
  EXPECT_EQ(added([&] { drawRailShadow(r); }), 0);
  EXPECT_EQ(added([&] { drawRail(r); }), 8);
  EXPECT_EQ(added([&] { drawRailPath(r); }), 8);
}

TEST_F(RailsTest, ARailWithoutATrackStillShowsItsEndTrianglesCloseIn) {
  Rail r = straightRail();
  r.path = {pt(1, 0)};
  EXPECT_EQ(added([&] { drawRail(r); }), 6);
}

TEST_F(RailsTest, EndTrianglesPointAlongTheWayTravelled) {
  Rail r = straightRail();
  RailHeadings h = railHeadings(r);
  // Turning South by the heading gives East, the way out and the way in.
  for (fixed turn : {h.depart, h.arrive}) {
    P2 tip = rotate(South, turn);
    EXPECT_NEAR(double(tip.x), 1, 0.001);
    EXPECT_NEAR(double(tip.y), 0, 0.001);
  }
}

TEST_F(RailsTest, AnInvalidRailsTrianglesPointSouth) {
  Rail r = straightRail();
  r.depart = r.origin;  // two equal neighbours make it invalid
  ASSERT_FALSE(r.valid());
  RailHeadings h = railHeadings(r);
  EXPECT_EQ(h.depart, fixed(0));
  EXPECT_EQ(h.arrive, fixed(0));

  // The first corner of the departure triangle is its tip, straight below.
  int before = vertices();
  drawRail(r);
  ImVec2 tip = vertex(before + 16);
  ImVec2 expect = project(r.depart + pt(0, 0.2) + P2(fixed(0), fixed::from_raw_value(-2621)));
  EXPECT_NEAR(tip.x, expect.x, 0.01);
  EXPECT_NEAR(tip.y, expect.y, 0.01);
}

// The band's rounded ends are half hexagons, so its points reach sin 60
// of the half-width beyond the axis's ends.
TEST_F(RailsTest, CarBodiesAreTheCarsLengthAndTwoWideBelowOneWideAbove) {
  const Spec& car = g->getSpec("monorail_car");
  double length = double(car.monorailCar.length);
  auto extent = [](std::span<const P2> points) {
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const P2& p : points) {
      x0 = std::min(x0, double(p.x)), x1 = std::max(x1, double(p.x));
      y0 = std::min(y0, double(p.y)), y1 = std::max(y1, double(p.y));
    }
    return std::array<double, 2>{x1 - x0, y1 - y0};
  };
  auto lower = extent(monorailCapsule1(car));
  EXPECT_NEAR(lower[0], 2, 0.01);
  double tip = std::sqrt(3.0) / 2;
  EXPECT_NEAR(lower[1], length - 2 + 2 * tip, 0.01);
  auto upper = extent(monorailCapsule2(car));
  EXPECT_NEAR(upper[0], 1, 0.01);
  EXPECT_NEAR(upper[1], length - 2.2 + tip, 0.01);
}

struct RouteTest : WorldViewTest {
  MonorailTower a, b;
  MonorailCar car;

  void SetUp() override {
    WorldViewTest::SetUp();
    a = place("monorail_tower", 0, 0, 270).monorailTower();
    b = place("monorail_tower", 20, 0, 270).monorailTower();
    ASSERT_TRUE(a.link(b));
    car = place("monorail_car", 0, 0, 270).monorailCar();
    car.record->controller = idOf(a);
    car.record->deliver = idOf(b);
    b.record->shipments.insert(idOf(car));
  }
  int routeVertices(Entity hovered) {
    return added([&] { renderEntitiesCars(*s, hovered); });
  }
};

TEST_F(RouteTest, HoveringACarShowsItsRouteOnlyWhenItIsBoundElsewhere) {
  EXPECT_GT(routeVertices(car), 0);
  car.record->deliver = idOf(a);
  EXPECT_EQ(routeVertices(car), 0) << "bound for its own tower";
  car.record->deliver = 0;
  EXPECT_EQ(routeVertices(car), 0) << "bound nowhere";
  EXPECT_EQ(routeVertices(Entity()), 0) << "nothing hovered";
}

TEST_F(RouteTest, HoveringATowerShowsTheRoutesOfTheCarsItSentButNotOfThoseItHolds) {
  EXPECT_GT(routeVertices(b), 0);
  car.record->controller = idOf(b);
  EXPECT_EQ(routeVertices(b), 0);
}

TEST_F(RouteTest, ARailUnlinkedSinceTheRouteWasFoundIsSkippedAndNotMadeAgain) {
  ASSERT_GT(routeVertices(car), 0);  // the route is found and kept
  ASSERT_TRUE(a.unlink(b));
  EXPECT_NO_THROW(EXPECT_EQ(routeVertices(car), 0));
  EXPECT_EQ(a.record->rails.find(idOf(b)), nullptr);
  EXPECT_TRUE(a.record->rails.empty());
}

TEST_F(RouteTest, CarsShowTheirCargoOnlyWhenTheyCarrySome) {
  visibleMonorailCars.push_back(car);
  // Shadow, chamfered lower body and outline, upper shadow, body and outline.
  int bare = routeVertices(Entity());
  EXPECT_GT(bare, 0);
  car.record->stack = {g->findItem("ice"), 0};
  EXPECT_EQ(routeVertices(Entity()), bare) << "a count of 0";
  car.record->stack = {g->findItem("ice"), 3};
  EXPECT_GT(routeVertices(Entity()), bare);
  clearVisibleLists();
}

}  // namespace
