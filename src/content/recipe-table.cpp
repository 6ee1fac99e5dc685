// The built-in recipes, in creation order. Every one starts locked; goals
// unlock them.

#include <initializer_list>
#include <vector>

#include "content/game.h"

namespace {

// The count comes first, so {2, "biowaste"} reads as two biowaste. There is no weight here, since
// chances apply to outputs alone.
struct In {
  int count;
  const char* item;
};

// An output with a weight is yielded with that chance in percent; 0 means every run.
struct Out {
  // For a weighted output this is the amount yielded when the chance comes up, not an average: {1,
  // "cryptocoin", 30} gives one coin in about 30 of 100 runs.
  int count;
  const char* item;
  // The default lets a certain output leave the number out, as in {1, "dirt"}. The weights of a
  // recipe need not add up to 100: those of crypto_sorting are 20, 10, 10 and 5, which make 45.
  int weight = 0;
};

// Filled by position like the item rows, so the field order must match the columns. The lists are
// vectors because their lengths differ from row to row.
struct RecipeRow {
  const char* name;
  const char* title;
  // Length of a run before upgrades; Recipe::runTicks shortens it.
  unsigned ticks;
  std::vector<Beam> beams;
  std::vector<In> inputs;
  std::vector<Out> outputs;
  // Required in this table, unlike an item's: add inserts it without testing for null. A recipe
  // whose name has not changed repeats it, as fluids1 does.
  const char* oldName;
};

using enum Beam;

}  // namespace

// Turns the item names of the rows into handles, so initItems must have filled the catalogue
// first. initSpecs in turn looks recipes up by the names set here. The stacks are appended to
// whatever a recipe already holds, so running this twice on the same game would list its inputs
// and outputs twice.
void Game::initRecipes() {
  auto add = [&](const RecipeRow& row) {
    // The name is the key, so it must be unique in the table; a second row with the same name
    // would add its stacks to the first recipe.
    Recipe& recipe = recipes[row.name];
    recipe.name = row.name;
    recipe.oldNames.insert(row.oldName);
    // Set explicitly because a Recipe starts out unlocked by default.
    recipe.locked = true;
    recipe.title = row.title;
    recipe.ticks = row.ticks;
    // The colours are needed together, not as alternatives: asi_training runs under Cyan, Magenta
    // and Yellow at once.
    for (Beam beam : row.beams) recipe.beams.insert(beam);
    // The name must be spelt exactly as in item-table.cpp, since the lookup is the same one that
    // initItems creates its entries with.
    for (const In& in : row.inputs) recipe.inputs.push_back({items[in.item], in.count});
    for (const Out& out : row.outputs) {
      // Looked up once and used twice, for the stack and as the key of the weight. As weights are
      // kept per item and not per stack, an item should stand at most once among the outputs of a
      // recipe.
      Handle<Item> item = items[out.item];
      recipe.outputs.push_back({item, out.count});
      // A zero is left out on purpose: a missing entry is how Recipe marks an output that comes
      // with each run, while a stored 0 would read as a chance of nothing.
      if (out.weight) recipe.weights[item] = out.weight;
    }
  };

  // The rows form a chain that must stay reachable from the ores. machine_washing and fluids1 need
  // nothing but ores, and fluids1 yields the solution that weapon_cleaning uses. One asi_candle
  // takes five agi_candle, hence 25 ai_candle, before counting those burnt for its other inputs.
  // It also takes five knife_missile, which come from munitions_recovery1 alone at 20 percent, so
  // about 25 runs. Sorting recipes hand back part of their bulk input: crypto_sorting takes 3 junk
  // and returns 2, a net use of 1.
  for (const RecipeRow& row : {
    //        name                   title                   ticks beams                   inputs                                                                                   outputs                                                                                                                              old name
    RecipeRow{"machine_washing",     "Machine Washing",      60,   {Green},                {{1, "machine"}, {1, "ice"}},                                                            {{1, "machine_clean"}, {1, "dirt"}},                                                                                                 "washing"},
    RecipeRow{"fluids1",             "Fluids I",             120,  {Yellow},               {{1, "cannister"}, {1, "ice"}},                                                          {{1, "fraudulin_oil"}, {1, "thiotimoline_solution"}, {1, "sludge"}},                                                                 "fluids1"},
    RecipeRow{"weapon_cleaning",     "Weapon Cleaning",      60,   {Red},                  {{1, "weapon"}, {1, "thiotimoline_solution"}},                                           {{1, "weapon_clean"}, {1, "dirt"}},                                                                                                  "weaponCleaning"},
    RecipeRow{"bio1",                "Bio I",                120,  {Cyan},                 {{1, "biowaste"}, {1, "fraudulin_oil"}},                                                 {{1, "organic_circuit"}, {1, "dirt"}, {1, "sludge"}},                                                                                "bio1"},
    RecipeRow{"ai_training",         "AI Training",          120,  {Magenta},              {{1, "machine_clean"}, {1, "weapon_clean"}, {1, "organic_circuit"}},                     {{1, "ai_candle"}},                                                                                                                  "aiTraining"},
    RecipeRow{"materials1",          "Materials I",          180,  {Red, Blue},            {{2, "machine_clean"}, {2, "fraudulin_oil"}, {1, "ai_candle"}},                          {{1, "neutronium_plate"}, {1, "xenonite_sheet"}, {1, "junk"}},                                                                       "materials1"},
    RecipeRow{"electronics1",        "Electronics I",        180,  {Green, Blue},          {{2, "weapon_clean"}, {1, "fraudulin_oil"}, {1, "ai_candle"}},                           {{1, "logic_pool"}, {1, "organic_circuit"}, {1, "junk"}},                                                                            "electronics1"},
    RecipeRow{"bio2",                "Bio II",               240,  {Red, Green},           {{2, "biowaste"}, {2, "thiotimoline_solution"}, {2, "xenonite_sheet"}, {1, "ai_candle"}}, {{1, "protomolecule_cluster"}, {1, "fraudulin_oil"}, {2, "sludge"}},                                                            "bio2"},
    RecipeRow{"replication1",        "Replication I",        420,  {Blue, Yellow},         {{1, "organic_circuit"}, {1, "protomolecule_cluster"}, {1, "cannister"}, {1, "ai_candle"}}, {{2, "protomolecule_cluster"}, {1, "bobmonium_powder", 20}, {1, "thiotimoline_solution", 20}, {1, "sludge"}},                  "replication1"},
    RecipeRow{"agi_training",        "AGI Training",         600,  {Magenta, Yellow},      {{5, "neutronium_plate"}, {5, "logic_pool"}, {5, "protomolecule_cluster"}, {5, "ai_candle"}}, {{1, "agi_candle"}},                                                                                                            "agiTraining"},
    RecipeRow{"materials2",          "Materials II",         360,  {Cyan, Yellow},         {{3, "weapon_clean"}, {3, "cannister"}, {3, "thiotimoline_solution"}, {1, "agi_candle"}}, {{1, "naquadah_chunk"}, {1, "dysonium_wafer"}, {1, "tritanium_shard"}, {1, "junk"}},                                        "materials2"},
    RecipeRow{"electronics2",        "Electronics II",       360,  {Magenta, Yellow},      {{3, "machine_clean"}, {3, "biowaste"}, {3, "thiotimoline_solution"}, {1, "agi_candle"}}, {{1, "positronic_brain"}, {5, "cortical_stack"}, {1, "junk"}},                                                               "electronics2"},
    RecipeRow{"asi_training",        "ASI Training",         2400, {Cyan, Magenta, Yellow}, {{5, "cortical_stack"}, {5, "positronic_brain"}, {5, "tritanium_shard"}, {5, "knife_missile"}, {5, "agi_candle"}}, {{1, "asi_candle"}},                                                                      "asiTraining"},
    RecipeRow{"crypto_sorting",      "Crypto Sorting",       180,  {Yellow},               {{1, "ai_candle"}, {1, "fraudulin_oil"}, {3, "junk"}},                                   {{2, "junk"}, {1, "crypto_wallet", 20}, {1, "quantonium_blob", 10}, {1, "protomolecule_cluster", 10}, {1, "scrith_wire", 5}},        "cryptoSorting"},
    RecipeRow{"crypto_cracking",     "Crypto Cracking",      1200, {Blue, Yellow},         {{1, "crypto_wallet"}, {6, "cortical_stack"}, {1, "agi_candle"}},                        {{1, "cryptocoin", 30}},                                                                                                             "cryptoCracking"},
    RecipeRow{"database_recovery",   "Database Recovery",    540,  {Green, Magenta},       {{1, "agi_candle"}, {1, "protomolecule_cluster"}, {9, "junk"}},                          {{5, "junk"}, {1, "ancient_database", 20}, {1, "bobmonium_powder", 10}, {1, "dysonium_wafer", 10}, {1, "xenonite_sheet", 5}},        "databaseRecovery"},
    RecipeRow{"component_recovery1", "Component Recovery I", 180,  {Red, Magenta},         {{1, "ai_candle"}, {7, "junk"}},                                                         {{5, "junk"}, {1, "niling_dsink", 20}, {1, "effector_module", 20}, {1, "cortical_stack", 20}, {1, "neutronium_plate", 5}},           "componentRecovery1"},
    RecipeRow{"munitions_recovery1", "Munitions Recovery I", 180,  {Red, Cyan},            {{1, "ai_candle"}, {1, "protomolecule_cluster"}, {7, "junk"}},                           {{5, "junk"}, {1, "knife_missile", 20}, {1, "dradis_unit", 10}, {1, "niling_dsink", 10}, {1, "naquadah_chunk", 5}},                  "munitionsRecovery1"},
    RecipeRow{"munitions_recovery2", "Munitions Recovery II", 420, {Cyan, Yellow},         {{1, "agi_candle"}, {5, "ice"}, {15, "dirt"}},                                           {{10, "dirt"}, {1, "nano_missile", 20}, {1, "neuralyser_bulb", 10}, {1, "bobmonium_powder", 10}, {1, "tritanium_shard", 10}, {1, "scrith_wire", 5}}, "munitionsRecovery2"},
  }) add(row);
}
