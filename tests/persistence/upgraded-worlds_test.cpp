// Worlds at the limits the game's upgrades allow, saved and loaded: tiers
// applied from the debug window (which buys nothing, and so saves nothing),
// tiers bought with the hub's candles, and both, with every car and
// warehouse full to the capacity then in force. Each loads with every item
// where it was and the tiers bought; holders fuller than what the bought
// tiers allow take nothing more until they are back under it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "busy-world.h"
#include "content/game.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "save-folder.h"
#include "world/surface.h"
#include "world/world-check.h"

namespace {

using Category = Upgrade::Category;

struct UpgradedWorlds : SaveFolder {};

struct Limits {
  const char* what;
  int boughtCars, boughtWarehouses;  // the first tiers bought, in order
  int debugCars, debugWarehouses;    // the first tiers applied from the debug window
  bool everything = false;           // every tier of every category from the debug window
};

std::vector<Upgrade>& tiersOf(Game& g, Category c) { return *g.upgrades.find(c); }

void buyTiers(Game& g, Category c, int count) {
  SinkRecord& hub = g.surface.pools.sinks.at(1);
  for (int i = 0; i < count; i++) {
    Handle<Upgrade> tier(tiersOf(g, c)[size_t(i)]);
    for (const Stack& cost : tier->stacks) hub.io.inputs.insert(cost.item).count += cost.count;
    hub.io.regen();
    ASSERT_TRUE(g.upgradeReady(tier));
    g.upgradeBuy(tier);
  }
}

void applyTiers(Game& g, Category c, int count) {
  for (int i = 0; i < count; i++) g.upgradeApply(Handle<Upgrade>(tiersOf(g, c)[size_t(i)]));
}

// Every car and warehouse full: each stack as large as the capacity in force.
void fillHolders(Game& g) {
  Surface& s = g.surface;
  Handle<Item> ice = g.findItem("ice");
  for (MonorailCarRecord& c : s.pools.monorailCars.vals()) {
    if (!c.stack.item) c.stack.item = ice;
    c.stack.count = g.increments.monorailCapacity * c.stack.item->stackSize;
  }
  for (WarehouseRecord& w : s.pools.warehouses.vals())
    for (Stack& st : w.stacks.span()) st.count = g.increments.warehouseCapacity * st.item->stackSize;
}

std::string savedText(Game& g) {
  ::testing::internal::CaptureStdout();
  std::vector<uint8_t> packed = g.save(), text;
  ::testing::internal::GetCapturedStdout();
  decompressGzip(packed, text);
  return {text.begin(), text.end()};
}

TEST_F(UpgradedWorlds, FullAtTheirCapacityLoadWithEveryItem) {
  const Limits cases[] = {
      {"no upgrade", 0, 0, 0, 0},
      {"the first tiers from the debug window", 0, 0, 1, 1},
      {"every tier of every category from the debug window", 0, 0, 0, 0, true},
      {"tiers bought", 3, 5, 0, 0},
      {"tiers bought, then higher ones from the debug window", 2, 3, 6, 8},
      {"higher tiers bought than the debug window applied", 7, 4, 1, 2},
  };
  for (const Limits& c : cases) {
    SCOPED_TRACE(c.what);
    smallGame();
    buildBusyWorld(*game);
    game->update();  // laid out as a load lays it
    buyTiers(*game, Category::monorailCapacity, c.boughtCars);
    buyTiers(*game, Category::warehouseCapacity, c.boughtWarehouses);
    applyTiers(*game, Category::monorailCapacity, c.debugCars);
    applyTiers(*game, Category::warehouseCapacity, c.debugWarehouses);
    if (c.everything)
      for (auto [category, list] : game->upgrades.each()) applyTiers(*game, category, int(list.size()));
    fillHolders(*game);
    ASSERT_FALSE(game->surface.pools.monorailCars.empty());
    ASSERT_FALSE(game->surface.pools.warehouses.empty());
    // By name: the items are the saving game's.
    std::vector<std::map<std::string, int>> warehouses;
    for (const WarehouseRecord& w : game->surface.pools.warehouses.vals()) {
      std::map<std::string, int>& held = warehouses.emplace_back();
      for (const Stack& st : w.stacks.span()) held[st.item->name] = st.count;
    }
    std::string saved = savedText(*game);

    smallGame();
    ::testing::internal::CaptureStdout();
    bool ok = game->load();
    std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << said;
    EXPECT_EQ(impossibility(game->surface), "");
    // Nothing trimmed or moved: the world saves as it was saved.
    EXPECT_TRUE(json::parse(savedText(*game))["surfaces"] == json::parse(saved)["surfaces"]);
    // The tiers bought come back; those of the debug window were never saved.
    for (auto [category, list] : game->upgrades.each())
      for (size_t i = 0; i < list.size(); i++) {
        int bought = category == Category::monorailCapacity    ? c.boughtCars
                     : category == Category::warehouseCapacity ? c.boughtWarehouses
                                                               : 0;
        EXPECT_EQ(list[i].bought, int(i) < bought) << list[i].name;
      }
    const Increments base;
    auto boughtCap = [&](Category cat, int count, int none) {
      return count == 0 ? none : int(tiersOf(*game, cat)[size_t(count - 1)].increment);
    };
    EXPECT_EQ(game->increments.monorailCapacity,
              boughtCap(Category::monorailCapacity, c.boughtCars, base.monorailCapacity));
    EXPECT_EQ(game->increments.warehouseCapacity,
              boughtCap(Category::warehouseCapacity, c.boughtWarehouses, base.warehouseCapacity));

    // Played on, the holders only drain until they are back under what they take.
    for (int t = 0; t < 30; t++) game->update();
    size_t i = 0;
    for (const WarehouseRecord& w : game->surface.pools.warehouses.vals()) {
      for (const Stack& st : w.stacks.span()) {
        EXPECT_GE(st.count, 0);
        int takes = game->increments.warehouseCapacity * st.item->stackSize;
        EXPECT_LE(st.count, std::max(takes, warehouses[i][st.item->name])) << st.item->name;
      }
      i++;
    }
    EXPECT_EQ(impossibility(game->surface), "");
  }
}

}  // namespace
