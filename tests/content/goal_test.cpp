/*
 * Walks a new game through its eight goals and checks what toGoal() changes. Moving forward to
 * goal k marks the goals before it as met and applies their unlocks to the recipe and spec
 * records, while the goal arrived at stays unmet. A target past the end stops at the last goal
 * with everything met, and moving back undoes nothing. The effects are read through the `locked`
 * flags and metFlags().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/new-game.h"

namespace {

bool recipeLocked(Game& g, const char* key) { return g.recipes.find(key)->locked; }
bool specLocked(Game& g, const char* key) { return g.specs.find(key)->locked; }

std::vector<bool> metFlags(const Game& g) {
  std::vector<bool> out;
  for (auto& goal : g.goals) out.push_back(goal.met);
  return out;
}

TEST(Goals, NewGame) {
  Game& g = newGame();
  const std::vector<std::string> expected = {"Samples I",  "Washing I",  "Fluids I",     "Washing II",
                                             "Training I", "Training II", "Training III", "Huge"};
  ASSERT_EQ(g.goals.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(g.goals[i].name, expected[i]);
    // The first four goals form the tutorial. SkippingTheTutorial depends on them being an
    // unbroken run from the start.
    EXPECT_EQ(g.goals[i].tutorial, i < 4);
    EXPECT_FALSE(g.goals[i].met);
  }
  EXPECT_EQ(g.goal().name, "Samples I");
  ASSERT_EQ(g.goal().stacks.size(), 2u);
  EXPECT_EQ(g.goal().stacks[0].item->name, "ice");
  EXPECT_EQ(g.goal().stacks[0].count, 50);
  EXPECT_EQ(g.goal().stacks[1].item->name, "machine");
  EXPECT_EQ(g.goal().stacks[1].count, 50);
  EXPECT_EQ(g.goals[7].stacks.back().count, 1000000);
  EXPECT_EQ(g.goals[7].stacks.back().item->name, "ancient_database");
  EXPECT_TRUE(recipeLocked(g, "machine_washing"));
  EXPECT_TRUE(specLocked(g, "washer"));
}

TEST(Goals, DeliveriesAsTabled) {
  Game& g = newGame();
  auto deliveries = [](const Goal& goal) {
    std::string out;
    for (const Stack& s : goal.stacks) out += std::to_string(s.count) + " " + s.item->name + ";";
    return out;
  };
  const std::vector<std::string> expected = {
      "50 ice;50 machine;",
      "100 machine_clean;",
      "100 fraudulin_oil;100 thiotimoline_solution;",
      "100 weapon_clean;100 organic_circuit;",
      "500 ai_candle;",
      "1000 agi_candle;1000 crypto_wallet;1000 knife_missile;",
      "10000 asi_candle;10000 cryptocoin;10000 nano_missile;10000 ancient_database;",
      "1000000 asi_candle;1000000 cryptocoin;1000000 nano_missile;1000000 ancient_database;",
  };
  ASSERT_EQ(g.goals.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(deliveries(g.goals[i]), expected[i]) << g.goals[i].name;
}

TEST(Goals, ForwardUnlocksEarlierGoals) {
  Game& g = newGame();
  // Goal 0 is the one goal before goal 1, so its unlocks are applied, while those of goal 1
  // itself, fluids1 and chemplant, have to wait.
  g.toGoal(1);
  EXPECT_EQ(g.current, 1u);
  EXPECT_EQ(g.goal().name, "Washing I");
  EXPECT_FALSE(g.goal().met);
  EXPECT_TRUE(g.goals[0].met);
  EXPECT_FALSE(recipeLocked(g, "machine_washing"));
  for (const char* spec : {"washer", "dump", "belt-splitter"}) EXPECT_FALSE(specLocked(g, spec)) << spec;
  EXPECT_TRUE(recipeLocked(g, "fluids1"));
  EXPECT_TRUE(specLocked(g, "chemplant"));
}

TEST(Goals, ToFirstGoalChangesNothing) {
  Game& g = newGame();
  g.toGoal(0);
  EXPECT_EQ(g.current, 0u);
  EXPECT_EQ(metFlags(g), std::vector<bool>(8, false));
  for (auto& recipe : g.recipes.vals()) EXPECT_TRUE(recipe.locked) << recipe.name;
}

TEST(Goals, BeyondTheEndMeetsEverything) {
  // 8 is one past the last index and 100 is far past it; both must end on goal 7 with that goal
  // met too.
  for (size_t target : {size_t(8), size_t(100)}) {
    Game& g = newGame();
    g.toGoal(target);
    EXPECT_EQ(g.current, 7u);
    EXPECT_EQ(g.goal().name, "Huge");
    EXPECT_EQ(metFlags(g), std::vector<bool>(8, true));
    // No goal unlocks these two.
    EXPECT_TRUE(recipeLocked(g, "component_recovery1"));
    EXPECT_TRUE(recipeLocked(g, "munitions_recovery2"));
    int unlocked = 0;
    for (auto& recipe : g.recipes.vals()) unlocked += !recipe.locked;
    // The 19 recipes less the two that no goal unlocks.
    EXPECT_EQ(unlocked, 17);
  }
}

TEST(Goals, BackwardNeverRelocks) {
  Game& g = newGame();
  g.toGoal(6);
  // Going to 6 met goals 0 to 5. Coming back to 4 moves `current` alone: goals 4 and 5 stay met,
  // and what they unlocked stays open.
  g.toGoal(4);
  EXPECT_EQ(g.current, 4u);
  EXPECT_TRUE(g.goals[4].met);
  EXPECT_TRUE(g.goals[5].met);
  EXPECT_FALSE(recipeLocked(g, "materials1"));
  EXPECT_FALSE(recipeLocked(g, "asi_training"));
  EXPECT_FALSE(specLocked(g, "wifi_tower"));
}

// Cumulative unlocks: reaching goal k applies exactly the goals before it.
TEST(Goals, UnlocksPerGoal) {
  // Row j lists what goal j unlocks; the last two goals unlock nothing. The size checks in the
  // loop catch an unlock that is missing from these rows.
  const std::vector<std::vector<const char*>> recipes = {
      {"machine_washing"},
      {"fluids1"},
      {"weapon_cleaning", "bio1"},
      {"ai_training"},
      {"materials1", "electronics1", "bio2", "agi_training", "crypto_sorting", "munitions_recovery1", "replication1"},
      {"materials2", "electronics2", "asi_training", "crypto_cracking", "database_recovery"},
      {},
      {},
  };
  const std::vector<std::vector<const char*>> specs = {
      {"washer", "dump", "belt-splitter"},
      {"chemplant", "emitter-brancher", "emitter-combiner"},
      {"belt-launcher", "belt-catcher"},
      {"computer", "emitter-separater", "monorail_tower", "warehouse"},
      {"disassembler", "classifier"},
      {"control_panel", "wifi_tower"},
      {},
      {},
  };
  // k runs to 8, one past the last goal, to cover the state where everything is applied. Each k
  // needs a fresh game because unlocks are not taken back.
  for (size_t k = 0; k <= 8; k++) {
    SCOPED_TRACE(k);
    Game& g = newGame();
    g.toGoal(k);
    for (size_t j = 0; j < 8; j++) {
      // Row j is still locked exactly when k has not passed it: at k = 2, rows 0 and 1 are open
      // and row 2 onward is locked.
      for (const char* key : recipes[j]) EXPECT_EQ(recipeLocked(g, key), j >= k) << key;
      for (const char* key : specs[j]) EXPECT_EQ(specLocked(g, key), j >= k) << key;
      EXPECT_EQ(g.goals[j].recipes.size(), recipes[j].size());
      EXPECT_EQ(g.goals[j].specs.size(), specs[j].size());
    }
  }
}

TEST(Goals, SkippingTheTutorial) {
  // The loop ends at index 4, the first goal without the tutorial flag. It relies on toGoal()
  // advancing `current` each time.
  Game& g = newGame();
  while (g.goal().tutorial) g.toGoal(g.current + 1);
  EXPECT_EQ(g.goal().name, "Training I");
  EXPECT_FALSE(g.goal().met);
  EXPECT_EQ(metFlags(g), (std::vector<bool>{true, true, true, true, false, false, false, false}));
  EXPECT_FALSE(recipeLocked(g, "ai_training"));
  EXPECT_FALSE(specLocked(g, "warehouse"));
  EXPECT_TRUE(recipeLocked(g, "materials1"));
}

}  // namespace
