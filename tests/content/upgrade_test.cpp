/*
 * Checks the upgrade tiers a new game is filled with and what applying one does to the game's
 * settings. Fixed-point increments are compared as raw numbers, where 65536 stands for 1.0, so a
 * rounding change of one step shows up. Tests that need tiers go through the global game pointer;
 * the others use a bare Game, whose constructor alone supplies the starting settings. Applying
 * works as a maximum: a setting takes the tier's increment when that is larger and otherwise
 * stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/new-game.h"

namespace {

using C = Upgrade::Category;

const C allCategories[] = {C::monorailSpeed, C::monorailCapacity, C::warehouseCapacity, C::minerBonus,
                           C::beltSpeed,     C::recipeSpeed,      C::recipeProd};

// Tiers are numbered from 1, so tier 3 is element 2, and at() throws for a tier outside the list.
// The handle points into the game's own list and is good only while that game lives.
Handle<Upgrade> tier(Game& g, C category, int t) { return &g.upgrades[category].at(t - 1); }

TEST(Upgrades, SevenCategoriesOfTiers) {
  Game& g = newGame();
  EXPECT_EQ(g.upgrades.size(), 7u);
  size_t total = 0;
  for (auto [category, list] : g.upgrades.each()) {
    std::string prefix = upgradeCategoryName(category);
    // Tier names start in lower case while category names start in upper case: "RecipeProd" leads
    // to "recipeProd1".
    prefix[0] = char(std::tolower(prefix[0]));
    EXPECT_EQ(list.size(), category == C::beltSpeed ? 6u : 8u) << prefix;
    for (size_t t = 0; t < list.size(); t++) {
      EXPECT_EQ(list[t].name, prefix + std::to_string(t + 1));
      EXPECT_EQ(list[t].category, category);
      EXPECT_FALSE(list[t].bought);
    }
    total += list.size();
  }
  EXPECT_EQ(total, 54u);
}

TEST(Upgrades, IncrementsPerTier) {
  Game& g = newGame();
  auto raws = [&](C category) {
    std::vector<long long> out;
    for (auto& t : g.upgrades[category]) out.push_back(t.increment.raw_value());
    return out;
  };
  auto whole = [](std::vector<long long> v) {
    for (auto& x : v) x *= 65536;
    return v;
  };
  using V = std::vector<long long>;
  // Ninths up to quarters, cut off rather than rounded: 65536 / 9 is 7281.8 and gives 7281.
  EXPECT_EQ(raws(C::beltSpeed), (V{7281, 8192, 9362, 10922, 13107, 16384}));
  // Base 13107 plus a twentieth per tier, each part rounded before the sum: tier 8 is 13107 +
  // 26214 = 39321, though 0.6 * 65536 is 39321.6.
  EXPECT_EQ(raws(C::monorailSpeed), (V{16384, 19661, 22937, 26214, 29491, 32768, 36045, 39321}));
  EXPECT_EQ(raws(C::recipeSpeed), (V{3277, 6554, 9830, 13107, 16384, 19661, 22938, 26214}));
  EXPECT_EQ(raws(C::recipeProd), raws(C::recipeSpeed));
  EXPECT_EQ(raws(C::monorailCapacity), whole({2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(raws(C::warehouseCapacity), whole({15, 20, 25, 30, 35, 40, 45, 50}));
  EXPECT_EQ(raws(C::minerBonus), whole({3, 6, 9, 12, 15, 18, 21, 24}));
}

// The speed tiers are offsets from the base speed of the game being built,
// read as each tier is made; buying them moves the speed, never the base.
TEST(Upgrades, MonorailSpeedTiersAddTheBaseSpeedOfTheGameBeingBuilt) {
  const long long twentieths[] = {3277, 6554, 9830, 13107, 16384, 19661, 22938, 26214};
  for (long long base : {0LL, 1LL, 13107LL, 65536LL}) {
    game = std::make_unique<Game>();
    Game& g = *game;
    // Has to happen before init(), which fills the tiers; a later change would not reach
    // increments already computed.
    g.increments.monorailBaseSpeed = fixed::from_raw_value(base);
    g.init();
    const std::vector<Upgrade>& speeds = g.upgrades[C::monorailSpeed];
    ASSERT_EQ(speeds.size(), 8u);
    for (int t = 1; t <= 8; t++)
      EXPECT_EQ(speeds[t - 1].increment.raw_value(), base + twentieths[t - 1]) << "base " << base << " tier " << t;
    EXPECT_EQ(tier(g, C::recipeSpeed, 8)->increment.raw_value(), 26214) << "only the monorail speed has a base";
    g.upgradeApply(tier(g, C::monorailSpeed, 8));
    // Applying keeps the larger of the current speed, 13107 at the start, and the increment; base
    // 0 gives 26214.
    EXPECT_EQ(g.increments.monorailSpeed.raw_value(), std::max(13107LL, base + 26214));
    EXPECT_EQ(g.increments.monorailBaseSpeed.raw_value(), base);
  }
}

// The first item costs 1000 * 2^(t - 1): 4000 at tier 3, 128000 at tier 8. Where they appear, the
// second costs half of that and the third an eighth. The order of the stacks counts too.
TEST(Upgrades, CostsDoublePerTier) {
  Game& g = newGame();
  using V = std::vector<std::pair<std::string, int>>;
  auto cost = [&](C category, int t) {
    V out;
    for (auto& s : tier(g, category, t)->stacks) out.push_back({s.item->name, s.count});
    return out;
  };
  for (C category : allCategories) {
    EXPECT_EQ(cost(category, 1), (V{{"ai_candle", 1000}}));
    EXPECT_EQ(cost(category, 3), (V{{"ai_candle", 4000}, {"agi_candle", 2000}}));
    EXPECT_EQ(cost(category, 5), (V{{"ai_candle", 16000}, {"agi_candle", 8000}, {"asi_candle", 2000}}));
  }
  EXPECT_EQ(cost(C::recipeProd, 8), (V{{"ai_candle", 128000}, {"agi_candle", 64000}, {"asi_candle", 16000}}));
}

TEST(Upgrades, StartValues) {
  Game g;
  EXPECT_EQ(g.increments.monorailBaseSpeed.raw_value(), 13107);
  EXPECT_EQ(g.increments.monorailSpeed.raw_value(), 13107);
  EXPECT_EQ(g.increments.monorailCapacity, 1);
  EXPECT_EQ(g.increments.minerBonus, 0);
  EXPECT_EQ(g.increments.beltSpeed.raw_value(), 6554);
  EXPECT_EQ(g.increments.recipeSpeed.raw_value(), 0);
  EXPECT_EQ(g.increments.recipeProd.raw_value(), 0);
  EXPECT_EQ(g.increments.warehouseCapacity, 10);
  EXPECT_EQ(g.increments.controlPanelRam, 8192);
}

TEST(Upgrades, ApplyRaisesAndNeverLowers) {
  Game& g = newGame();
  g.upgradeApply(tier(g, C::monorailCapacity, 3));
  EXPECT_EQ(g.increments.monorailCapacity, 4);
  // Tier 2 is worth 3, less than the 4 already in force, so nothing changes.
  g.upgradeApply(tier(g, C::monorailCapacity, 2));
  EXPECT_EQ(g.increments.monorailCapacity, 4);

  g.upgradeApply(tier(g, C::beltSpeed, 1));
  EXPECT_EQ(g.increments.beltSpeed.raw_value(), 7281);
  g.upgradeApply(tier(g, C::beltSpeed, 6));
  EXPECT_EQ(g.increments.beltSpeed.raw_value(), 16384);

  // Increments replace, they do not add up: 10 becomes 15, not 25.
  g.upgradeApply(tier(g, C::warehouseCapacity, 1));
  EXPECT_EQ(g.increments.warehouseCapacity, 15);
  g.upgradeApply(tier(g, C::minerBonus, 8));
  EXPECT_EQ(g.increments.minerBonus, 24);
  g.upgradeApply(tier(g, C::recipeProd, 1));
  EXPECT_EQ(g.increments.recipeProd.raw_value(), 3277);
  // Both recipe categories have the same increments, so only the untouched setting shows that the
  // right one was raised.
  EXPECT_EQ(g.increments.recipeSpeed.raw_value(), 0);

  // Applying neither buys nor takes anything.
  EXPECT_FALSE(tier(g, C::minerBonus, 8)->bought);
}

TEST(Upgrades, ApplyOrderDoesNotMatter) {
  Game& forward = newGame();
  // Takes over ownership so that newGame(), which installs its game in the same global, does not
  // destroy the first one; forward still refers to it.
  auto fwd = std::move(game);
  Game& backward = newGame();
  for (C category : allCategories) {
    auto& list = forward.upgrades[category];
    for (size_t t = 1; t <= list.size(); t++) forward.upgradeApply(tier(forward, category, int(t)));
    for (size_t t = list.size(); t >= 1; t--) {
      backward.upgradeApply(tier(backward, category, int(t)));
      // A repeated tier must change nothing.
      backward.upgradeApply(tier(backward, category, int(t)));
    }
  }
  auto same = [](const Increments& a, const Increments& b) {
    return a.monorailSpeed == b.monorailSpeed && a.monorailCapacity == b.monorailCapacity &&
           a.minerBonus == b.minerBonus && a.beltSpeed == b.beltSpeed && a.recipeSpeed == b.recipeSpeed &&
           a.recipeProd == b.recipeProd && a.warehouseCapacity == b.warehouseCapacity;
  };
  EXPECT_TRUE(same(forward.increments, backward.increments));
  EXPECT_EQ(forward.increments.monorailSpeed.raw_value(), 39321);
  EXPECT_EQ(forward.increments.monorailCapacity, 9);
}

TEST(Upgrades, WholeSettingsTruncate) {
  Game g;
  Upgrade odd;
  odd.category = C::warehouseCapacity;
  // This is 12 + 65535/65536, one step under 13; rounding would give 13.
  odd.increment = fixed::from_raw_value(12 * 65536 + 65535);
  g.upgradeApply(&odd);
  EXPECT_EQ(g.increments.warehouseCapacity, 12);
  odd.category = C::monorailCapacity;
  odd.increment = fixed::from_raw_value(2 * 65536 + 32768);
  g.upgradeApply(&odd);
  EXPECT_EQ(g.increments.monorailCapacity, 2);
}

TEST(Upgrades, UnknownCategoryAndEmptyHandle) {
  Game g;
  Upgrade stray;
  stray.category = C(7);
  // 100 would beat both capacities checked below, so a stray category that fell into one of their
  // cases would be seen.
  stray.increment = fixed(100);
  g.upgradeApply(&stray);
  EXPECT_EQ(g.increments.warehouseCapacity, 10);
  EXPECT_EQ(g.increments.monorailCapacity, 1);
  EXPECT_THROW(g.upgradeApply(Handle<Upgrade>()), std::runtime_error);
  EXPECT_THROW(upgradeCategoryName(C(7)), std::runtime_error);
  EXPECT_EQ(upgradeCategoryName(C::recipeProd), "RecipeProd");
}

}  // namespace
