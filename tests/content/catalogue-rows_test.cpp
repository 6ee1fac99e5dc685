// Every row of the catalogue's tables against a table of its own: keys and
// old names are what saved games refer to, so a renamed one must fail here.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/color.h"
#include "content/content-test-util.h"
#include "content/new-game.h"

namespace {

using Names = std::vector<std::string>;
using Counts = std::vector<std::pair<int, std::string>>;


// Takes any range of handles whose target has a name. Sorting removes the container's own
// iteration order from the comparison, so the other side must go through sorted() too. An empty
// set gives an empty list, as the last two goals expect.
template <typename Set>
Names sortedNames(const Set& handles) {
  Names out;
  for (const auto& h : handles) out.push_back(h->name);
  std::sort(out.begin(), out.end());
  return out;
}

// Takes its argument by value because the rows are const: the copy is sorted and the table keeps
// its written order.
Names sorted(Names v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Keeps the order of the stacks, so a comparison with a row fails when the same stacks come in
// another order. The inputs of machine_washing become {1, "machine"}, {1, "ice"}. Every stack
// needs its item set, since the name is read through it.
Counts counts(const std::vector<Stack>& stacks) {
  Counts out;
  for (const Stack& s : stacks) out.push_back({s.count, s.item->name});
  return out;
}

// Table colours are written as red, green, blue, alpha from the high byte down, and IM_COL32 puts
// them in the order ImGui uses. 0x3399FFFF gives red 0x33, green 0x99, blue 0xFF and alpha 0xFF.
// The first shift needs no mask, as it leaves only the top eight bits of an unsigned value.
ImU32 rgba(uint32_t c) { return IM_COL32(c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The rows fill this by position, so a field that is moved or inserted here has to move in every
// row as well.
struct ItemRow {
  // In the table the ids run from 1 to 51 in byte order of the keys: agi_candle is 1 and
  // zero_tau_pod 51, and crypto_wallet (12) precedes cryptocoin (13) because an underscore sorts
  // before a lowercase letter. The rows themselves are grouped by category instead.
  int id;
  const char* key;
  const char* title;
  Item::Category category;
  // No two rows of one category share this text, but different categories do: ice and dirt both
  // have "a".
  const char* order;
  // Resource and Waste rows have mass 2 and stack size 50, the others 1 and 100, so a full stack
  // comes to a mass of 100 either way.
  int mass, stackSize;
  // Not the same as being a Resource: machine_clean and weapon_clean are Resources with ore false,
  // and they keep the beam of the item they are named after.
  bool ore;
  Beam beam;
  // Holds the colour as written in the table. It goes through the function of the same name before
  // it is compared with the item's ImU32.
  uint32_t rgba;
  // Cannot identify an item, since several rows share one: plate.png serves most of the metals and
  // sheets.
  const char* icon;
  Names oldNames;
};

TEST(CatalogueRows, EveryItemRow) {
  Game& g = newGame();
  using C = Item::Category;
  const ItemRow rows[] = {
      {22, "ice", "Ice", C::Resource, "a", 2, 50, true, Beam::Blue, 0xFFFFFFFF, "ore.png", {}},
      {27, "machine", "Machine", C::Resource, "b", 2, 50, true, Beam::Red, 0x3399FFFF, "machine.png", {"oreMachine"}},
      {9, "cannister", "Cannister", C::Resource, "c", 2, 50, true, Beam::Cyan, 0x644117FF, "cannister.png", {"oreFluid"}},
      {48, "weapon", "Weapon", C::Resource, "d", 2, 50, true, Beam::Green, 0xC56A39FF, "tech-weapon.png", {"oreWeapon"}},
      {7, "biowaste", "BioWaste", C::Resource, "e", 2, 50, true, Beam::Magenta, 0xFFFF00FF, "biosludge.png", {"oreBio"}},
      {28, "machine_clean", "Machine (clean)", C::Resource, "ba", 2, 50, false, Beam::Red, 0x3399FFFF, "machine.png", {"cleanMachine"}},
      {49, "weapon_clean", "Weapon (clean)", C::Resource, "da", 2, 50, false, Beam::Green, 0xC56A39FF, "tech-weapon.png", {"cleanWeapon"}},
      {14, "dirt", "Dirt", C::Waste, "a", 2, 50, false, Beam::None, 0xFFFFFFFF, "ore.png", {}},
      {24, "junk", "Junk", C::Waste, "b", 2, 50, false, Beam::None, 0xFFFFFFFF, "junk.png", {}},
      {42, "sludge", "Sludge", C::Waste, "c", 2, 50, false, Beam::None, 0xFFFFFFFF, "biosludge.png", {}},
      {32, "neutronium_plate", "Neutronium Plate", C::Material, "aa", 1, 100, false, Beam::None, 0xFFFFFFFF, "plate.png", {"metal1"}},
      {30, "naquadah_chunk", "Naquadah Chunk", C::Material, "ab", 1, 100, false, Beam::None, 0xFFFFFFFF, "plate.png", {"metal2"}},
      {50, "xenonite_sheet", "Xenonite Sheet", C::Material, "ba", 1, 100, false, Beam::None, 0xFFFFFFFF, "plate.png", {"plastic1"}},
      {39, "quantonium_blob", "Quantonium Blob", C::Material, "bb", 1, 100, false, Beam::None, 0xFFFFFFFF, "flask.png", {"plastic2"}},
      {46, "tritanium_shard", "Tritanium Shard", C::Material, "ca", 1, 100, false, Beam::None, 0xFFFFFFFF, "plate.png", {"ceramic1"}},
      {8, "bobmonium_powder", "Bobmonium Powder", C::Material, "cb", 1, 100, false, Beam::None, 0xFFFFFFFF, "bubbles.png", {"ceramic2"}},
      {16, "dysonium_wafer", "Dysonium Wafer", C::Material, "da", 1, 100, false, Beam::None, 0xFFFFFFFF, "plate.png", {"rubber1"}},
      {47, "vibranium_disc", "Vibranium Disc", C::Material, "db", 1, 100, false, Beam::None, 0xFFFFFFFF, "vibranium.png", {"rubber2"}},
      {19, "fraudulin_oil", "Fraudulin Oil", C::Material, "ea", 1, 100, false, Beam::None, 0xFFFFFFFF, "droplet.png", {"oil1"}},
      {38, "protomolecule_cluster", "Protomolecule Cluster", C::Material, "ga", 1, 100, false, Beam::None, 0xFFFFFFFF, "molecule.png", {"coolant1"}},
      {44, "thiotimoline_solution", "Thiotimoline Solution", C::Material, "fa", 1, 100, false, Beam::None, 0xFFFFFFFF, "droplet.png", {"acid1"}},
      {41, "scrith_wire", "Scrith Wire", C::Material, "ha", 1, 100, false, Beam::None, 0xFFFFFFFF, "wire.png", {"wire1"}},
      {34, "organic_circuit", "Organic Circuitry", C::Component, "ba", 1, 100, false, Beam::None, 0x009900FF, "circuit.png", {"circuitboard"}},
      {26, "logic_pool", "Logic Pool", C::Component, "bb", 1, 100, false, Beam::None, 0x009900FF, "motherboard.png", {"motherboard"}},
      {35, "positronic_brain", "Positronic Brain", C::Component, "bc", 1, 100, false, Beam::None, 0x009900FF, "alien7.png", {"processor"}},
      {11, "cortical_stack", "Cortical Stack", C::Component, "ca", 1, 100, false, Beam::None, 0x644141FF, "cortical-stack.png", {"datadrive"}},
      {12, "crypto_wallet", "Cryptowallet", C::Component, "cb", 1, 100, false, Beam::None, 0xFFFFFFFF, "wallet.png", {"cryptoWallet1"}},
      {3, "ancient_database", "Ancient Database", C::Component, "cc", 1, 100, false, Beam::None, 0x644141FF, "database.png", {"database"}},
      {17, "effector_module", "Effector Module", C::Component, "da", 1, 100, false, Beam::None, 0xFFFFFFFF, "force-field.png", {"field1"}},
      {15, "dradis_unit", "DRADIS Unit", C::Component, "ea", 1, 100, false, Beam::None, 0x009900FF, "sensor.png", {"sensor1"}},
      {33, "niling_dsink", "Niling D-Sink", C::Component, "fa", 1, 100, false, Beam::None, 0xFFFFFFFF, "battery.png", {"battery1"}},
      {25, "knife_missile", "Knife Missile", C::Component, "ga", 1, 100, false, Beam::None, 0xFFFFFFFF, "missile.png", {"missile1"}},
      {29, "nano_missile", "Nano Missile", C::Component, "gb", 1, 100, false, Beam::None, 0xFFFFFFFF, "missile2.png", {"missile2"}},
      {31, "neuralyser_bulb", "Neuralyzer Bulb", C::Component, "ia", 1, 100, false, Beam::None, 0xFFFFFFFF, "laser.png", {"laser1"}},
      {2, "ai_candle", "AI Candle", C::Automation, "aa", 1, 100, false, Beam::None, 0x644141FF, "ai.png", {"aiCandle"}},
      {1, "agi_candle", "AGI Candle", C::Automation, "ab", 1, 100, false, Beam::None, 0x644141FF, "ai.png", {"agiCandle"}},
      {6, "asi_candle", "ASI Candle", C::Automation, "ac", 1, 100, false, Beam::None, 0x644141FF, "ai.png", {"asiCandle"}},
      {43, "sonic_screwdriver", "Sonic Screwdriver", C::Product, "ca", 1, 100, false, Beam::None, 0xFFFFFFFF, "sonic-screwdriver.png", {"sonicScrewdriver"}},
      {21, "hoverboard", "Hoverboard", C::Product, "cb", 1, 100, false, Beam::None, 0xFFFFFFFF, "hoverboard.png", {}},
      {20, "holodeck", "Holodeck", C::Product, "cc", 1, 100, false, Beam::None, 0xFFFFFFFF, "holosphere.png", {}},
      {45, "transporter", "Transporter", C::Product, "cd", 1, 100, false, Beam::None, 0xFFFFFFFF, "transporter.png", {}},
      {51, "zero_tau_pod", "Zero Tau Pod", C::Product, "ce", 1, 100, false, Beam::None, 0xFFFFFFFF, "tau-zero-pod.png", {"sleepPod"}},
      {5, "arc_reactor", "ARC Reactor", C::Product, "da", 1, 100, false, Beam::None, 0xFFFFFFFF, "reactor.png", {"arcReactor"}},
      {18, "eye_of_ra", "Eye of Ra", C::Product, "db", 1, 100, false, Beam::None, 0xFFFFFFFF, "eye-of-ra.png", {"eyeOfRa"}},
      {37, "project_orion", "Project Orion", C::Product, "aa", 1, 100, false, Beam::None, 0xFFFFFFFF, "orion.png", {"drive1"}},
      {40, "quantum_drive", "Quantum Drive", C::Product, "ab", 1, 100, false, Beam::None, 0xFFFFFFFF, "atom.png", {"drive2"}},
      {10, "combat_arbite", "Combat Arbite", C::Product, "ba", 1, 100, false, Beam::None, 0xFFFFFFFF, "robot1.png", {"robot1"}},
      {23, "jaeger_mk3", "Jaeger Mk3", C::Product, "bb", 1, 100, false, Beam::None, 0xFFFFFFFF, "robot2.png", {"robot2"}},
      {36, "power_armor", "Power Armor", C::Product, "ea", 1, 100, false, Beam::None, 0xFFFFFFFF, "armour.png", {"armour1"}},
      {4, "ancient_satellite", "Ancient Satellite", C::Product, "eb", 1, 100, false, Beam::None, 0xFFFFFFFF, "defence-satellite.png", {"defenceSat"}},
      {13, "cryptocoin", "Cryptocoin", C::Product, "za", 1, 100, false, Beam::None, 0xFFFFFFFF, "currency.png", {"cryptoCoin"}},
  };
  // Together with the lookups below this also rules out extra items: the keys in the table are
  // distinct, so if each is found and the sizes agree, nothing is left over.
  ASSERT_EQ(g.items.size(), std::size(rows));
  for (const ItemRow& row : rows) {
    // Adds the key to the message of any check that fails in this pass of the loop, which would
    // otherwise give only the line.
    SCOPED_TRACE(row.key);
    Item* item = g.items.find(row.key);
    // Has to be an ASSERT because the pointer is followed right after. It leaves the whole test,
    // so the rows after a missing key are not checked in that run.
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, row.id);
    EXPECT_EQ(item->title, row.title);
    EXPECT_EQ(item->category, row.category);
    EXPECT_EQ(item->order, row.order);
    EXPECT_EQ(item->mass, row.mass);
    EXPECT_EQ(item->stackSize, row.stackSize);
    EXPECT_EQ(item->ore, row.ore);
    EXPECT_EQ(item->beam, row.beam);
    EXPECT_EQ(item->color, rgba(row.rgba));
    EXPECT_EQ(item->icon, row.icon);
    EXPECT_EQ(names(item->oldNames), row.oldNames);
    // An old name must lead to the same item as the key does: findItem("oreMachine") gives
    // machine. The pointer is wrapped so that both sides are handles.
    for (const std::string& old : row.oldNames) EXPECT_EQ(g.findItem(old), Handle<Item>(item)) << old;
  }

  // The blurbs the players read, as written; every other item but sludge
  // has one of its own.
  const std::pair<const char*, const char*> blurbs[] = {
      {"ice", "The water kind."},
      {"machine", "Old and broken machinery of dubious origin and purpose."},
      {"dirt", "Grit. Gunge. Mud. Belly-button fluff."},
      {"junk", "Stuff we can't figure out yet."},
      {"neutronium_plate", "Strong, dense and usually heavy, depending on its mood."},
      {"ai_candle",
       "Artificial Intelligence. Once lit, will solve a single complex problem before ascending to a higher plane "
       "of existence."},
      {"cryptocoin", "Old currency."},
      {"sludge", ""},
  };
  // The result of find is followed without a check, so a key added to blurbs must also be in the
  // rows above, where the lookup has been asserted.
  for (auto [key, blurb] : blurbs) EXPECT_EQ(g.items.find(key)->blurb, blurb) << key;
}

// Joins two things a recipe keeps apart: the stack in its outputs and the chance in its weights.
struct Output {
  int count;
  const char* key;
  int weight;  // percent; 0 when always yielded
};

// Has no column for locked, because the test expects that of every recipe.
struct RecipeRow {
  const char* key;
  const char* title;
  unsigned ticks;
  // The comparison depends on order. The rows that need several beams all list them in the
  // sequence Red, Green, Blue, Cyan, Magenta, Yellow, and a new row should do the same to match
  // its neighbours.
  std::vector<Beam> beams;
  Counts inputs;
  std::vector<Output> outputs;
  // Exactly one per recipe: the test compares the recipe's list with a list of just this name, so
  // a recipe with none or two would not fit the row. For fluids1 and bio1 it equals the key, so
  // the redirects must also hold a name that leads to itself.
  const char* oldName;
};

TEST(CatalogueRows, EveryRecipeRow) {
  Game& g = newGame();
  const RecipeRow rows[] = {
      {"machine_washing", "Machine Washing", 60, {Beam::Green}, {{1, "machine"}, {1, "ice"}},
       {{1, "machine_clean", 0}, {1, "dirt", 0}}, "washing"},
      {"fluids1", "Fluids I", 120, {Beam::Yellow}, {{1, "cannister"}, {1, "ice"}},
       {{1, "fraudulin_oil", 0}, {1, "thiotimoline_solution", 0}, {1, "sludge", 0}}, "fluids1"},
      {"weapon_cleaning", "Weapon Cleaning", 60, {Beam::Red}, {{1, "weapon"}, {1, "thiotimoline_solution"}},
       {{1, "weapon_clean", 0}, {1, "dirt", 0}}, "weaponCleaning"},
      {"bio1", "Bio I", 120, {Beam::Cyan}, {{1, "biowaste"}, {1, "fraudulin_oil"}},
       {{1, "organic_circuit", 0}, {1, "dirt", 0}, {1, "sludge", 0}}, "bio1"},
      {"ai_training", "AI Training", 120, {Beam::Magenta}, {{1, "machine_clean"}, {1, "weapon_clean"}, {1, "organic_circuit"}},
       {{1, "ai_candle", 0}}, "aiTraining"},
      {"materials1", "Materials I", 180, {Beam::Red, Beam::Blue}, {{2, "machine_clean"}, {2, "fraudulin_oil"}, {1, "ai_candle"}},
       {{1, "neutronium_plate", 0}, {1, "xenonite_sheet", 0}, {1, "junk", 0}}, "materials1"},
      {"electronics1", "Electronics I", 180, {Beam::Green, Beam::Blue}, {{2, "weapon_clean"}, {1, "fraudulin_oil"}, {1, "ai_candle"}},
       {{1, "logic_pool", 0}, {1, "organic_circuit", 0}, {1, "junk", 0}}, "electronics1"},
      {"bio2", "Bio II", 240, {Beam::Red, Beam::Green}, {{2, "biowaste"}, {2, "thiotimoline_solution"}, {2, "xenonite_sheet"}, {1, "ai_candle"}},
       {{1, "protomolecule_cluster", 0}, {1, "fraudulin_oil", 0}, {2, "sludge", 0}}, "bio2"},
      {"replication1", "Replication I", 420, {Beam::Blue, Beam::Yellow}, {{1, "organic_circuit"}, {1, "protomolecule_cluster"}, {1, "cannister"}, {1, "ai_candle"}},
       {{2, "protomolecule_cluster", 0}, {1, "bobmonium_powder", 20}, {1, "thiotimoline_solution", 20}, {1, "sludge", 0}}, "replication1"},
      {"agi_training", "AGI Training", 600, {Beam::Magenta, Beam::Yellow}, {{5, "neutronium_plate"}, {5, "logic_pool"}, {5, "protomolecule_cluster"}, {5, "ai_candle"}},
       {{1, "agi_candle", 0}}, "agiTraining"},
      {"materials2", "Materials II", 360, {Beam::Cyan, Beam::Yellow}, {{3, "weapon_clean"}, {3, "cannister"}, {3, "thiotimoline_solution"}, {1, "agi_candle"}},
       {{1, "naquadah_chunk", 0}, {1, "dysonium_wafer", 0}, {1, "tritanium_shard", 0}, {1, "junk", 0}}, "materials2"},
      {"electronics2", "Electronics II", 360, {Beam::Magenta, Beam::Yellow}, {{3, "machine_clean"}, {3, "biowaste"}, {3, "thiotimoline_solution"}, {1, "agi_candle"}},
       {{1, "positronic_brain", 0}, {5, "cortical_stack", 0}, {1, "junk", 0}}, "electronics2"},
      {"asi_training", "ASI Training", 2400, {Beam::Cyan, Beam::Magenta, Beam::Yellow}, {{5, "cortical_stack"}, {5, "positronic_brain"}, {5, "tritanium_shard"}, {5, "knife_missile"}, {5, "agi_candle"}},
       {{1, "asi_candle", 0}}, "asiTraining"},
      {"crypto_sorting", "Crypto Sorting", 180, {Beam::Yellow}, {{1, "ai_candle"}, {1, "fraudulin_oil"}, {3, "junk"}},
       {{2, "junk", 0}, {1, "crypto_wallet", 20}, {1, "quantonium_blob", 10}, {1, "protomolecule_cluster", 10}, {1, "scrith_wire", 5}}, "cryptoSorting"},
      {"crypto_cracking", "Crypto Cracking", 1200, {Beam::Blue, Beam::Yellow}, {{1, "crypto_wallet"}, {6, "cortical_stack"}, {1, "agi_candle"}},
       {{1, "cryptocoin", 30}}, "cryptoCracking"},
      {"database_recovery", "Database Recovery", 540, {Beam::Green, Beam::Magenta}, {{1, "agi_candle"}, {1, "protomolecule_cluster"}, {9, "junk"}},
       {{5, "junk", 0}, {1, "ancient_database", 20}, {1, "bobmonium_powder", 10}, {1, "dysonium_wafer", 10}, {1, "xenonite_sheet", 5}}, "databaseRecovery"},
      {"component_recovery1", "Component Recovery I", 180, {Beam::Red, Beam::Magenta}, {{1, "ai_candle"}, {7, "junk"}},
       {{5, "junk", 0}, {1, "niling_dsink", 20}, {1, "effector_module", 20}, {1, "cortical_stack", 20}, {1, "neutronium_plate", 5}}, "componentRecovery1"},
      {"munitions_recovery1", "Munitions Recovery I", 180, {Beam::Red, Beam::Cyan}, {{1, "ai_candle"}, {1, "protomolecule_cluster"}, {7, "junk"}},
       {{5, "junk", 0}, {1, "knife_missile", 20}, {1, "dradis_unit", 10}, {1, "niling_dsink", 10}, {1, "naquadah_chunk", 5}}, "munitionsRecovery1"},
      {"munitions_recovery2", "Munitions Recovery II", 420, {Beam::Cyan, Beam::Yellow}, {{1, "agi_candle"}, {5, "ice"}, {15, "dirt"}},
       {{10, "dirt", 0}, {1, "nano_missile", 20}, {1, "neuralyser_bulb", 10}, {1, "bobmonium_powder", 10}, {1, "tritanium_shard", 10}, {1, "scrith_wire", 5}}, "munitionsRecovery2"},
  };
  // Stops before the rows are compared if a recipe was added or removed without its row here.
  ASSERT_EQ(g.recipes.size(), std::size(rows));
  for (const RecipeRow& row : rows) {
    SCOPED_TRACE(row.key);
    Recipe* recipe = g.recipes.find(row.key);
    ASSERT_TRUE(recipe);
    EXPECT_EQ(recipe->title, row.title);
    EXPECT_EQ(recipe->ticks, row.ticks);
    EXPECT_TRUE(recipe->locked);
    // Copied into a vector so that it can be compared with the row whatever container the recipe
    // uses.
    EXPECT_EQ(std::vector<Beam>(recipe->beams.begin(), recipe->beams.end()), row.beams);
    EXPECT_EQ(counts(recipe->inputs), row.inputs);
    Counts outputs;
    // One pass does two jobs: it gathers the stacks for the ordered comparison after the loop and
    // checks the weight of each output on the way.
    for (const Output& out : row.outputs) {
      outputs.push_back({out.count, out.key});
      // Weights are looked up by item, not by position in the outputs, so an item has one weight
      // per recipe. A missing entry counts as 0, meaning always yielded: in replication1
      // bobmonium_powder must have 20, while protomolecule_cluster may have no entry.
      const int* weight = recipe->weights.find(g.findItem(out.key));
      EXPECT_EQ(weight ? *weight : 0, out.weight) << out.key;
    }
    EXPECT_EQ(counts(recipe->outputs), outputs);
    EXPECT_EQ(names(recipe->oldNames), Names{row.oldName});
    // The redirect is a separate table from the recipe's own list of old names, so both are
    // checked. "washing" must be found here and lead to machine_washing. A null result ends the
    // test before it is followed.
    const Handle<Recipe>* redirect = g.recipeRedirect.find(row.oldName);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(*redirect, Handle<Recipe>(recipe));
  }
}

// Keys have to match to the character, and the table mixes two styles: belt-launcher has a hyphen,
// monorail_tower an underscore. The types with an old name are the ones with an underscore.
struct SpecRow {
  const char* key;
  const char* title;
  // Empty for monorail_car and hub, so it is not unique across the table.
  const char* order;
  // False for five types: excavator, belt, emitter, emitter-deflector and emitter-terminator.
  // Those can be used from the start of a new game. The goal rows further down name the other
  // types, except monorail_car and hub.
  bool locked;
  Names oldNames;
  const char* blurb;
};

TEST(CatalogueRows, EveryBuildingTypeRow) {
  Game& g = newGame();
  const SpecRow rows[] = {
      {"washer", "Washer", "ea", true, {}, "Clean... make stuff less dirty"},
      {"computer", "Computer", "ed", true, {}, "Train AIs to do stuff"},
      {"disassembler", "Disassembler", "ec", true, {}, "Pull stuff apart"},
      {"chemplant", "Chemical Plant", "eb", true, {}, "Process fluids... and stuff"},
      {"classifier", "Classifier", "ee", true, {}, "Find stuff in junk"},
      {"excavator", "Excavator", "aa", false, {}, "Mine stuff at excavation sites"},
      {"dump", "Dump", "ab", true, {}, "Drop excess stuff into pits"},
      {"belt", "Belt", "ba", false, {}, "Transport stuff"},
      {"belt-launcher", "Belt Launcher", "bc", true, {}, "Throw stuff to a catcher"},
      {"belt-catcher", "Belt Catcher", "bd", true, {}, "Receive stuff from a launcher"},
      {"belt-splitter", "Belt Splitter", "bb", true, {}, "Sort or balance stuff"},
      {"emitter", "Beam Emitter", "ca", false, {}, "Generate energy beams at crystal sites"},
      {"emitter-deflector", "Beam Deflector", "cb", false, {}, "Redirect a beam"},
      {"emitter-terminator", "Beam Terminator", "cc", false, {}, "Block a beam"},
      {"emitter-combiner", "Beam Combiner", "ce", true, {}, "Combine primary colors"},
      {"emitter-separater", "Beam Separater", "cf", true, {}, "Separate secondary colors"},
      {"emitter-brancher", "Beam Brancher", "cd", true, {}, "Split a beam"},
      {"monorail_tower", "Monorail Tower", "da", true, {"monorailTower"}, ""},
      {"monorail_car", "Monorail Car", "", true, {"monorailCar"}, ""},
      {"warehouse", "Warehouse", "fa", true, {}, ""},
      {"wifi_tower", "Wifi Tower", "gb", true, {"wifiTower"}, ""},
      {"control_panel", "Control Panel", "ga", true, {"controlPanel"}, ""},
      {"hub", "Hub", "", true, {}, "Deliver stuff here"},
  };
  ASSERT_EQ(g.specs.size(), std::size(rows));
  for (const SpecRow& row : rows) {
    SCOPED_TRACE(row.key);
    Spec* spec = g.specs.find(row.key);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->title, row.title);
    EXPECT_EQ(spec->order, row.order);
    EXPECT_EQ(spec->locked, row.locked);
    EXPECT_EQ(names(spec->oldNames), row.oldNames);
    EXPECT_EQ(spec->blurb, row.blurb);
    // Does nothing for a type without old names. Unlike recipes, building types need no redirect
    // from their own key.
    for (const std::string& old : row.oldNames) {
      const Handle<Spec>* redirect = g.specRedirect.find(old);
      ASSERT_TRUE(redirect) << old;
      EXPECT_EQ(*redirect, Handle<Spec>(spec));
    }
  }
}

// The two kinds of list are compared differently: deliveries in the order written, recipes and
// specs in any order.
struct GoalRow {
  const char* name;
  bool tutorial;
  // Counts are int. The largest here, 1000000 in the last goal, is a hundred times the matching
  // delivery of the goal before it.
  Counts deliveries;
  Names recipes;
  Names specs;
};

TEST(CatalogueRows, EveryGoalRow) {
  Game& g = newGame();
  const GoalRow rows[] = {
      {"Samples I", true, {{50, "ice"}, {50, "machine"}},
       {"machine_washing"},
       {"washer", "dump", "belt-splitter"}},
      {"Washing I", true, {{100, "machine_clean"}},
       {"fluids1"},
       {"chemplant", "emitter-brancher", "emitter-combiner"}},
      {"Fluids I", true, {{100, "fraudulin_oil"}, {100, "thiotimoline_solution"}},
       {"weapon_cleaning", "bio1"},
       {"belt-launcher", "belt-catcher"}},
      {"Washing II", true, {{100, "weapon_clean"}, {100, "organic_circuit"}},
       {"ai_training"},
       {"computer", "emitter-separater", "monorail_tower", "warehouse"}},
      {"Training I", false, {{500, "ai_candle"}},
       {"materials1", "electronics1", "bio2", "agi_training", "crypto_sorting", "munitions_recovery1", "replication1"},
       {"disassembler", "classifier"}},
      {"Training II", false, {{1000, "agi_candle"}, {1000, "crypto_wallet"}, {1000, "knife_missile"}},
       {"materials2", "electronics2", "asi_training", "crypto_cracking", "database_recovery"},
       {"control_panel", "wifi_tower"}},
      {"Training III", false, {{10000, "asi_candle"}, {10000, "cryptocoin"}, {10000, "nano_missile"}, {10000, "ancient_database"}},
       {},
       {}},
      {"Huge", false, {{1000000, "asi_candle"}, {1000000, "cryptocoin"}, {1000000, "nano_missile"}, {1000000, "ancient_database"}},
       {},
       {}},
  };
  // Must come before the loop, which indexes the goals by row number and would run past the end if
  // there were fewer.
  ASSERT_EQ(g.goals.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); i++) {
    const GoalRow& row = rows[i];
    // Goals are taken by position, not looked up by name, so their sequence is checked as well:
    // swapping two goals fails even if their contents stay the same.
    const Goal& goal = g.goals[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(goal.name, row.name);
    // The title has no column of its own because it must equal the name.
    EXPECT_EQ(goal.title, row.name);
    EXPECT_EQ(goal.tutorial, row.tutorial);
    EXPECT_EQ(counts(goal.stacks), row.deliveries);
    // Both sides are sorted, so the order in which a row lists what a goal names does not matter.
    EXPECT_EQ(sortedNames(goal.recipes), sorted(row.recipes));
    EXPECT_EQ(sortedNames(goal.specs), sorted(row.specs));
  }
}

struct UpgradeRow {
  Upgrade::Category category;
  const char* name;  // of tier 1; the others count on
  // The length is also the expected number of tiers: six for beltSpeed, eight for the other
  // categories. How a number is read depends on the category, as the test decides below.
  std::vector<long long> increments;  // raw, tier 1 first
};

TEST(CatalogueRows, EveryUpgradeTier) {
  Game& g = newGame();
  using C = Upgrade::Category;
  const UpgradeRow rows[] = {
      {C::beltSpeed, "beltSpeed", {7281, 8192, 9362, 10922, 13107, 16384}},
      {C::monorailSpeed, "monorailSpeed", {16384, 19661, 22937, 26214, 29491, 32768, 36045, 39321}},
      {C::monorailCapacity, "monorailCapacity", {2, 3, 4, 5, 6, 7, 8, 9}},
      {C::warehouseCapacity, "warehouseCapacity", {15, 20, 25, 30, 35, 40, 45, 50}},
      {C::minerBonus, "minerBonus", {3, 6, 9, 12, 15, 18, 21, 24}},
      {C::recipeSpeed, "recipeSpeed", {3277, 6554, 9830, 13107, 16384, 19661, 22938, 26214}},
      {C::recipeProd, "recipeProd", {3277, 6554, 9830, 13107, 16384, 19661, 22938, 26214}},
  };
  // The cost of each tier, whatever its category.
  const Counts costs[] = {
      {{1000, "ai_candle"}},
      {{2000, "ai_candle"}},
      {{4000, "ai_candle"}, {2000, "agi_candle"}},
      {{8000, "ai_candle"}, {4000, "agi_candle"}},
      {{16000, "ai_candle"}, {8000, "agi_candle"}, {2000, "asi_candle"}},
      {{32000, "ai_candle"}, {16000, "agi_candle"}, {4000, "asi_candle"}},
      {{64000, "ai_candle"}, {32000, "agi_candle"}, {8000, "asi_candle"}},
      {{128000, "ai_candle"}, {64000, "agi_candle"}, {16000, "asi_candle"}},
  };
  ASSERT_EQ(g.upgrades.size(), std::size(rows));
  for (const UpgradeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Upgrade>& tiers = g.upgrades[row.category];
    // Makes it valid to index the increments by tier. The costs table has eight rows, so a
    // category with a ninth tier needs a ninth cost row before it gets a ninth increment.
    ASSERT_EQ(tiers.size(), row.increments.size());
    // Whole-number settings hold the count itself, the others a fixed value.
    bool whole = row.category == C::monorailCapacity || row.category == C::warehouseCapacity ||
                 row.category == C::minerBonus;
    for (size_t t = 0; t < tiers.size(); t++) {
      // Tiers count from 0 in the vector but from 1 in their names: t = 0 of beltSpeed is
      // "beltSpeed1".
      EXPECT_EQ(tiers[t].name, row.name + std::to_string(t + 1));
      EXPECT_EQ(tiers[t].category, row.category);
      // The two ways differ greatly for the same number. The 2 of monorailCapacity becomes the
      // value two, whereas from_raw_value(2) would be two of the smallest steps. The 7281 of
      // beltSpeed is such a count of steps. The cast is there because the increments are long
      // long.
      fixed want = whole ? fixed(int(row.increments[t])) : fixed::from_raw_value(row.increments[t]);
      // Compared as raw integers, so a failure prints both numbers exactly. The addition binds
      // tighter than the shift, so the message ends with the tier number counted from 1.
      EXPECT_EQ(tiers[t].increment.raw_value(), want.raw_value()) << t + 1;
      // Only the tier picks the cost: at t = 4 every category expects 16000 ai_candle, 8000
      // agi_candle and 2000 asi_candle, in that order. beltSpeed ends at t = 5 and leaves the last
      // two costs unread.
      EXPECT_EQ(counts(tiers[t].stacks), costs[t]) << t + 1;
    }
  }
}

} // namespace
