// Smoke effects: ageing and dropping in order, which crafters make smoke and
// where, and where a puff is drawn over its life.

#include <gtest/gtest.h>

#include <cmath>

#include "content/animation.h"
#include "view/effects.h"
#include "working-crafter.h"

namespace {

// Smoke puffs live in a plain list that one update call ages, prunes and extends. The update adds
// one to each age, drops a puff whose age reaches its life and keeps the rest in order: 59 of 60
// goes at once, 58 becomes 59 and goes on the next call. It then adds new puffs for the crafters
// passed in, depending on the tick. A puff's place, size and opacity are worked out from its age
// when asked for, so the list holds no drawing state.
TEST(SmokeEffects, EveryFrameAgesThemAndDropsThoseAtTheEndOfTheirLife) {
  std::vector<Effect> list = {{Effect::Smoke, P2(fixed(1), fixed(0)), 59, 60},
                              {Effect::Smoke, P2(fixed(2), fixed(0)), 0, 60},
                              {Effect::Smoke, P2(fixed(3), fixed(0)), 58, 60}};
  updateEffects(list, {}, 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].pos.x, fixed(2));
  EXPECT_EQ(list[0].age, 1u);
  EXPECT_EQ(list[1].age, 59u);
  updateEffects(list, {}, 2);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pos.x, fixed(2));
}

TEST(SmokeEffects, APuffStartsAsAPointAndRisesGrowsAndFades) {
  Effect e{Effect::Smoke, P2(fixed(10), fixed(10)), 0, 60};
  Puff born = puffOf(e);
  EXPECT_EQ(born.centre, e.pos);
  EXPECT_EQ(born.radius, fixed(0));
  EXPECT_FLOAT_EQ(born.alpha, 1);
  e.age = 30;
  Puff half = puffOf(e);
  // At half its life the puff has risen 0.75, towards smaller y, and reached a radius of 0.375.
  EXPECT_EQ(half.centre, P2(fixed(10), fixed(9.25)));
  EXPECT_EQ(half.radius, fixed(0.375));
  EXPECT_FLOAT_EQ(half.alpha, 0.5f);
  // Age 59 is the last one drawn, since the update drops the puff at 60. A straight line through
  // the values above gives y = 8.525, radius 0.7375 and alpha 1/60, all inside the bounds below.
  e.age = 59;
  Puff last = puffOf(e);
  EXPECT_LT(last.centre.y, fixed(8.6));
  EXPECT_LT(last.radius, fixed(0.75));
  EXPECT_GT(last.alpha, 0);
}

using SmokeSpawning = NewGameGui;

TEST_F(SmokeSpawning, OnlySmokingCraftersThatCraftWithPowerPuffAndOnlyOnEveryTwentiethTick) {
  using S = CrafterRecord::State;
  struct Case {
    const char* spec;
    S state;
    Power power;
    uint64_t tick;
    size_t puffs;
  };
  // Tick 0 counts as a multiple of 20, and 10, 19 and 21 don't. The washer and the computer meet
  // every other condition and still make no smoke.
  const Case cases[] = {
      {"chemplant", S::Crafting, Power::Lit, 0, 1},    {"chemplant", S::Crafting, Power::Lit, 20, 1},
      {"chemplant", S::Crafting, Power::Lit, 400, 1},  {"chemplant", S::Crafting, Power::Lit, 19, 0},
      {"chemplant", S::Crafting, Power::Lit, 21, 0},   {"chemplant", S::Crafting, Power::Lit, 10, 0},
      {"chemplant", S::Crafting, Power::Dark, 20, 0},  {"chemplant", S::Crafting, Power::None, 20, 0},
      {"chemplant", S::Idle, Power::Lit, 20, 0},       {"chemplant", S::Loading, Power::Lit, 20, 0},
      {"chemplant", S::Unloading, Power::Lit, 20, 0},  {"washer", S::Crafting, Power::Lit, 20, 0},
      {"computer", S::Crafting, Power::Lit, 20, 0},
  };
  for (const Case& c : cases) {
    Crafter crafter = crafterIn(*this, c.spec, c.state, c.power);
    // This confirms the set-up, so that a count of zero comes from the rule under test; Dark and
    // None both mean unpowered.
    EXPECT_EQ(crafter.powered(), c.power == Power::Lit) << c.spec;
    std::vector<Effect> list;
    updateEffects(list, {crafter}, c.tick);
    EXPECT_EQ(list.size(), c.puffs) << c.spec << " state " << c.state << " tick " << c.tick;
    // Every frame drawn on such a tick adds one more.
    updateEffects(list, {crafter}, c.tick);
    // The second call ages the first puff to 1, well short of 60, so it is still there beside the
    // new one. The update keeps no memory of having handled a tick.
    EXPECT_EQ(list.size(), 2 * c.puffs) << c.spec << " state " << c.state << " tick " << c.tick;
    s->destroy(crafter);
  }
}

TEST_F(SmokeSpawning, APuffRisesFromTheChimneyTurnedWithTheBuilding) {
  // The chimney sits 1.9 units towards the south-east corner when unturned.
  const double a = 1.9 / std::sqrt(2.0);
  ASSERT_NEAR(double(chemplantSmokePos().x), a, 1e-4);
  struct Case {
    double dir;
    double dx, dy;
  };
  // A quarter turn takes (x, y) to (-y, x). With a about 1.3435, a crafter at (10, 20) facing 90
  // smokes at about (8.6565, 21.3435).
  const Case cases[] = {{0, a, a}, {90, -a, a}, {180, -a, -a}, {270, a, -a}};
  for (const Case& c : cases) {
    Crafter crafter = crafterIn(*this, "chemplant", CrafterRecord::Crafting, Power::Lit, 10, 20);
    // No crafter turns today, but the chimney follows whatever direction
    // the record holds.
    crafter.hentity->dir = fixed(c.dir);
    std::vector<Effect> list;
    // Tick 40 is a multiple of 20, so each direction gets its puff.
    updateEffects(list, {crafter}, 40);
    ASSERT_EQ(list.size(), 1u) << c.dir;
    const Effect& e = list[0];
    EXPECT_EQ(e.type, Effect::Smoke);
    // An age of 0 shows that new puffs join after the ageing pass; added before it, they would
    // already be at 1.
    EXPECT_EQ(e.age, 0u);
    EXPECT_EQ(e.life, 60u);
    EXPECT_NEAR(double(e.pos.x), 10 + c.dx, 1e-3) << c.dir;
    EXPECT_NEAR(double(e.pos.y), 20 + c.dy, 1e-3) << c.dir;
    s->destroy(crafter);
  }
}

}  // namespace
