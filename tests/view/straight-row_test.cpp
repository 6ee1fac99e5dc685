// The straight row of monorail towers: when it applies, where its towers
// stand, how they link, and the rail checks that refuse a row.

#include <gtest/gtest.h>

#include <vector>

#include "build-fixture.h"
#include "view/build-input.h"
#include "world/plan.h"

namespace {

using StraightRow = BuildTest;

// Resolves the plan for a pointer at the given place and keeps just the positions, in member
// order, so that a whole row can be compared at once.
std::vector<P2> positions(const Plan& plan, P2 at) {
  std::vector<P2> out;
  for (const Plan::Member& m : plan.layout(at)) out.push_back(m.pos);
  return out;
}

TEST_F(StraightRow, AppliesOnlyStraightAheadInTheTowersRowOrColumnFromFiveUnitsOn) {
  struct Case {
    const char* what;
    double dir;      // of the linking tower at the origin
    double mx, my;   // the mouse
    bool ok;
    size_t members;
  };
  // With a step of 30, a pointer at 40 gives towers at 0, 30 and 40, and one at 60 gives 0, 30 and
  // 60 without a second tower at the end. At 95 they stand at 0, 30, 60, 90 and 95. A refused row
  // has no members.
  const Case cases[] = {
      {"4 ahead is too near", 0, 0, 4.4, false, 0},
      {"5 ahead: the tower and one more", 0, 0, 5, true, 2},
      {"40 ahead: one range step and the end", 0, 0, 40, true, 3},
      {"60 ahead: two whole range steps", 0, 0, 60, true, 3},
      {"95 ahead", 0, 0, 95, true, 5},
      {"behind the tower", 0, 0, -40, false, 0},
      {"off the tower's column", 0, 3, 40, false, 0},
      {"heading west at 90", 90, -40, 0, true, 3},
      {"heading west, pointer south", 90, 0, 40, false, 0},
      {"heading east at 270", 270, 40, 0, true, 3},
  };
  for (const Case& c : cases) {
    Entity tower = place("monorail_tower", 0, 0, c.dir);
    Result<Plan> row = straightMonorailLine(tower, Entity(), pt(c.mx, c.my));
    EXPECT_EQ(row.ok, c.ok) << c.what;
    EXPECT_EQ(row.value.members.size(), c.members) << c.what;
    // Removed so that the next case can place its own tower at the origin with another direction.
    s->destroy(tower);
  }
}

TEST_F(StraightRow, StepsByTheRangeFromTheTowerAndEndsAtTheAlignedPointer) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  // Slightly off the grid and the column: the row must still end at (0, 40), not under the pointer
  // itself.
  P2 mouse = pt(0.3, 40.2);
  Result<Plan> row = straightMonorailLine(tower, Entity(), mouse);
  ASSERT_TRUE(row.ok);
  EXPECT_TRUE(row.value.checkOverlap);
  EXPECT_EQ(row.value.dir, fixed(0));
  EXPECT_EQ(positions(row.value, mouse), (std::vector<P2>{pt(0, 0), pt(0, 30), pt(0, 40)}));
  // Every member links to the next one; the last links to nothing.
  std::vector<Plan::Member> laid = row.value.layout(mouse);
  for (size_t i = 0; i + 1 < laid.size(); i++) {
    ASSERT_EQ(laid[i].links.size(), 1u);
    // A link is stored as a point, not as a reference to a member, so it is matched by distance
    // with a small tolerance.
    EXPECT_LT(distance(*laid[i].links.begin(), laid[i + 1].pos), fixed(0.01));
    EXPECT_EQ(laid[i].dir, fixed(0));
  }
  EXPECT_TRUE(laid.back().links.empty());
}

TEST_F(StraightRow, ToAHoveredTowerStandsOnThatTowerWhereverOverItThePointerIs) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  Entity target = place("monorail_tower", 0, 60, 0);
  // The second and third pointers are up to 1.7 units away from the tower's centre, yet the last
  // member must stay at (0, 60).
  for (P2 mouse : {pt(0, 60), pt(1.4, 61.6), pt(-1.7, 58.3)}) {
    Result<Plan> row = straightMonorailLine(tower, target, mouse);
    ASSERT_TRUE(row.ok);
    EXPECT_EQ(positions(row.value, mouse), (std::vector<P2>{pt(0, 0), pt(0, 30), pt(0, 60)}));
    // The row starts and ends on towers that already stand there, and this must not count as a
    // collision.
    EXPECT_TRUE(row.value.fits(s, mouse));
  }
}

TEST_F(StraightRow, AHoveredTargetMustBeATowerOfTheSameKindFacingTheSameQuarter) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  // It stands in the right column, so its quarter turn is the reason for the refusal.
  Entity turned = place("monorail_tower", 0, 60, 90);
  Entity other = place("warehouse", 0.5, 100.5, 0);
  EXPECT_FALSE(straightMonorailLine(tower, turned, pt(0, 60)).ok);
  EXPECT_FALSE(straightMonorailLine(tower, other, pt(0.5, 100.5)).ok);
}

TEST_F(StraightRow, RowRailsThroughAnotherTowerOrLongerThanTheRangeAreNotClear) {
  Entity tower = place("monorail_tower", 0, 0, 0);
  Result<Plan> row = straightMonorailLine(tower, Entity(), pt(0, 60));
  ASSERT_TRUE(row.ok);
  EXPECT_TRUE(planRailsClear(row.value, *s, pt(0, 60)));

  // This tower stands halfway between the members at 0 and 30. It overlaps neither, so the plan
  // still fits, but the rail between them passes through it and the rail check refuses.
  place("monorail_tower", 0, 15, 90);
  EXPECT_TRUE(row.value.fits(s, pt(0, 60)));
  EXPECT_FALSE(planRailsClear(row.value, *s, pt(0, 60)));

  Plan far;
  far.add(spec("monorail_tower"), pt(0, 0), fixed(0), nullptr);
  far.add(spec("monorail_tower"), pt(0, 40), fixed(0), nullptr);
  // The link spans 40 units, more than the 30 of a range step. The plan is checked around x = 100,
  // away from the towers standing at x = 0, so the length is what decides.
  far.members[0].links.insert(pt(0, 40));
  EXPECT_FALSE(planRailsClear(far, *s, pt(100, 0)));
  // A plan without links has no rails that could be blocked.
  Plan plain;
  plain.add(spec("belt"), pt(0, 0), fixed(0), nullptr);
  EXPECT_TRUE(planRailsClear(plain, *s, pt(100, 0)));
}

}  // namespace
