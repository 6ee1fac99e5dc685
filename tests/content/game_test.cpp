/*
 * Checks the values a Game holds straight after construction, before init() fills the catalogue.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "content/new-game.h"

namespace {

TEST(GameStart, ConstructorValues) {
  // The seed is the clock in seconds, so reading the clock on both sides of the constructor
  // brackets it even if a second passes in between.
  auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  Game g;
  auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GE(g.seed, before);
  EXPECT_LE(g.seed, after);
  EXPECT_EQ(g.tick, 0u);
  EXPECT_EQ(g.speed, 1);
  EXPECT_EQ(g.sequence, 0u);
  // A second generator with the same seed must give the same first number, so the constructor may
  // not draw one itself.
  prng seeded(uint64_t(g.seed));
  EXPECT_EQ(g.rng(), seeded());
  EXPECT_EQ(g.zoom, 2400.0f);
  EXPECT_EQ(g.zoomTarget, 2400.0f);
  EXPECT_EQ(g.crystalRadius, fixed(2));
  EXPECT_EQ(g.mineRadius, fixed(3));
  EXPECT_EQ(g.pitRadius, fixed(3));
  // Raw values count 65536ths: 0.0025 * 65536 is 163.84, stored as 164.
  EXPECT_EQ(g.weightPit.raw_value(), 164);
  EXPECT_EQ(g.weightMine.raw_value(), 1311);
  EXPECT_EQ(g.weightCrystal.raw_value(), 328);
  EXPECT_EQ(Game::size, 2000);
  EXPECT_EQ(g.moon._r, fixed(1000));
  EXPECT_EQ(g.moon._c.x, fixed(0));
  EXPECT_EQ(g.moon._c.y, fixed(0));
  EXPECT_TRUE(g.showLog);
  EXPECT_EQ(g.items.size(), 0u);
  EXPECT_EQ(g.maxItemId, 0);
  EXPECT_EQ(g.current, 0u);
  EXPECT_TRUE(g.goals.empty());
  EXPECT_EQ(g.upgrades.size(), 0u);
  for (auto& h : g.idToItem) EXPECT_FALSE(h);
}

}  // namespace
