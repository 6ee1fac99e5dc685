// The upgrade tiers: every category costs the same candles per tier and
// raises its setting by its own rule.

#include <functional>
#include <string>

#include "content/game.h"

// Appends to the lists in upgrades, so a second run would duplicate every tier;
// increments.monorailBaseSpeed must already be set.
void Game::initUpgrades() {
  using C = Upgrade::Category;

  auto tiers = [&](C category, const char* name, int count, std::function<fixed(int)> increment) {
    auto& list = upgrades[category];
    for (int t = 1; t <= count; t++) {
      Upgrade& tier = list.emplace_back();
      tier.name = name + std::to_string(t);
      tier.increment = increment(t);
      // Each price doubles per tier: tier 5 costs 16000 ai_candle, 8000 agi_candle and 2000
      // asi_candle.
      tier.stacks.push_back({items["ai_candle"], 1000 << (t - 1)});
      if (t >= 3) tier.stacks.push_back({items["agi_candle"], 1000 << (t - 2)});
      if (t >= 5) tier.stacks.push_back({items["asi_candle"], 1000 << (t - 4)});
    }
  };
  auto twentieths = [](int t) { return fixed(t) / fixed(20); };

  // The raw value is 1/(10 - t), truncated: tier 1 gives 7281 (about 1/9), tier 6 gives 16384
  // (1/4). The count must stay below 10, or this divides by zero.
  tiers(C::beltSpeed, "beltSpeed", 6, [](int t) { return fixed::from_raw_value(65536 / (10 - t)); });
  tiers(C::monorailSpeed, "monorailSpeed", 8, [&](int t) { return increments.monorailBaseSpeed + twentieths(t); });
  tiers(C::monorailCapacity, "monorailCapacity", 8, [](int t) { return fixed(t + 1); });
  tiers(C::warehouseCapacity, "warehouseCapacity", 8, [](int t) { return fixed(10 + 5 * t); });
  tiers(C::minerBonus, "minerBonus", 8, [](int t) { return fixed(3 * t); });
  tiers(C::recipeSpeed, "recipeSpeed", 8, twentieths);
  tiers(C::recipeProd, "recipeProd", 8, twentieths);

  // Until this loop runs, tiers of every category carry the default, monorailSpeed.
  for (auto [category, list] : upgrades.each())
    for (auto& tier : list) tier.category = category;
}
