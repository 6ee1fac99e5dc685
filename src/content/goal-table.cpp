// The progression, in order. The first four goals are the tutorial.

#include <vector>

#include "content/game.h"

namespace {

// Count comes first to suit the table's reading order; initGoals swaps the two when it builds a
// Stack.
struct Delivery {
  int count;
  const char* item;
};

// One table row, living only while initGoals runs. The strings are keys into the items, recipes
// and specs tables, and any of the lists may be empty.
struct GoalRow {
  const char* name;
  bool tutorial;
  std::vector<Delivery> stacks;
  std::vector<const char*> recipes;
  std::vector<const char*> specs;
};

// Names for the flag column, so that a row reads "tutorial" or "no" rather than true or false.
constexpr bool tutorial = true, no = false;

}  // namespace

// Appends to goals without clearing it, so it must run once only. It must also run after the item,
// recipe and building type builders, because rows are turned into handles to their records. Row
// order is the order of play, since Game::current is an index into goals.
void Game::initGoals() {
  auto add = [&](const GoalRow& row) {
    // Title stays empty here and Game::init later fills it with the name; met keeps its default of
    // false.
    Goal& goal = goals.emplace_back();
    goal.name = row.name;
    goal.tutorial = row.tutorial;
    for (const Delivery& d : row.stacks) goal.stacks.push_back({items[d.item], d.count});
    // What a row lists is unlocked when its goal is passed, not when it becomes current. For
    // example, toGoal(1) meets "Samples I", which unlocks machine_washing and the washer, and
    // makes "Washing I" current. Whatever a goal's deliveries need should therefore be unlocked by
    // an earlier row or be open from the start.
    for (const char* key : row.recipes) goal.recipes.insert(&recipes[key]);
    for (const char* key : row.specs) goal.specs.insert(&specs[key]);
  };

  // Goals 6 and 7 ask for nano missiles although no goal unlocks their only recipe.
  for (const GoalRow& row : {
    //      name            tutorial  deliveries                                                                                   recipes unlocked                                                                                                         building types unlocked
    GoalRow{"Samples I",    tutorial, {{50, "ice"}, {50, "machine"}},                                                              {"machine_washing"},                                                                                                     {"washer", "dump", "belt-splitter"}},
    GoalRow{"Washing I",    tutorial, {{100, "machine_clean"}},                                                                    {"fluids1"},                                                                                                             {"chemplant", "emitter-brancher", "emitter-combiner"}},
    GoalRow{"Fluids I",     tutorial, {{100, "fraudulin_oil"}, {100, "thiotimoline_solution"}},                                    {"weapon_cleaning", "bio1"},                                                                                             {"belt-launcher", "belt-catcher"}},
    GoalRow{"Washing II",   tutorial, {{100, "weapon_clean"}, {100, "organic_circuit"}},                                           {"ai_training"},                                                                                                         {"computer", "emitter-separater", "monorail_tower", "warehouse"}},
    GoalRow{"Training I",   no,       {{500, "ai_candle"}},                                                                        {"materials1", "electronics1", "bio2", "agi_training", "crypto_sorting", "munitions_recovery1", "replication1"},         {"disassembler", "classifier"}},
    GoalRow{"Training II",  no,       {{1000, "agi_candle"}, {1000, "crypto_wallet"}, {1000, "knife_missile"}},                     {"materials2", "electronics2", "asi_training", "crypto_cracking", "database_recovery"},                                 {"control_panel", "wifi_tower"}},
    GoalRow{"Training III", no,       {{10000, "asi_candle"}, {10000, "cryptocoin"}, {10000, "nano_missile"}, {10000, "ancient_database"}}, {},                                                                                                                   {}},
    GoalRow{"Huge",         no,       {{1000000, "asi_candle"}, {1000000, "cryptocoin"}, {1000000, "nano_missile"}, {1000000, "ancient_database"}}, {},                                                                                                           {}},
  }) add(row);
}
