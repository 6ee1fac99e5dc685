// The visible lists: both gathering regimes and where they differ, the
// facade lists, belt segments, towers, cars, beams leaving the moon, the
// beam core's one draw per frame, lod and the clearing.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "geometry/geometry-test-util.h"
#include "view/visible.h"
#include "world/surface.h"

namespace {

// Places buildings on a moon of radius 500, gathers what a view of 20 by 20 around the origin
// shows and compares the global visible lists. The zoom chooses the regime: below 400 the indexes
// are queried by shape, from 400 on everything is scanned by position, so many tests gather once
// on each side. Each gather() starts from empty lists. Since these are global and refer to the
// game's entities, the destructor empties them before the game is destroyed.
struct VisibleTest : ::testing::Test {
  Game& g = newGame();
  Surface& surface = g.surface;
  Box view{pt(-10, -10), pt(10, 10)};

  VisibleTest() { g.moon = Circle(P2(), fixed(500)); }
  ~VisibleTest() override {
    clearVisibleLists();
    game.reset();
  }

  Entity place(const std::string& spec, P2 pos) { return place(g.getSpec(spec), pos); }
  Entity place(Spec& spec, P2 pos) {
    Entity e = surface.create(spec);
    e.move(pos, fixed(0));
    return e;
  }
  void gather(float zoom) {
    clearVisibleLists();
    g.zoom = zoom;
    gatherVisible(surface, view);
  }
  template <typename List>
  static std::vector<Id> ids(const List& list) {
    std::vector<Id> out;
    // Ids come out in list order, so comparisons with this result check the order as well as the
    // contents.
    for (const Entity& e : list) out.push_back(e.hentity->id);
    return out;
  }
};

TEST_F(VisibleTest, ZoomFourHundredScansAndJustBelowQueries) {
  // The scan regime lists every beam piece, the query regime only those in view.
  surface.indexes.beamInstances.push_back({Beam::Red, Line(pt(100, 100), pt(110, 100))});
  gather(400.0f);
  EXPECT_EQ(visibleBeams.size(), 1u);
  // The beam lies near (100, 100), far outside the view, so the query regime does not find it.
  gather(399.99f);
  EXPECT_EQ(visibleBeams.size(), 0u);
}

TEST_F(VisibleTest, LevelsOfDetailFollowTheTwoThresholds) {
  struct Case {
    float zoom;
    bool near, medium;
  };
  // Both limits are exclusive: at exactly 100 the near level is off, and at exactly 400 the medium
  // one is too. The last level holds at every zoom tried.
  for (Case c : {Case{20, true, true}, Case{99.99f, true, true}, Case{100, false, true}, Case{399.99f, false, true},
                 Case{400, false, false}, Case{5000, false, false}}) {
    g.zoom = c.zoom;
    EXPECT_EQ(lod(LOD(0)), c.near) << c.zoom;
    EXPECT_EQ(lod(LOD(1)), c.medium) << c.zoom;
    EXPECT_TRUE(lod(LOD(2))) << c.zoom;
  }
  EXPECT_THROW(lod(LOD(3)), std::runtime_error);
}

TEST_F(VisibleTest, TheQueryRegimeTestsShapesAndTheScanRegimeOnlyPositions) {
  Id poking = place("warehouse", pt(11.5, 0.5)).hentity->id;  // 3 wide: reaches into the view
  Id near = place("wifi_tower", pt(21, 0)).hentity->id;  // outside the view, inside it grown by 12
  Id far = place("wifi_tower", pt(23, 5)).hentity->id;   // beyond 12
  gather(50);
  EXPECT_EQ(ids(visibleEntities), std::vector<Id>{poking});
  // The view's edge at 10 grown by 12 reaches 22. The warehouse at 11.5 and the tower at 21 are
  // inside, the tower at 23 is not.
  gather(500);
  EXPECT_EQ(ids(visibleEntities), (std::vector<Id>{poking, near}));
  EXPECT_EQ(ids(visibleWifiTowers), std::vector<Id>{near});
  (void)far;
}

TEST_F(VisibleTest, EachRoleFillsItsFacadeListAndBeltsAndCarsAreNoStructures) {
  // A made-up spec with two roles, to show that one building enters the list of each role but is
  // listed only once as a structure.
  Spec& both = g.specs["test-crafting-store"];
  both.name = "test-crafting-store";
  both.select = Shape(Box(pt(-1, -1), pt(1, 1)));
  both.crafter.has = true;
  both.warehouse.has = true;
  Id store = place(both, pt(0, 0)).hentity->id;
  Id belt = place("belt", pt(3.5, 0.5)).hentity->id;
  Id panel = place("control_panel", pt(-3.5, 0.5)).hentity->id;
  Id car = place("monorail_car", pt(0, 5)).hentity->id;
  // Both regimes must fill the role lists alike here, since everything placed lies well inside the
  // view.
  for (float zoom : {50.0f, 500.0f}) {
    SCOPED_TRACE(zoom);
    gather(zoom);
    EXPECT_EQ(ids(visibleCrafters), std::vector<Id>{store});
    EXPECT_EQ(ids(visibleWarehouses), std::vector<Id>{store});
    EXPECT_EQ(ids(visibleBelts), std::vector<Id>{belt});
    EXPECT_EQ(ids(visibleControlPanels), std::vector<Id>{panel});
    EXPECT_EQ(ids(visibleStructures), (std::vector<Id>{store, panel}));
    EXPECT_EQ(ids(visibleMonorailCars), std::vector<Id>{car});
    EXPECT_TRUE(visibleCrafters[0].record);
    EXPECT_TRUE(visibleBelts[0].record);
  }
}

TEST_F(VisibleTest, RemovingCarsAreListedCloseInButNotFarOut) {
  Entity car = place("monorail_car", pt(0, 5));
  // The car is on its way out but still found by the query regime, while the scan regime leaves it
  // out.
  car.remove();
  gather(50);
  EXPECT_EQ(visibleMonorailCars.size(), 1u);
  gather(500);
  EXPECT_EQ(visibleMonorailCars.size(), 0u);
}

TEST_F(VisibleTest, EachSegmentIsListedOnceAndBeltsWithoutOneAddNothing) {
  Entity a = place("belt", pt(0.5, 0.5));
  Entity b = place("belt", pt(1.5, 0.5));
  place("belt", pt(2.5, 0.5));
  // The segment is made by hand and shared by the first two belts, so it is reached twice but may
  // be listed only once. The third belt has none.
  BeltSegment& s = surface.indexes.beltSegments.emplace_at(surface.indexes.beltSegments.next());
  s.box = Box(pt(0, 0), pt(2, 1));
  a.belt().record->segment = Handle<BeltSegment>(&s);
  b.belt().record->segment = Handle<BeltSegment>(&s);
  gather(50);
  ASSERT_EQ(visibleBeltSegments.size(), 1u);
  EXPECT_EQ(visibleBeltSegments.front(), Handle<BeltSegment>(&s));
  gather(500);
  EXPECT_EQ(visibleBeltSegments.size(), 1u);
}

TEST_F(VisibleTest, TowersAreGatheredWithinFiftyCloseInAndThirtyOneFarOut) {
  Id within = place("monorail_tower", pt(30.5, 0.5)).hentity->id;
  Id beyond = place("monorail_tower", pt(50.5, 0.5)).hentity->id;
  // Measured from the view's edge at 10, the towers are 20.5 and 40.5 away: both are within 50,
  // only the first is within 31.
  gather(50);
  EXPECT_EQ(ids(visibleMonorailTowers), (std::vector<Id>{within, beyond}));
  gather(500);
  EXPECT_EQ(ids(visibleMonorailTowers), std::vector<Id>{within});
  EXPECT_TRUE(visibleMonorailTowers[0].record);
}

TEST_F(VisibleTest, BeamsLeavingTheMoonRunOnFourRadiiAndOthersStay) {
  auto& beams = surface.indexes.beamInstances;
  beams.push_back({Beam::Red, Line(pt(0, 0), pt(5, 0))});        // ends on the moon
  beams.push_back({Beam::Green, Line(pt(0, 0), pt(0, -500))});   // ends on its edge
  beams.push_back({Beam::Blue, Line(pt(3, 0), pt(600, 0))});     // ends beyond it
  gather(50);
  ASSERT_EQ(visibleBeams.size(), 3u);
  EXPECT_EQ(visibleBeams[0].line.seg.second, pt(5, 0));
  // An end exactly on the rim already counts as leaving. The beam keeps its start and direction
  // and gets a length of four radii, 4 * 500 = 2000.
  EXPECT_EQ(visibleBeams[1].line.seg.second, pt(0, -2000));
  EXPECT_EQ(visibleBeams[2].line.seg.first, pt(3, 0));
  // The length counts from the beam's own start, not from the moon's centre: 3 + 2000.
  EXPECT_EQ(visibleBeams[2].line.seg.second, pt(2003, 0));
  EXPECT_EQ(beams[2].line.seg.second, pt(600, 0));  // the index is untouched
}

TEST_F(VisibleTest, TheBeamCoreDrawsOnceFromTheSurfaceGeneratorEveryFrame) {
  for (float zoom : {50.0f, 500.0f}) {
    // A copy of the generator foretells the draw without advancing the surface's own.
    prng expect = surface.rng;
    fixed core = fixed(0.02) + choose(expect) * fixed(0.01);
    gather(zoom);
    EXPECT_EQ(beamCore, core);
    EXPECT_GE(beamCore, fixed(0.02));
    EXPECT_LT(beamCore, fixed(0.03));
    // Equal next values show that the gather took exactly one number from the generator.
    EXPECT_EQ(surface.rng(), expect());
  }
}

TEST_F(VisibleTest, ClearingKeepsCapacityAndShrinkingReleasesIt) {
  place("warehouse", pt(0, 0));
  gather(50);
  ASSERT_EQ(visibleEntities.size(), 1u);
  clearVisibleLists();
  EXPECT_TRUE(visibleEntities.empty());
  EXPECT_TRUE(visibleStructures.empty());
  EXPECT_TRUE(visibleWarehouses.empty());
  // Clearing drops the entries but keeps the memory for the next gather.
  EXPECT_GE(visibleEntities.capacity(), 1u);
  // Called on empty lists, so the capacity can drop to 0.
  shrinkVisibleLists();
  EXPECT_EQ(visibleEntities.capacity(), 0u);
  EXPECT_EQ(visibleWarehouses.capacity(), 0u);
}

}  // namespace
