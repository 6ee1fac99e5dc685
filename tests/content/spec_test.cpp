/*
 * Compares the spec table of a built game with literal rows: roles, sizes, recipes, animation
 * parts, old names, build order and unlocks. The SpecTable tests share one game, held in the
 * global `game`, and reach its records through spec(); a test that moves the goals has to rebuild
 * the game before it ends, since others expect the starting state. components() reduces an
 * animation to one word per part, so a whole list can be compared as text. The tests after the
 * divider work on bare records and need no game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "content/content-test-util.h"
#include "content/game.h"
#include "content/spec-table.h"
#include "content/spec.h"

namespace {

fixed f(double v) { return fixed(v); }

// One catalogue for the whole suite; tests that change flags restore them.
class SpecTable : public ::testing::Test {
 protected:
  // Assigns `game` before calling init(), the same order as in newGame(). It runs once before the
  // first test and again by hand after a test has moved the goals; that second run destroys the
  // old game and ends references into it.
  static void SetUpTestSuite() {
    game = std::make_unique<Game>();
    game->init();
  }
  static void TearDownTestSuite() { game.reset(); }
  static Spec& spec(const std::string& key) {
    Spec* s = game->specs.find(key);
    EXPECT_NE(s, nullptr) << key;
    return *s;
  }
};

TEST_F(SpecTable, TwentyThreeTypesWithTheirRoles) {
  ASSERT_EQ(game->specs.size(), 23u);
  // One expected type: `roles` must list each role it has, and a side of 0 skips the outline
  // check, as the car's row does.
  struct Row {
    const char* key;
    const char* title;
    const char* order;
    double side;
    std::vector<const char*> roles;
  };
  const std::vector<Row> rows = {
      {"washer", "Washer", "ea", 5, {"crafter", "plasmatic"}},
      {"computer", "Computer", "ed", 5, {"crafter", "plasmatic"}},
      {"disassembler", "Disassembler", "ec", 7, {"crafter", "plasmatic"}},
      {"chemplant", "Chemical Plant", "eb", 6, {"crafter", "plasmatic"}},
      {"classifier", "Classifier", "ee", 6, {"crafter", "plasmatic"}},
      {"excavator", "Excavator", "aa", 5, {"miner", "plasmatic"}},
      {"dump", "Dump", "ab", 5, {"dump", "sink"}},
      {"belt", "Belt", "ba", 1, {"belt"}},
      {"belt-launcher", "Belt Launcher", "bc", 1, {"belt"}},
      {"belt-catcher", "Belt Catcher", "bd", 1, {"belt"}},
      {"belt-splitter", "Belt Splitter", "bb", 1, {"belt"}},
      {"emitter", "Beam Emitter", "ca", 3, {"emitter"}},
      {"emitter-deflector", "Beam Deflector", "cb", 1, {"modifier"}},
      {"emitter-terminator", "Beam Terminator", "cc", 1, {"modifier"}},
      {"emitter-combiner", "Beam Combiner", "ce", 1, {"modifier"}},
      {"emitter-separater", "Beam Separater", "cf", 1, {"modifier"}},
      {"emitter-brancher", "Beam Brancher", "cd", 1, {"modifier"}},
      {"monorail_tower", "Monorail Tower", "da", 4, {"monorailTower"}},
      {"monorail_car", "Monorail Car", "", 0, {"monorailCar"}},
      {"warehouse", "Warehouse", "fa", 9, {"warehouse"}},
      {"wifi_tower", "Wifi Tower", "gb", 2, {"wifiTower"}},
      {"control_panel", "Control Panel", "ga", 1, {"controlPanel"}},
      {"hub", "Hub", "", 11, {"sink", "hub"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const Spec& s = spec(row.key);
    EXPECT_EQ(s.name, row.key);
    EXPECT_EQ(s.title, row.title);
    EXPECT_EQ(s.order, row.order);
    // Pairs role names with the actual flags, so a role the row does not list fails just as a
    // missing one does. A new role has to be added here to be checked.
    const std::vector<std::pair<const char*, bool>> has = {
        {"crafter", s.crafter.has},     {"miner", s.miner.has},         {"dump", s.dump.has},
        {"belt", s.belt.has},           {"plasmatic", s.plasmatic.has}, {"emitter", s.emitter.has},
        {"modifier", s.modifier.has},   {"warehouse", s.warehouse.has}, {"wifiTower", s.wifiTower.has},
        {"controlPanel", s.controlPanel.has}, {"source", s.source.has}, {"sink", s.sink.has},
        {"hub", s.hub.has},             {"importer", s.importer.has},   {"crystal", s.crystal.has},
        {"monorailTower", s.monorailTower.has}, {"monorailCar", s.monorailCar.has}, {"enemy", s.enemy.has},
    };
    for (auto [role, flag] : has) {
      // The names are compared as std::string because comparing two `const char*` values would
      // compare addresses.
      bool wanted = std::find_if(row.roles.begin(), row.roles.end(),
                                 [&](const char* r) { return std::string(r) == role; }) != row.roles.end();
      EXPECT_EQ(flag, wanted) << role;
    }
    if (row.side > 0) {
      const Box* b = std::get_if<Box>(&s.select.type);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(X(b->max) - X(b->min), f(row.side));
      EXPECT_EQ(Y(b->max) - Y(b->min), f(row.side));
    }
    EXPECT_EQ(s.layer, row.key == std::string("monorail_car") ? 1 : 0);
  }
}

TEST_F(SpecTable, RoleParameters) {
  EXPECT_TRUE(spec("belt-launcher").belt.launcher);
  EXPECT_TRUE(spec("belt-catcher").belt.catcher);
  EXPECT_TRUE(spec("belt-splitter").belt.splitter);
  EXPECT_FALSE(spec("belt").belt.launcher || spec("belt").belt.catcher || spec("belt").belt.splitter);
  // Pointers to members let one loop check that the right flag is set; the sum of 1 then shows
  // that the other four are clear.
  const std::vector<std::pair<const char*, bool Spec::ModifierRole::*>> modifiers = {
      {"emitter-deflector", &Spec::ModifierRole::deflect},  {"emitter-terminator", &Spec::ModifierRole::terminate},
      {"emitter-combiner", &Spec::ModifierRole::combine},   {"emitter-separater", &Spec::ModifierRole::separate},
      {"emitter-brancher", &Spec::ModifierRole::branch},
  };
  for (auto [key, flag] : modifiers) {
    const auto& m = spec(key).modifier;
    int set = m.terminate + m.deflect + m.combine + m.separate + m.branch;
    EXPECT_TRUE(m.*flag) << key;
    EXPECT_EQ(set, 1) << key;
  }
  const Spec& tower = spec("monorail_tower");
  EXPECT_EQ(tower.monorailTower.range, fixed(30));
  EXPECT_EQ(tower.monorailTower.platform, fixed(5));
  EXPECT_EQ(tower.monorailTower.car, Handle<Spec>(spec("monorail_car")));
  EXPECT_EQ(spec("monorail_car").monorailCar.length, fixed(5));
  EXPECT_EQ(spec("wifi_tower").wifiTower.range, fixed(60));
  EXPECT_EQ(spec("control_panel").controlPanel.range, fixed(10));
  EXPECT_TRUE(spec("computer").crafter.matrixRain);
  EXPECT_TRUE(spec("chemplant").crafter.smoke);
  EXPECT_TRUE(spec("chemplant").crafter.gameOfLife);
  EXPECT_EQ(spec("washer").blurb, "Clean... make stuff less dirty");
  EXPECT_EQ(spec("hub").blurb, "Deliver stuff here");
  EXPECT_EQ(spec("warehouse").blurb, "");
}

TEST_F(SpecTable, CrafterRecipesCoverEveryRecipeOnce) {
  std::vector<std::string> seen;
  for (const char* key : {"washer", "computer", "disassembler", "chemplant", "classifier"})
    for (const Handle<Recipe>& r : spec(key).crafter.recipes) seen.push_back(r->name);
  EXPECT_EQ(spec("washer").crafter.recipes.front()->name, "machine_washing");
  EXPECT_EQ(spec("classifier").crafter.recipes.back()->name, "component_recovery1");
  // Sorting brings equal names together, which std::unique needs to find them. No duplicates among
  // 19 names, set against 19 recipes, means that each recipe belongs to exactly one crafter.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 19u);
  EXPECT_EQ(game->recipes.size(), 19u);
}

TEST_F(SpecTable, OldNamesRedirect) {
  const std::vector<std::pair<const char*, const char*>> names = {
      {"monorailTower", "monorail_tower"}, {"monorailCar", "monorail_car"},
      {"wifiTower", "wifi_tower"},         {"controlPanel", "control_panel"},
      {"belt", "belt"},
  };
  for (auto [old, key] : names) {
    const Handle<Spec>* h = game->specRedirect.find(old);
    ASSERT_NE(h, nullptr) << old;
    EXPECT_EQ((*h)->name, key);
    EXPECT_TRUE(spec(key).oldNames.has(old) || std::string(old) == key);
  }
  EXPECT_EQ(game->specRedirect.find("Belt"), nullptr);
}

TEST_F(SpecTable, BeltCycleReturnsAfterFourSteps) {
  // Follows `next` four times from belt and must arrive at belt again. Each link is checked before
  // it is followed, so a broken ring ends the test early.
  Handle<Spec> s(spec("belt"));
  std::vector<std::string> ring;
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(s->cycle.next);
    s = s->cycle.next;
    ring.push_back(s->name);
  }
  EXPECT_EQ(ring, (std::vector<std::string>{"belt-splitter", "belt-launcher", "belt-catcher", "belt"}));
  // The ring is linked one way: `prev` is empty on each spec, and `next` is empty on those without
  // the belt role.
  for (const Spec& other : game->specs.vals()) {
    EXPECT_FALSE(other.cycle.prev) << other.name;
    if (!other.belt.has) {
      EXPECT_FALSE(other.cycle.next) << other.name;
    }
  }
}

// These five appear in no goal's unlock list, so a new game must have them open from the start.
// The expected list is in key order.
TEST_F(SpecTable, ExactlyFiveUnlockedInANewGame) {
  std::vector<std::string> unlocked;
  for (const Spec& s : allSpecsUnlocked()) unlocked.push_back(s.name);
  EXPECT_EQ(unlocked, (std::vector<std::string>{"belt", "emitter", "emitter-deflector", "emitter-terminator",
                                                "excavator"}));
}

TEST_F(SpecTable, BuildBarOrder) {
  std::vector<const Spec*> all;
  for (const Spec& s : game->specs.vals()) all.push_back(&s);
  // The sort has to be stable: hub and monorail_car both have an empty order and must keep the key
  // order in which vals() yields them.
  std::stable_sort(all.begin(), all.end(), [](const Spec* a, const Spec* b) { return a->order < b->order; });
  std::vector<std::string> names;
  for (const Spec* s : all) names.push_back(s->name);
  // The two unordered types come first, in key order.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "hub", "monorail_car", "excavator", "dump", "belt", "belt-splitter", "belt-launcher",
                       "belt-catcher", "emitter", "emitter-deflector", "emitter-terminator", "emitter-brancher",
                       "emitter-combiner", "emitter-separater", "monorail_tower", "washer", "chemplant",
                       "disassembler", "computer", "classifier", "warehouse", "control_panel", "wifi_tower"}));
}

TEST_F(SpecTable, MinersAndEmitters) {
  ASSERT_EQ(game->miners.size(), 1u);
  EXPECT_TRUE(game->miners.has(Handle<Spec>(spec("excavator"))));
  ASSERT_EQ(game->emitters.size(), 1u);
  EXPECT_TRUE(game->emitters.has(Handle<Spec>(spec("emitter"))));
}

// The smoke position lies on the diagonal: 1.9 divided by the square root of 2 is about 1.3435,
// which is 88048 in raw units of 1/65536. The smoke position and the two chimney circles are
// separate fields, so they have to be moved together.
TEST_F(SpecTable, ChimneyStandsWhereTheSmokeStarts) {
  const Spec& s = spec("chemplant");
  EXPECT_EQ(raw(s.crafter.smokePos), (Raw{88048, 88048}));
  ASSERT_EQ(s.animation.components.size(), 2u);
  for (const Animation::Component& c : s.animation.components) {
    const Circle* chimney = std::get_if<Circle>(&c.shape.type);
    ASSERT_NE(chimney, nullptr);
    EXPECT_EQ(raw(chimney->_c), (Raw{88048, 88048}));
    EXPECT_EQ(chimney->_r, f(0.25));
  }
  // 1.9 from the centre, inside the 6 x 6 outline.
  EXPECT_NEAR(distance(P2(), s.crafter.smokePos).raw_value(), fixed(1.9).raw_value(), 2);
  const Box& outline = std::get<Box>(s.select.type);
  EXPECT_LT(s.crafter.smokePos.x, outline.max.x);
  EXPECT_LT(s.crafter.smokePos.y, outline.max.y);
}

TEST_F(SpecTable, ComponentCounts) {
  const std::vector<std::pair<const char*, size_t>> counts = {
      {"washer", 2},           {"computer", 24},          {"disassembler", 8},     {"chemplant", 2},
      {"classifier", 2},       {"excavator", 8},          {"dump", 7},             {"belt", 2},
      {"belt-launcher", 2},    {"belt-catcher", 2},       {"belt-splitter", 4},    {"emitter", 2},
      {"emitter-deflector", 2}, {"emitter-terminator", 2}, {"emitter-combiner", 8}, {"emitter-separater", 8},
      {"emitter-brancher", 8}, {"monorail_tower", 4},     {"monorail_car", 0},     {"warehouse", 0},
      {"wifi_tower", 12},      {"control_panel", 0},      {"hub", 0},
  };
  for (auto [key, n] : counts) EXPECT_EQ(spec(key).animation.components.size(), n) << key;
  const auto& launcher = spec("belt-launcher").animation.components;
  EXPECT_EQ(launcher[0].color, SpriteColor::BeltSurface);
  EXPECT_EQ(launcher[1].color, SpriteColor::BeltLauncherChevron);
  EXPECT_EQ(launcher[1].layer, 1u);
}

// One word per component: layer, level of detail, colour, shape kind
// (box, circle, triangle, polygon) and "*" when its motion moves a point.
std::string components(const Spec& s) {
  // A colour outside this set becomes "?", so a part that uses it shows up as a mismatch in the
  // list.
  auto colour = [](SpriteColor c) -> std::string {
    switch (c) {
      case SpriteColor::BeltSurface: return "BS";
      case SpriteColor::BeltChevron: return "BC";
      case SpriteColor::BeltLauncherChevron: return "BL";
      case SpriteColor::BeltCatcherChevron: return "BK";
      case SpriteColor::BeltSplitterChevron: return "BP";
      case SpriteColor::Mechanism1: return "M1";
      case SpriteColor::Mechanism2: return "M2";
      default: return "?";
    }
  };
  std::string out;
  // Off the origin and with unequal coordinates, so that a turn about the centre moves it. One
  // point is sampled once: a motion that leaves (1, 0.5) in place at 0.25 gets no star.
  P2 probe = pt(1, 0.5);
  for (const Animation::Component& c : s.animation.components) {
    if (!out.empty()) out += ' ';
    out += std::to_string(uint32_t(c.layer)) + std::to_string(uint32_t(c.lod)) + colour(c.color);
    // Picks the letter by the variant's alternative index, so this string must follow the order in
    // which Shape declares its alternatives.
    out += "bctp"[c.shape.type.index()];
    if (raw(c.mutate(probe, f(0.25))) != raw(probe)) out += '*';
  }
  return out;
}

TEST_F(SpecTable, ComponentListsAsTabled) {
  // The first word reads layer 2, detail level 0, Mechanism1, box. One switch is three components,
  // and eight switches give the computer's 24.
  const std::string switches = "20M1b 31M1b 30M2b";
  std::string computer = switches;
  for (int i = 1; i < 8; i++) computer += " " + switches;
  // Combiner, separater and brancher share this list, so a mix-up between their shapes would not
  // show here.
  const std::string modifier = "20M1p 20M1p 20M1p 20M1p 31M1p 31M1p 31M1p 31M1p";
  const std::string pit = "20M1p 20M1p 22M1p* 31M1p 31M1p 32M1p* 31M2b";
  const std::vector<std::pair<const char*, std::string>> lists = {
      {"washer", "20M1b* 31M1b*"},
      {"computer", computer},
      {"disassembler", "20M1b* 31M1b* 20M1b* 31M1b* 20M1b* 31M1b* 20M1b* 31M1b*"},
      {"chemplant", "20M1c 31M1c"},
      {"classifier", "20M1b* 31M1b*"},
      {"excavator", pit + " 31M2b"},
      {"dump", pit},
      {"belt", "02BSp 11BCt"},
      {"belt-launcher", "02BSp 11BLt"},
      {"belt-catcher", "02BSp 11BKt"},
      {"belt-splitter", "02BSp 11BPp 11BPp 11BPp"},
      {"emitter", "20M1t 31M1t"},
      {"emitter-deflector", "20M1p 31M1p"},
      {"emitter-terminator", "20M1b 31M1b"},
      {"emitter-combiner", modifier},
      {"emitter-separater", modifier},
      {"emitter-brancher", modifier},
      {"monorail_tower", "20M1b 31M1b 31M2p 31M2p"},
      {"wifi_tower", "21M2b* 21M2b* 21M1b* 21M1b* 21M1b* 21M1b* 31M2b* 31M2b* 31M1b* 31M1b* 31M1b* 31M1b*"},
  };
  for (const auto& [key, list] : lists) EXPECT_EQ(components(spec(key)), list) << key;

  // The excavator's plus sign is a wide bar then a tall one; the dump keeps only the wide one.
  const auto& excavator = spec("excavator").animation.components;
  // The pit's seven components take indices 0 to 6, so the wide bar is the last of them and the
  // excavator's extra tall bar is index 7.
  const Box& wide = std::get<Box>(excavator[6].shape.type);
  const Box& tall = std::get<Box>(excavator[7].shape.type);
  EXPECT_EQ(X(wide.max) - X(wide.min), f(1));
  EXPECT_EQ(Y(tall.max) - Y(tall.min), f(1));
  EXPECT_EQ(Y(std::get<Box>(spec("dump").animation.components[6].shape.type).max), f(0.0625));
}

TEST_F(SpecTable, ComputerKnobsAlternate) {
  const auto& c = spec("computer").animation.components;
  // Knob i is the third component of switch i; its centre dips 0.08 south or north of the switch.
  std::vector<int> dips;
  for (int i = 0; i < 8; i++) {
    const Box& sw = std::get<Box>(c[3 * i + 1].shape.type);
    const Box& knob = std::get<Box>(c[3 * i + 2].shape.type);
    EXPECT_EQ(c[3 * i + 2].color, SpriteColor::Mechanism2);
    // Min plus max is twice the centre. Both sides are doubled alike, so they compare without a
    // division that could round.
    fixed swY = Y(sw.min) + Y(sw.max);
    fixed knobY = Y(knob.min) + Y(knob.max);
    // Y grows to the south, so a larger sum means a knob that dips south.
    dips.push_back(knobY > swY ? 1 : -1);
    if (i > 0) {
      // Index 3 * i - 2 is the middle component of the previous switch: for i = 2 it is 4, which
      // is 3 * 1 + 1. The switches must run from west to east.
      EXPECT_GT(X(sw.min), X(std::get<Box>(c[3 * i - 2].shape.type).min));
    }
  }
  // Not a strict alternation: the first two knobs both dip south.
  EXPECT_EQ(dips, (std::vector<int>{1, 1, -1, 1, -1, 1, -1, 1}));
}

TEST_F(SpecTable, UnlockingFollowsTheGoals) {
  EXPECT_TRUE(spec("washer").locked);
  game->toGoal(1);
  EXPECT_FALSE(spec("washer").locked);
  EXPECT_FALSE(spec("dump").locked);
  EXPECT_FALSE(spec("belt-splitter").locked);
  game->toGoal(100);
  EXPECT_TRUE(spec("monorail_car").locked);
  EXPECT_TRUE(spec("hub").locked);
  size_t unlocked = 0;
  for ([[maybe_unused]] const Spec& s : allSpecsUnlocked()) unlocked++;
  // The 5 types open from the start plus the 16 that the goals unlock. Of the 23, the car and the
  // hub stay locked.
  EXPECT_EQ(unlocked, 21u);
  // Put the suite's catalogue back as a new game has it.
  SetUpTestSuite();
}

// --- records without a catalogue ---------------------------------------------------------------

TEST(Spec, NewRecordDefaults) {
  Spec s;
  // A bare spec starts locked, the opposite of a bare Recipe, so the types a new game offers at
  // once have to be opened while the catalogue is built.
  EXPECT_TRUE(s.locked);
  EXPECT_EQ(s.layer, 0);
  EXPECT_FALSE(s.crafter.has || s.belt.has || s.wifiTower.has || s.controlPanel.has || s.hub.has);
  // The ranges default to 10 even without the role. The table raises the wifi tower to 60, while
  // the control panel stays at 10.
  EXPECT_EQ(s.wifiTower.range, fixed(10));
  EXPECT_EQ(s.controlPanel.range, fixed(10));
  EXPECT_TRUE(s.animation.components.empty());
  const Circle* c = std::get_if<Circle>(&s.select.type);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(raw(c->_c), (Raw{0, 0}));
  EXPECT_EQ(c->_r, f(0.5));
  // The default circle is one cell wide and snaps to cell centres.
  EXPECT_EQ(raw(s.align(pt(2.2, -3.7))), raw(pt(2.5, -3.5)));
}

TEST(Spec, CopyIsDeep) {
  Spec original;
  original.name = "disassembler";
  original.animation = animationOf("disassembler");
  original.oldNames.insert("old");
  {
    // The inner scope empties and destroys the copy before the original is looked at, so storage
    // shared between them would show up as lost components or names.
    Spec copy(original);
    EXPECT_EQ(copy.animation.components.size(), 8u);
    copy.animation.components.clear();
    copy.oldNames.clear();
  }
  ASSERT_EQ(original.animation.components.size(), 8u);
  EXPECT_TRUE(original.oldNames.has("old"));
  const auto& c = original.animation.components[0];
  P2 u = normalize(North + East);
  // The motion must still work once the copy is gone: given 1, the first component carries the
  // origin 2 units along the north-east diagonal.
  EXPECT_EQ(raw(c.mutate(P2(), fixed(1))), raw(scale(u, fixed(2))));
}

TEST(Spec, SpriteColorNames) {
  EXPECT_STREQ(spriteColorName(SpriteColor::Edge), "Edge");
  EXPECT_STREQ(spriteColorName(SpriteColor::Mechanism1), "Mechanism1");
  EXPECT_STREQ(spriteColorName(SpriteColor::WifiPacket), "WifiPacket");
  // A value without a name throws instead of returning a placeholder text.
  EXPECT_THROW(spriteColorName(SpriteColor(26)), std::runtime_error);
}

}  // namespace
