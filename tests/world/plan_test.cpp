/*
 * Lays out, checks and places building plans on a small surface and compares the results with
 * positions worked out by hand. A plan holds members with offsets, turns, links and settings:
 * layout turns these into world places, fits judges them against the ground and what stands there,
 * and place builds them or reuses matching buildings. The tests that expect a plan to fit on real
 * ground first make the chunks beneath it, since ground that was not generated is refused. Later
 * tests cover links between panels and towers, and settings that are refused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "machines/emitter.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/building-fixture.h"
#include "world/plan.h"

using json = nlohmann::json;
using PlanTest = BuildingTest;

namespace {

// Allows a difference of 0.01, for link points whose coordinates may pick up rounding when turned.
bool near(P2 a, P2 b) { return distance(a, b) < fixed(0.01); }

} // namespace

TEST_F(PlanTest, EmptyPlanFitsEverywhereAndPlacesNothing) {
  Plan plan;
  EXPECT_TRUE(plan.fits(&surface, pt(5000, 5000)));
  plan.place(&surface, pt(10.5, 10.5));
  EXPECT_EQ(live(), 0u);
}

TEST_F(PlanTest, LayoutTurnsOffsetsAndTurningMembers) {
  Plan plan;
  // A quarter turn takes offset (x, y) to (-y, x): (4, 0) becomes (0, 4), so the assembler lands
  // at (10.5, 14.5), and the splitter's (0, 2) becomes (-2, 0), giving (8.5, 10.5).
  plan.dir = fx(90);
  plan.add(&assembler, pt(4, 0), fx(0), json());
  plan.add(&tower, pt(0, 0), fx(90), json());
  // Links are offsets from the plan's origin as well, so (3, 0) turns to (0, 3) and is laid at
  // (10.5, 13.5).
  plan.members[1].links.insert(pt(3, 0));
  plan.add(&splitter, pt(0, 2), fx(270), json({{"spec", "splitter"}}));

  std::vector<Plan::Member> laid = plan.layout(pt(10.5, 10.5));
  ASSERT_EQ(laid.size(), 3u);
  EXPECT_EQ(laid[0].pos, pt(10.5, 14.5));
  EXPECT_EQ(laid[0].dir, fx(0));  // crafters never turn
  EXPECT_EQ(laid[1].pos, pt(10.5, 10.5));
  EXPECT_EQ(laid[1].dir, fx(180));
  ASSERT_EQ(laid[1].links.size(), 1u);
  EXPECT_TRUE(near(*laid[1].links.begin(), pt(10.5, 13.5)));
  EXPECT_EQ(laid[2].pos, pt(8.5, 10.5));
  EXPECT_EQ(laid[2].dir, fx(0));  // 360 wraps round
  EXPECT_EQ(laid[2].cfg, json({{"spec", "splitter"}}));
  for (size_t i = 0; i < laid.size(); i++) {
    EXPECT_EQ(laid[i].index, i);
    EXPECT_EQ(laid[i].id, 0u);
  }
  // The plan itself is untouched.
  EXPECT_EQ(plan.members[0].pos, pt(4, 0));
  EXPECT_EQ(*plan.members[1].links.begin(), pt(3, 0));

  // A member with a null spec makes layout throw. clear() then drops that member and also sets the
  // turn back from 90 to 0.
  plan.add(Handle<Spec>(), pt(0, 0), fx(0), json());
  EXPECT_THROW(plan.layout(pt(10.5, 10.5)), std::runtime_error);
  plan.clear();
  EXPECT_TRUE(plan.members.empty());
  EXPECT_EQ(plan.dir, fx(0));
}

TEST_F(PlanTest, PlaceBuildsEveryMemberAtItsTurnedPlace) {
  chunks(0, 0, 1, 1);
  Plan plan;
  plan.dir = fx(90);
  plan.add(&assembler, pt(4, 0), fx(0), json());
  plan.add(&tower, pt(0, 0), fx(90), json());
  ASSERT_TRUE(plan.fits(&surface, pt(10.5, 10.5)));
  plan.place(&surface, pt(10.5, 10.5));
  EXPECT_EQ(live(), 2u);
  Entity a = surface.entityAt(pt(10.5, 14.5));
  ASSERT_TRUE(a);
  EXPECT_EQ(&a.spec(), &assembler);
  Entity t = surface.entityAt(pt(10.5, 10.5));
  ASSERT_TRUE(t);
  EXPECT_EQ(&t.spec(), &tower);
  // The member's own 90 and the plan's 90 add up.
  EXPECT_EQ(t.hentity->dir, fx(180));
  // Placed means indexed: the ground is taken now.
  EXPECT_FALSE(plan.fits(&surface, pt(10.5, 10.5) + pt(1, 0)));
}

TEST_F(PlanTest, BuildingsBlockButCarsDoNot) {
  chunks(0, 0, 0, 0);
  build(block, pt(10.5, 10.5));
  build(car, pt(20.5, 10.5));
  Plan plan;
  plan.add(&assembler, pt(0, 0), fx(0), json());
  // The assembler is 3 wide: centred at 11.5 it spans 10 to 13 and covers the block, while at 12.5
  // it starts at 11, where the block ends.
  EXPECT_FALSE(plan.fits(&surface, pt(11.5, 10.5)));
  EXPECT_TRUE(plan.fits(&surface, pt(12.5, 10.5)));  // edges only touch
  EXPECT_TRUE(plan.fits(&surface, pt(20.5, 10.5)));
}

TEST_F(PlanTest, OnlyOnGeneratedGroundInsideTheMoon) {
  chunks(0, 0, 0, 0);
  // Chunk 31 covers x from 992 to 1024, so the ground exists in both far cases and only the edge
  // decides. At 998.5 the assembler's corner is (1000, 12), just over 1000 from the origin; at
  // 996.5 its farthest corner is (998, 12), just under.
  chunks(31, 0, 31, 0);
  Plan plan;
  plan.add(&assembler, pt(0, 0), fx(0), json());
  struct Case {
    P2 at;
    bool fits;
  } cases[] = {
      {pt(30.5, 10.5), true},
      {pt(31.5, 10.5), false},  // reaches into chunk (1, 0), never made
      {pt(996.5, 10.5), true},
      {pt(998.5, 10.5), false},  // a corner beyond the moon's edge
  };
  for (const Case& c : cases) EXPECT_EQ(plan.fits(&surface, c.at), c.fits) << c.at;
}

TEST_F(PlanTest, SiteBuildingsOnlyExactlyOnTheirSites) {
  chunks(0, 0, 0, 0);
  Chunk& chunk = *surface.pools.chunks.find(ChunkCoord{0, 0});
  // All three sites lie in one chunk, so a building is tried on its own site, one cell off it and,
  // for emitter and miner, on the other's site. The block is accepted where the dump is refused,
  // which shows that the ground there is free and the site rule alone refused the dump.
  chunk.crystalSite = {Beam::Red, pt(10.5, 10.5)};
  chunk.mineSite = {&ore, pt(20.5, 20.5), 7};
  chunk.pitSite = {pt(5.5, 25.5)};
  struct Case {
    Spec* spec;
    P2 at;
    bool fits;
  } cases[] = {
      {&emitter, pt(10.5, 10.5), true},  {&emitter, pt(11.5, 10.5), false}, {&emitter, pt(20.5, 20.5), false},
      {&miner, pt(20.5, 20.5), true},    {&miner, pt(20.5, 21.5), false},   {&miner, pt(10.5, 10.5), false},
      {&dump, pt(5.5, 25.5), true},      {&dump, pt(6.5, 25.5), false},     {&block, pt(6.5, 25.5), true},
  };
  for (const Case& c : cases) {
    Plan plan;
    plan.add(c.spec, pt(0, 0), fx(0), json());
    EXPECT_EQ(plan.fits(&surface, c.at), c.fits) << c.spec->name << " at " << c.at;
  }

  Plan plan;
  plan.add(&emitter, pt(0, 0), fx(0), json());
  plan.place(&surface, pt(10.5, 10.5));
  Entity e = surface.entityAt(pt(10.5, 10.5));
  ASSERT_TRUE(e);
  // The plan gave no settings, so the beam comes from the crystal site under the emitter.
  EXPECT_EQ(e.emitter().record->beam, Beam::Red);
}

TEST_F(PlanTest, MembersMayOverlapEachOtherOnlyWhenNotChecked) {
  chunks(0, 0, 0, 0);
  Plan plan;
  plan.add(&assembler, pt(0, 0), fx(0), json());
  // Two assemblers 3 wide and 2 apart share a strip 1 wide. Without checkOverlap this plan still
  // fits; 3 apart they merely touch and pass the check too.
  plan.add(&assembler, pt(2, 0), fx(0), json());
  EXPECT_TRUE(plan.fits(&surface, pt(10.5, 10.5)));
  plan.checkOverlap = true;
  EXPECT_FALSE(plan.fits(&surface, pt(10.5, 10.5)));
  plan.members[1].pos = pt(3, 0);  // side by side
  EXPECT_TRUE(plan.fits(&surface, pt(10.5, 10.5)));
}

TEST_F(PlanTest, OneMisfitPlacesNothing) {
  chunks(0, 0, 0, 0);
  build(block, pt(16.5, 10.5));
  Plan plan;
  plan.add(&assembler, pt(0, 0), fx(0), json());
  // Laid at 15.5 this member spans 14 to 17 and hits the block at 16.5. The first member would fit
  // alone, yet it must not be built either.
  plan.add(&assembler, pt(5, 0), fx(0), json());  // over the block
  plan.place(&surface, pt(10.5, 10.5));
  EXPECT_EQ(live(), 1u);
  EXPECT_FALSE(surface.entityAt(pt(10.5, 10.5)));
}

TEST_F(PlanTest, PastingOverTwinsReusesThemAndReplacesTheirSettings) {
  chunks(0, 0, 0, 0);
  Entity t = build(tower, pt(10.5, 10.5), fx(90));
  t.monorailTower().record->name = "old";
  Entity a = build(assembler, pt(20.5, 10.5));
  a.crafter().recipe(&smelt);
  // The reference is kept across the paste, so the check on held ore below looks at the record of
  // the same standing assembler.
  CrafterRecord& r = *a.crafter().record;
  r.io.inputs.insert(&ore) = {&ore, 5};

  Plan plan;
  plan.add(&tower, pt(0, 0), fx(90),
           json::parse(R"({"spec": "tower", "monorailTower": {"name": "new", "target": "", "maxShipments": 2}})"));
  plan.add(&assembler, pt(10, 0), fx(0), json::parse(R"({"spec": "assembler", "crafter": {"recipe": "smelt"}})"));
  ASSERT_TRUE(plan.fits(&surface, pt(10.5, 10.5)));
  plan.place(&surface, pt(10.5, 10.5));
  // Still two: each member matched a standing building of the same spec, place and direction, so
  // its settings were applied there and nothing was built.
  EXPECT_EQ(live(), 2u);
  EXPECT_EQ(t.monorailTower().record->name, "new");
  EXPECT_EQ(t.monorailTower().record->maxShipments, 2);
  EXPECT_EQ(held(r.io.inputs, ore), 0);  // even the same recipe starts over

  // Turned, the tower is no twin but a building in the way.
  plan.dir = fx(90);
  // The member's 90 plus the plan's 90 makes 180, while the standing tower faces 90.
  EXPECT_FALSE(plan.layoutMemberOverlays(plan.layout(pt(10.5, 10.5))[0], &surface));
  EXPECT_FALSE(plan.fits(&surface, pt(10.5, 10.5)));
}

// A car standing over the building a member links to is never linked.
TEST_F(PlanTest, LinksGoToTheLinkableBuildingNotACarOverIt) {
  chunks(0, 0, 0, 0);
  Entity c = build(car, pt(20.5, 10.5));
  Entity other = build(panel, pt(20.5, 10.5));
  // Confirms the setup: a plain lookup at this point gives the car, so a link made through
  // entityAt would reach the wrong entity.
  ASSERT_EQ(Entity(surface.entityAt(pt(20.5, 10.5))).hentity->id, c.hentity->id);

  Plan plan;
  plan.add(&panel, pt(0, 0), fx(0), json());
  plan.members[0].links.insert(pt(10, 0));
  plan.members[0].links.insert(pt(0, 5));  // nothing there: skipped
  plan.place(&surface, pt(10.5, 10.5));
  Entity made = surface.entityAt(pt(10.5, 10.5));
  ASSERT_TRUE(made);
  // The link is recorded on both panels, and the offset with nothing under it leaves no id behind.
  EXPECT_EQ(made.controlPanel().record->links, (vset<uint32_t>{other.hentity->id}));
  EXPECT_EQ(other.controlPanel().record->links, (vset<uint32_t>{made.hentity->id}));
}

TEST_F(PlanTest, PanelsCableOnlyToTheirOwnType) {
  Entity a = build(panel, pt(10.5, 10.5));
  Entity b = build(console, pt(12.5, 10.5));
  Entity c = build(panel, pt(14.5, 10.5));
  // Cleared first so that the flag shows what link() itself does: a refused link leaves it false,
  // a made one sets it.
  surface.rebuild.cables = false;
  ControlPanel pa = a.controlPanel();
  pa.link(b);
  // Linking a panel to itself is ignored quietly, like linking to another spec, whereas an empty
  // entity throws.
  pa.link(a);
  EXPECT_TRUE(pa.record->links.empty());
  EXPECT_FALSE(surface.rebuild.cables);
  pa.link(c);
  EXPECT_EQ(pa.record->links, (vset<uint32_t>{c.hentity->id}));
  EXPECT_EQ(c.controlPanel().record->links, (vset<uint32_t>{a.hentity->id}));
  EXPECT_TRUE(surface.rebuild.cables);
  EXPECT_THROW(pa.link(Entity()), std::runtime_error);
}

TEST_F(PlanTest, TowerLinksGoToTheTowerNotACarOverIt) {
  // A rail between these two places must be valid to begin with, or a missing link below could be
  // blamed on the rail and not on the car.
  ASSERT_EQ(Spec::towerRail(&tower, pt(10.5, 10.5), fx(0), &tower, pt(30.5, 10.5), fx(0)).state, Rail::Valid);
  chunks(0, 0, 0, 0);
  Entity c = build(car, pt(30.5, 10.5));
  Entity other = build(tower, pt(30.5, 10.5));
  Plan plan;
  plan.add(&tower, pt(0, 0), fx(0), json());
  plan.members[0].links.insert(pt(20, 0));
  plan.place(&surface, pt(10.5, 10.5));
  Entity made = surface.entityAt(pt(10.5, 10.5));
  ASSERT_TRUE(made);
  EXPECT_EQ(made.monorailTower().record->links, (vset<Id>{other.hentity->id}));
  EXPECT_FALSE(made.monorailTower().record->links.has(c.hentity->id));
}

TEST_F(PlanTest, TowersKeepOffTheRailsOfOtherTowers) {
  chunks(0, 0, 1, 0);
  Entity a = build(tower, pt(10.5, 10.5), fx(270));
  Entity b = build(tower, pt(40.5, 10.5), fx(270));
  a.monorailTower().link(b);
  ASSERT_TRUE(a.monorailTower().record->links.has(b.hentity->id));
  Plan plan;
  plan.add(&tower, pt(0, 0), fx(0), json());
  // The rail runs along y = 10.5 from x = 10.5 to 40.5, and 25.5 is its midpoint. No building
  // stands there, so the rail itself blocks the tower; 4 further up is clear of it.
  EXPECT_FALSE(plan.fits(&surface, pt(25.5, 10.5)));
  EXPECT_TRUE(plan.fits(&surface, pt(25.5, 14.5)));
}

// A configuration that is refused stops the whole plan before anything is
// built, as a member that does not fit does.
TEST_F(PlanTest, ARefusedConfigurationBuildsNoMemberAtAll) {
  chunks(0, 0, 0, 0);
  Plan plan;
  // The valid member comes first on purpose: if settings were checked while building, this tower
  // would already stand when the splitter's mode is refused.
  plan.add(&tower, pt(0, 0), fx(0), json{{"spec", "tower"}, {"monorailTower", {{"name", "fine"}}}});
  plan.add(&splitter, pt(3, 0), fx(0), json{{"spec", "splitter"}, {"splitter", {{"mode", 7}}}});
  // fits does not judge settings, so a plan that fits can still throw in place.
  ASSERT_TRUE(plan.fits(&surface, pt(10.5, 10.5)));
  EXPECT_THROW(plan.place(&surface, pt(10.5, 10.5)), std::runtime_error);
  EXPECT_EQ(live(), 0u);

  // The failed attempt leaves the plan usable: with the mode corrected, the same plan builds both
  // members.
  plan.members[1].cfg["splitter"]["mode"] = 1;
  plan.place(&surface, pt(10.5, 10.5));
  EXPECT_EQ(live(), 2u);
}
