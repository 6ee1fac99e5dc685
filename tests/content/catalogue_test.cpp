/*
 * Builds a new game and compares its catalogue with fixed expectations: item ids, recipes,
 * redirects from old names, titles and the order of the ores. Tests that call newGame() get a
 * reference to the global `game`, which the next call replaces, so nothing taken from it may be
 * kept past that call. Default values are read from a bare Game without init(), run times from a
 * bare Recipe, and the two colour tests at the end need no game.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/color.h"
#include "content/content-test-util.h"
#include "content/new-game.h"

namespace {


// Ids start at 1 and leave no gaps, so 51 items give both a size and a highest id of 51. These
// counts have to change together with the catalogue's tables.
TEST(Catalogue, CountsAfterBuild) {
  Game& g = newGame();
  EXPECT_EQ(g.items.size(), 51u);
  EXPECT_EQ(g.maxItemId, 51);
  EXPECT_EQ(g.recipes.size(), 19u);
  EXPECT_EQ(g.goals.size(), 8u);
  EXPECT_EQ(g.current, 0u);
  EXPECT_EQ(g.singleStacks.size(), 51u);
  for (auto& stack : g.singleStacks) EXPECT_EQ(stack.count, 1);
}

// Ids follow the items' key order, so adding an item shifts the id of each item that sorts after
// it. Slot 0 stays empty because no catalogued item gets id 0.
TEST(Catalogue, IdsFollowKeyOrder) {
  Game& g = newGame();
  EXPECT_EQ(g.idToItem[1]->name, "agi_candle");
  EXPECT_EQ(g.idToItem[22]->name, "ice");
  EXPECT_EQ(g.idToItem[22]->id, 22);
  EXPECT_EQ(g.idToItem[51]->name, "zero_tau_pod");
  EXPECT_FALSE(g.idToItem[0]);
  for (int id = 52; id < 256; id++) EXPECT_FALSE(g.idToItem[id]) << id;

  std::string previous;
  int expected = 1;
  for (auto& item : g.items.vals()) {
    EXPECT_EQ(item.id, expected++);
    EXPECT_LT(previous, item.name);
    EXPECT_EQ(g.idToItem[item.id], Handle<Item>(item));
    previous = item.name;
  }
}

TEST(Catalogue, ItemsAsAWhole) {
  Game& g = newGame();
  int beams = 0;
  for (auto& item : g.items.vals()) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(item.stackSize, item.mass == 2 ? 50 : 100);
    EXPECT_FALSE(item.title.empty());
    EXPECT_NE(item.title, item.name);
    EXPECT_EQ(item.blurb.empty(), item.name == "sludge");
    beams += item.beam != Beam::None;
  }
  EXPECT_EQ(beams, 7);

  // Mine sites pick their ore by position in this set: creation order.
  std::vector<std::string> ores;
  for (auto ore : g.ores) ores.push_back(ore->name);
  EXPECT_EQ(ores, (std::vector<std::string>{"ice", "machine", "cannister", "weapon", "biowaste"}));
}

TEST(Catalogue, FindItemByKeyAndOldName) {
  Game& g = newGame();
  const std::map<std::string, std::string> found = {
      {"metal1", "neutronium_plate"}, {"neutronium_plate", "neutronium_plate"}, {"oreMachine", "machine"},
      {"ice", "ice"},                 {"sleepPod", "zero_tau_pod"},             {"circuitboard", "organic_circuit"},
  };
  for (auto& [name, key] : found) {
    Handle<Item> item = g.findItem(name);
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(item->name, key);
  }
  for (auto& item : g.items.vals())
    for (auto& old : item.oldNames) EXPECT_EQ(g.findItem(old), Handle<Item>(item)) << old;

  // Sizes are taken first because a lookup that misses must not add a record, as indexing `items`
  // does. The misses cover the empty name, wrong case, and names one character shorter and longer
  // than the old name metal1.
  auto items = g.items.size(), redirects = g.itemRedirect.size();
  for (const char* missing : {"", "Ice", "metal", "metal10", "zzz"}) EXPECT_FALSE(g.findItem(missing)) << missing;
  EXPECT_EQ(g.items.size(), items);
  EXPECT_EQ(g.itemRedirect.size(), redirects);
}

TEST(Catalogue, RedirectTables) {
  Game& g = newGame();
  EXPECT_EQ(g.itemRedirect.size(), 95u);
  EXPECT_EQ(g.recipeRedirect.size(), 30u);
  ASSERT_TRUE(g.recipeRedirect.find("washing"));
  EXPECT_EQ((*g.recipeRedirect.find("washing"))->name, "machine_washing");
  EXPECT_EQ((*g.recipeRedirect.find("fluids1"))->name, "fluids1");
  EXPECT_FALSE(g.recipeRedirect.find("Washing"));
  for (auto& spec : g.specs.vals()) {
    ASSERT_TRUE(g.specRedirect.find(spec.name));
    EXPECT_EQ(*g.specRedirect.find(spec.name), Handle<Spec>(spec));
  }
}

TEST(Catalogue, NewRecordDefaults) {
  // Without init() the tables are empty, so indexing with a new key creates a blank record. A
  // blank recipe is unlocked, while the next test expects each recipe of a built game to be
  // locked.
  Game g;
  Item& item = g.items["unfilled"];
  EXPECT_EQ(item.id, 0);
  EXPECT_EQ(item.mass, 1);
  EXPECT_EQ(item.stackSize, 100);
  EXPECT_EQ(item.color, 0u);
  EXPECT_EQ(item.category, Item::Category::Resource);
  EXPECT_EQ(item.beam, Beam::None);
  EXPECT_FALSE(item.ore);
  Recipe& recipe = g.recipes["unfilled"];
  EXPECT_FALSE(recipe.locked);
  EXPECT_EQ(recipe.ticks, 0u);
}

TEST(Catalogue, RecipesAllLockedAndComplete) {
  Game& g = newGame();
  for (auto& recipe : g.recipes.vals()) {
    SCOPED_TRACE(recipe.name);
    EXPECT_TRUE(recipe.locked);
    EXPECT_FALSE(recipe.inputs.empty());
    EXPECT_FALSE(recipe.outputs.empty());
    EXPECT_GT(recipe.beams.size(), 0u);
    EXPECT_NE(recipe.title, recipe.name);
    for (Beam beam : recipe.beams) EXPECT_TRUE(beam >= Beam::Red && beam <= Beam::Yellow);
  }
}

// Turns stacks into plain pairs of count and name, keeping their order, so a row can be compared
// with a literal list and a failure prints readable values.
std::vector<std::pair<int, std::string>> stacks(const std::vector<Stack>& list) {
  std::vector<std::pair<int, std::string>> out;
  for (auto& s : list) out.push_back({s.count, s.item->name});
  return out;
}

TEST(Catalogue, RecipeRowsAsTabled) {
  Game& g = newGame();
  using V = std::vector<std::pair<int, std::string>>;

  const Recipe& replication = *g.recipes.find("replication1");
  EXPECT_EQ(replication.title, "Replication I");
  EXPECT_EQ(replication.ticks, 420u);
  EXPECT_EQ(std::vector<Beam>(replication.beams.begin(), replication.beams.end()), (std::vector<Beam>{Beam::Blue, Beam::Yellow}));
  EXPECT_EQ(stacks(replication.inputs), (V{{1, "organic_circuit"}, {1, "protomolecule_cluster"}, {1, "cannister"}, {1, "ai_candle"}}));
  EXPECT_EQ(stacks(replication.outputs), (V{{2, "protomolecule_cluster"}, {1, "bobmonium_powder"}, {1, "thiotimoline_solution"}, {1, "sludge"}}));
  // Two of the four outputs carry a weight. For an output without one find() returns null, which
  // the check on protomolecule_cluster relies on.
  EXPECT_EQ(replication.weights.size(), 2u);
  EXPECT_EQ(*replication.weights.find(g.findItem("bobmonium_powder")), 20);
  EXPECT_EQ(*replication.weights.find(g.findItem("thiotimoline_solution")), 20);
  EXPECT_FALSE(replication.weights.find(g.findItem("protomolecule_cluster")));
  EXPECT_EQ(names(replication.oldNames), std::vector<std::string>{"replication1"});

  const Recipe& sorting = *g.recipes.find("crypto_sorting");
  EXPECT_FALSE(sorting.weights.find(g.findItem("junk")));
  EXPECT_EQ(*sorting.weights.find(g.findItem("crypto_wallet")), 20);
  EXPECT_EQ(*sorting.weights.find(g.findItem("scrith_wire")), 5);

  const Recipe& cracking = *g.recipes.find("crypto_cracking");
  EXPECT_EQ(stacks(cracking.outputs), (V{{1, "cryptocoin"}}));
  EXPECT_EQ(*cracking.weights.find(g.findItem("cryptocoin")), 30);
  EXPECT_EQ(cracking.ticks, 1200u);

  const Recipe& materials = *g.recipes.find("materials1");
  EXPECT_TRUE(materials.beams.has(Beam::Red));
  EXPECT_TRUE(materials.beams.has(Beam::Blue));
  EXPECT_EQ(materials.beams.size(), 2u);

  const Recipe& washing = *g.recipes.find("machine_washing");
  EXPECT_EQ(stacks(washing.inputs), (V{{1, "machine"}, {1, "ice"}}));
  EXPECT_EQ(stacks(washing.outputs), (V{{1, "machine_clean"}, {1, "dirt"}}));
  EXPECT_EQ(washing.ticks, 60u);
  EXPECT_EQ(names(washing.oldNames), std::vector<std::string>{"washing"});
}

// runTicks() takes ticks times speed off the run, rounded to a whole tick, and stops at 1. 60
// ticks at 0.25 save 15 and leave 45; at speed 3 the saving of 180 exceeds the run, so the result
// is 1 and not a wrapped unsigned number. The raw value 26214 is just under 0.4: 2400 ticks save
// 959.985, rounded to 960, which leaves 1440.
TEST(Catalogue, RunTicksShrinkWithRecipeSpeed) {
  Recipe recipe;
  struct Case {
    uint32_t ticks;
    fixed speed;
    uint32_t expected;
  };
  const Case cases[] = {
      {60, fixed(0), 60},       {60, fixed(0.25), 45},   {60, fixed(1), 1},
      {60, fixed(3), 1},        {10, fixed(0.25), 7},  // 2.5 saved rounds up to 3
      {2400, fixed::from_raw_value(26214), 1440},
  };
  for (const auto& c : cases) {
    recipe.ticks = c.ticks;
    EXPECT_EQ(recipe.runTicks(c.speed), c.expected) << c.ticks << " " << c.speed;
  }
}

TEST(Catalogue, EveryTitleFilled) {
  Game& g = newGame();
  for (auto& recipe : g.recipes.vals()) EXPECT_FALSE(recipe.title.empty());
  for (auto& spec : g.specs.vals()) EXPECT_FALSE(spec.title.empty()) << spec.name;
  // Goals use their name as the title, unlike items and recipes, whose title must differ from the
  // key.
  for (auto& goal : g.goals) EXPECT_EQ(goal.title, goal.name);
}

// A new game after the old one is gone hands out the same ids and redirects.
TEST(Catalogue, SecondGameIsIdentical) {
  // Copies names, ids and redirects into strings, so the first snapshot stays usable after its
  // game is destroyed.
  auto snapshot = [](Game& g) {
    std::vector<std::string> out;
    for (auto& item : g.items.vals()) out.push_back(item.name + "#" + std::to_string(item.id) + "#" + item.order);
    for (auto [name, item] : g.itemRedirect.each()) out.push_back("item:" + name + ">" + item->name);
    for (auto [name, recipe] : g.recipeRedirect.each()) out.push_back("recipe:" + name + ">" + recipe->name);
    for (auto [name, spec] : g.specRedirect.each()) out.push_back("spec:" + name + ">" + spec->name);
    for (auto ore : g.ores) out.push_back("ore:" + ore->name);
    for (auto spec : g.miners) out.push_back("miner:" + spec->name);
    for (auto spec : g.emitters) out.push_back("emitter:" + spec->name);
    return out;
  };
  auto first = snapshot(newGame());
  // newGame() constructs the new game before the assignment frees the old one. Resetting here
  // makes the second build run with the first game already gone.
  game.reset();
  auto second = snapshot(newGame());
  EXPECT_EQ(first, second);
}

TEST(Colour, PacksRgbaLiterals) {
  EXPECT_EQ(ImGui::ImColorLinear(0x3399FFFF), IM_COL32(0x33, 0x99, 0xFF, 0xFF));
  EXPECT_EQ(ImGui::ImColorLinear(0x12345600), IM_COL32(0x12, 0x34, 0x56, 0x00));
}

TEST(Colour, ScalesAlphaByTheStyle) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetStyle().Alpha = 0.5f;
  // Half of 255 is 127.5, which rounds up to 0x80.
  EXPECT_EQ(ImGui::ImColorLinear(0xFFFFFFFF), IM_COL32(0xFF, 0xFF, 0xFF, 0x80));
  ImGui::DestroyContext(context);
  // With the context destroyed there is no style to read, so alpha must come back unchanged.
  EXPECT_EQ(ImGui::ImColorLinear(0xFFFFFFFF), IM_COL32(0xFF, 0xFF, 0xFF, 0xFF));
}

}  // namespace
