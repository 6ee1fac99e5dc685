// Smoke effects: ageing and dropping in order, and where a puff is drawn
// over its life.

#include <gtest/gtest.h>

#include "view/effects.h"

namespace {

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
  EXPECT_EQ(half.centre, P2(fixed(10), fixed(9.25)));
  EXPECT_EQ(half.radius, fixed(0.375));
  EXPECT_FLOAT_EQ(half.alpha, 0.5f);
  e.age = 59;
  Puff last = puffOf(e);
  EXPECT_LT(last.centre.y, fixed(8.6));
  EXPECT_LT(last.radius, fixed(0.75));
  EXPECT_GT(last.alpha, 0);
}

}  // namespace
