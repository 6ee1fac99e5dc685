/*
 * Round trips settings between buildings as JSON: config() on an entity writes its settings,
 * config(json) applies them to another one. The usual path is to set a record by hand, export it,
 * compare with literal JSON, apply that to a second building and check its record. The other tests
 * feed in foreign, missing, malformed or out-of-range values and check what is ignored, cleared,
 * clamped or refused. Items and recipes are matched by name through the redirect maps that the
 * fixture's SetUp fills in the shared game object, so names that a test uses must be registered
 * there.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <variant>

#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "scripting/control-panel.h"
#include "world/building-fixture.h"

using json = nlohmann::json;
using ConfigTest = BuildingTest;

// The recipe crosses as a name: "press" is written from the first assembler and resolved back to
// the same Recipe object for the second. Exporting the second one again must give equal JSON,
// which shows that nothing was lost on the way.
TEST_F(ConfigTest, CrafterRoundTrip) {
  Entity from = build(assembler, pt(10.5, 10.5));
  Entity to = build(assembler, pt(20.5, 10.5));
  from.crafter().recipe(&press);
  json cfg = from.config();
  // Both sides are parsed JSON values, so key order and spacing in the literal do not matter.
  EXPECT_EQ(cfg, json::parse(R"({"spec": "assembler", "crafter": {"recipe": "press"}})"));
  to.config(cfg);
  EXPECT_EQ(to.crafter().record->recipe, Handle<Recipe>(&press));
  EXPECT_EQ(to.config(), cfg);
}

// A configuration whose spec matches but which lacks the crafter member is accepted without
// touching the recipe. Pasting from a blank assembler therefore leaves the busy one on smelt.
TEST_F(ConfigTest, CrafterWithoutRecipeWritesOnlyItsSpecAndChangesNothing) {
  Entity blank = build(assembler, pt(10.5, 10.5));
  Entity busy = build(assembler, pt(20.5, 10.5));
  busy.crafter().recipe(&smelt);
  json cfg = blank.config();
  EXPECT_EQ(cfg, json({{"spec", "assembler"}}));
  busy.config(cfg);
  EXPECT_EQ(busy.crafter().record->recipe, Handle<Recipe>(&smelt));
}

// "stamp" is listed in the old names of press, so it resolves to press. An unknown name does not
// throw: it clears the recipe. The second step starts with press set, so the clearing is visible.
TEST_F(ConfigTest, RecipeFoundByOldNameAndUnknownNameClears) {
  Entity e = build(assembler, pt(10.5, 10.5));
  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "stamp"}})"));
  EXPECT_EQ(e.crafter().record->recipe, Handle<Recipe>(&press));
  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "nothing"}})"));
  EXPECT_FALSE(e.crafter().record->recipe);
}

// A configuration for another spec is skipped silently, without an exception. Every case that
// names a recipe uses smelt, which the fixture registers, so the spec check is what keeps the
// recipe from being set.
TEST_F(ConfigTest, OnlyTheVerySpecTakesAConfiguration) {
  Entity e = build(smelter, pt(10.5, 10.5));
  const json cases[] = {
      json::parse(R"({"spec": "assembler", "crafter": {"recipe": "smelt"}})"),  // another crafter type
      json::parse(R"({"crafter": {"recipe": "smelt"}})"),                       // no spec at all
      json::parse(R"({"spec": "Smelter", "crafter": {"recipe": "smelt"}})"),    // case differs
      json(),
  };
  // One smelter serves for the whole list, since an ignored configuration leaves it without a
  // recipe for the next case.
  for (const json& cfg : cases) {
    e.config(cfg);
    EXPECT_FALSE(e.crafter().record->recipe) << cfg;
  }
}

// Applying a recipe always starts the crafter over, even the recipe it runs.
TEST_F(ConfigTest, EvenTheSameRecipeEmptiesTheBuffersAndIdles) {
  // The record is held by reference over both rounds, so the checks see what config() does to it
  // in place. Round one applies smelt over smelt, round two applies press over smelt.
  Entity e = build(assembler, pt(10.5, 10.5));
  Crafter c = e.crafter();
  CrafterRecord& r = *c.record;
  for (const char* name : {"smelt", "press"}) {
    // Puts smelt back at the start of each round, so the second round does not begin with the
    // recipe the first one left.
    c.recipe(&smelt);
    // The buffers, the promised and claimed lists and the progress are filled by hand with
    // non-empty values. Without them the checks for emptiness below would pass even if nothing
    // were reset.
    r.io.inputs.insert(&ore) = {&ore, 4};
    r.io.outputs.insert(&plate) = {&plate, 3};
    r.io.promised.push_back({7, {&ore, 2}});
    r.io.claimed.push_back({8, {&plate, 1}});
    r.io.regen();
    r.state = CrafterRecord::Crafting;
    r.ticksProgress = 12;
    r.ticksTarget = 60;

    // The JSON is built from the loop's name, so the same state is tested once against the running
    // recipe and once against a different one.
    e.config(json{{"spec", "assembler"}, {"crafter", {{"recipe", name}}}});
    EXPECT_EQ(r.recipe->name, name);
    EXPECT_EQ(held(r.io.inputs, ore), 0) << name;
    EXPECT_EQ(held(r.io.outputs, plate), 0) << name;
    EXPECT_TRUE(r.io.promised.empty()) << name;
    EXPECT_TRUE(r.io.claimed.empty()) << name;
    EXPECT_EQ(r.state, CrafterRecord::Idle) << name;
    EXPECT_EQ(r.ticksProgress, 0u) << name;
    EXPECT_EQ(r.ticksTarget, 0u) << name;
  }
}

// A null recipe differs from an unknown name: null leaves smelt in place, while an unknown name
// clears the recipe.
TEST_F(ConfigTest, ANullRecipeIsAsGoodAsNone) {
  Entity e = build(assembler, pt(10.5, 10.5));
  e.crafter().recipe(&smelt);
  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": null}})"));
  EXPECT_EQ(e.crafter().record->recipe, Handle<Recipe>(&smelt));
}

// Pasted or loaded settings are outside input: values the building cannot
// hold, or text that could not be written out again, are refused whole.
TEST_F(ConfigTest, ValuesTheBuildingCannotHoldAreRefusedLeavingItUnchanged) {
  // The starting values are chosen to differ from those in the refused configurations: mode
  // Overflow, name "north", 3 shipments, script "counter". A partly applied configuration would
  // then show up when the settings are compared.
  Entity split = build(splitter, pt(10.5, 10.5));
  Entity tow = build(tower, pt(20.5, 10.5));
  Entity pan = build(panel, pt(30.5, 10.5));
  split.beltSplitter().record->mode = BeltSplitterRecord::Overflow;
  tow.monorailTower().record->name = "north";
  tow.monorailTower().record->maxShipments = 3;
  pan.controlPanel().record->script = "counter";

  // Four ways to break UTF-8: a byte that cannot occur in it, a two-byte form of a character that
  // fits in one byte, an encoded surrogate, and a three-byte sequence that ends after two bytes.
  const std::string bad = "\xff", overlong = "\xc0\x80", surrogate = "\xed\xa0\x80", cut = "ab\xe2\x82";
  // The filter settings here are valid and come along with the bad mode. If they were stored
  // before the mode was checked, left and leftAllow would change and the comparison with the
  // earlier settings would fail.
  auto splitterMode = [](json mode) {
    return json{{"spec", "splitter"}, {"splitter", {{"left", "plate"}, {"leftAllow", true}, {"mode", mode}}}};
  };
  // Taking json arguments lets one helper carry integers, floats and broken text alike. 4294967296
  // is 2 to the power 32, so cutting it to 32 bits would give 0, a value that looks valid; it has
  // to be refused before any narrowing.
  auto towerCfg = [](json name, json target, json ships) {
    return json{{"spec", "tower"}, {"monorailTower", {{"name", name}, {"target", target}, {"maxShipments", ships}}}};
  };
  auto panelCfg = [](json script, json fields) {
    return json{{"spec", "panel"}, {"controlPanel", {{"script", script}, {"fields", fields}}}};
  };
  struct Case {
    const char* what;
    // A reference to one of the three buildings above, so the cases for one building run against
    // the same record in turn. This works because each refused case must leave it as it was.
    Entity& e;
    json cfg;
    const char* error;
  } cases[] = {
      {"mode 7", split, splitterMode(7), "mode must be 0 or 1"},
      {"mode -1", split, splitterMode(-1), "mode must be 0 or 1"},
      {"mode 1e300", split, splitterMode(1e300), "must be a 32-bit integer"},
      {"shipments past 32 bits", tow, towerCfg("a", "b", 4294967296LL), "must be a 32-bit integer"},
      {"shipments 1e300", tow, towerCfg("a", "b", 1e300), "must be a 32-bit integer"},
      {"name not UTF-8", tow, towerCfg(bad, "b", 1), "tower's name is not valid UTF-8"},
      {"target overlong", tow, towerCfg("a", overlong, 1), "tower's target is not valid UTF-8"},
      {"target cut short", tow, towerCfg("a", cut, 1), "tower's target is not valid UTF-8"},
      {"script a surrogate", pan, panelCfg(surrogate, json::array()), "script name is not valid UTF-8"},
      {"int field 1e300", pan, panelCfg("x", json::array({json::array({"limit", "int", 1e300})})),
       "script field \"limit\" must be a 32-bit integer"},
      {"text field not UTF-8", pan, panelCfg("x", json::array({json::array({"label", "string", bad})})),
       "not valid UTF-8"},
  };
  for (Case& c : cases) {
    // Taken anew for each case, so a change is blamed on the case that made it.
    json before = c.e.config();
    try {
      // Must throw. If it returns, the next line records a failure but the loop goes on to the
      // remaining cases.
      c.e.config(c.cfg);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& x) {
      // Refusals are std::runtime_error. The JSON library's own exceptions do not derive from it
      // and would escape this handler, so this also checks that bad values are caught by the
      // building's own checks. Only part of the message is compared.
      EXPECT_NE(std::string(x.what()).find(c.error), std::string::npos) << c.what << ": " << x.what();
    }
    // Compares the exported settings as a whole, which catches a change in a member the case was
    // not about.
    EXPECT_EQ(c.e.config(), before) << c.what;
    // By default dump() throws on text that is not valid UTF-8, so this proves that no broken
    // string got into the record.
    EXPECT_NO_THROW((void)c.e.config().dump()) << c.what;
  }
  // Applying a configuration to a panel adds a line to its log, so an empty log shows that the
  // refused ones stopped before the restart.
  EXPECT_TRUE(pan.controlPanel().record->log.empty());  // never restarted

  // Values that fit still go in: a float mode truncates, text may be any
  // well-formed UTF-8.
  split.config(splitterMode(0.0));
  // The mode went in as 0.0 and replaced Overflow, so a float is refused for its value and not for
  // its type.
  EXPECT_EQ(split.beltSplitter().record->mode, BeltSplitterRecord::RoundRobin);
  // The name mixes one-, two- and four-byte characters, the target is empty, and 2147483647 is the
  // largest 32-bit integer, the last value before the refusal tested above.
  tow.config(towerCfg("gr\xc3\xbcn \xf0\x9f\x9a\x83", "", 2147483647));
  EXPECT_EQ(tow.monorailTower().record->name, "gr\xc3\xbcn \xf0\x9f\x9a\x83");
  EXPECT_EQ(tow.monorailTower().record->maxShipments, 2147483647);
}

TEST_F(ConfigTest, SplitterRoundTripWritesNoItemForAnEmptyFilter) {
  Entity from = build(splitter, pt(10.5, 10.5));
  Entity to = build(splitter, pt(12.5, 10.5));
  // left and straightAllow are not set here, so the export also shows how an empty filter and a
  // false flag are written: "(no-item)" and false, not a missing member.
  BeltSplitterRecord& r = *from.beltSplitter().record;
  r.straight = &plate;
  r.right = &gear;
  r.leftAllow = true;
  r.rightAllow = true;
  r.mode = BeltSplitterRecord::Overflow;
  json cfg = from.config();
  EXPECT_EQ(cfg, json::parse(R"j({"spec": "splitter", "splitter": {"left": "(no-item)", "straight": "plate",
      "right": "gear", "leftAllow": true, "straightAllow": false, "rightAllow": true, "mode": 1}})j"));

  BeltSplitterRecord& t = *to.beltSplitter().record;
  // The target starts with the opposite of what arrives: an item where the source has none, and
  // true where it has false. Applying must therefore clear as well as set.
  t.left = &ore;
  t.straightAllow = true;
  to.config(cfg);
  EXPECT_FALSE(t.left);
  EXPECT_EQ(t.straight, Handle<Item>(&plate));
  EXPECT_EQ(t.right, Handle<Item>(&gear));
  EXPECT_TRUE(t.leftAllow);
  EXPECT_FALSE(t.straightAllow);
  EXPECT_TRUE(t.rightAllow);
  EXPECT_EQ(t.mode, BeltSplitterRecord::Overflow);

  // Old item names still find their item; any JSON number is a mode.
  cfg["splitter"]["left"] = "cog";
  cfg["splitter"]["mode"] = 0.0;
  to.config(cfg);
  // SetUp maps "cog", an old name of gear, to the same Item, so the filter ends up pointing at
  // gear itself.
  EXPECT_EQ(t.left, Handle<Item>(&gear));
  EXPECT_EQ(t.mode, BeltSplitterRecord::RoundRobin);
}

TEST_F(ConfigTest, TowerRoundTripAndNoNegativeShipments) {
  Entity from = build(tower, pt(10.5, 10.5));
  Entity to = build(tower, pt(20.5, 10.5));
  MonorailTowerRecord& r = *from.monorailTower().record;
  r.name = "north";
  r.target = "south";
  r.maxShipments = 4;
  json cfg = from.config();
  EXPECT_EQ(cfg, json::parse(R"({"spec": "tower", "monorailTower": {"name": "north", "target": "south",
      "maxShipments": 4}})"));
  to.config(cfg);
  MonorailTowerRecord& t = *to.monorailTower().record;
  EXPECT_EQ(t.name, "north");
  EXPECT_EQ(t.target, "south");
  EXPECT_EQ(t.maxShipments, 4);

  // A negative count that fits in 32 bits is not refused but raised to zero: -3 is stored as 0.
  // Values outside 32 bits throw instead.
  cfg["monorailTower"]["maxShipments"] = -3;
  to.config(cfg);
  EXPECT_EQ(t.maxShipments, 0);
}

// Each field is written as a triple of name, kind and value. The kind comes from the type the
// variant holds, so the five fields cover item, empty item, string, int and bool.
TEST_F(ConfigTest, PanelRoundTripOfScriptAndEveryFieldKind) {
  Entity from = build(panel, pt(10.5, 10.5));
  Entity to = build(panel, pt(20.5, 10.5));
  ControlPanelRecord& r = *from.controlPanel().record;
  r.script = "counter";
  r.fields.resize(5);
  r.fields[0].name = "f1watch";
  r.fields[0].value = Handle<Item>(&gear);
  r.fields[1].name = "f2none";
  // An empty handle still makes this an item field. It is written as "(none)", not as the
  // "(no-item)" that splitter filters use.
  r.fields[1].value = Handle<Item>();
  r.fields[2].name = "f3label";
  // The explicit std::string makes sure that the variant takes its string alternative; a bare
  // literal is a pointer, which can also convert to bool.
  r.fields[2].value = std::string("hello");
  r.fields[3].name = "f4limit";
  r.fields[3].value = 42;
  r.fields[4].name = "f5on";
  r.fields[4].value = true;
  json cfg = from.config();
  EXPECT_EQ(cfg, json::parse(R"j({"spec": "panel", "controlPanel": {"script": "counter", "fields": [
      ["f1watch", "item", "gear"], ["f2none", "item", "(none)"], ["f3label", "string", "hello"],
      ["f4limit", "int", 42], ["f5on", "bool", true]]}})j"));

  // Applying reboots the panel, and the boot keeps the values of the fields
  // its script's gui still has, in name order.
  game->controlPanelAPI.scripts["counter"] = ControlPanelAPI::Script{R"(gui = {title = "c", description = "d", fields = {
    f1watch = {title = "W", type = "item", default = "ore"},
    f2none = {title = "N", type = "item", default = ""},
    f3label = {title = "L", type = "string", default = ""},
    f4limit = {title = "M", type = "integer", default = 0},
    f5on = {title = "O", type = "boolean", default = false}}})", 1, false};
  // The panel starts on another script with a version of 3, so both the change of script and the
  // reset of the version can be seen. The script's defaults, such as "ore" against gear and 0
  // against 42, differ from the values applied, so a boot that fell back to them would fail below.
  ControlPanelRecord& t = *to.controlPanel().record;
  t.script = "other";
  t.version = 3;
  to.config(cfg);
  EXPECT_EQ(t.script, "counter");
  EXPECT_EQ(t.version, 0);  // a different script starts over
  // Stops the test if the count is wrong, because the next lines index all five fields.
  ASSERT_EQ(t.fields.size(), 5u);
  // std::get throws if the variant holds another type, so these lines check the kind of each field
  // as well as its value.
  EXPECT_EQ(std::get<Handle<Item>>(t.fields[0].value), Handle<Item>(&gear));
  EXPECT_FALSE(std::get<Handle<Item>>(t.fields[1].value));
  EXPECT_EQ(std::get<std::string>(t.fields[2].value), "hello");
  EXPECT_EQ(std::get<int>(t.fields[3].value), 42);
  EXPECT_TRUE(std::get<bool>(t.fields[4].value));
  EXPECT_EQ(to.config(), cfg);
  // Applying restarts the panel, noted in its log before the boot's own line.
  ASSERT_GE(t.log.size(), 2u);
  // The last entry is the boot's own line, so the restart note is the one before it. The size
  // check above keeps this index from wrapping below zero.
  EXPECT_EQ(t.log[t.log.size() - 2].text, "reboot");
  EXPECT_FALSE(t.running);

  // The same script keeps its version.
  t.version = 2;
  // Applying the same JSON again names the script the panel already has, so version 2 survives,
  // where the change from "other" reset 3 to 0.
  to.config(cfg);
  EXPECT_EQ(t.version, 2);
  // The script table lives in the shared game object. The fixture's TearDown clears the item and
  // recipe redirects, so this test takes out its own script.
  game->controlPanelAPI.scripts.erase("counter");
}

TEST_F(ConfigTest, WrongTypesFailWithTheLibrarysErrors) {
  Entity e = build(tower, pt(10.5, 10.5));
  // Returns the text of the library's exception, or an empty string if nothing was thrown. A
  // search in the empty string finds nothing, so a missing exception fails the checks below too.
  auto message = [&](const char* text) {
    try {
      e.config(json::parse(text));
    } catch (const json::exception& x) {
      return std::string(x.what());
    }
    return std::string();
  };
  EXPECT_NE(message(R"({"spec": "tower", "monorailTower": {"name": 5}})").find("type must be string, but is number"),
            std::string::npos);
  EXPECT_NE(message(R"({"spec": "tower", "monorailTower": "north"})")
                .find("cannot use operator[] with a string argument with string"),
            std::string::npos);
  // Nothing is applied, not even the members read before the failing one.
  message(R"({"spec": "tower", "monorailTower": {"name": "dropped", "maxShipments": "x", "target": "t"}})");
  // The name came first and was valid, but the text in maxShipments made the whole configuration
  // fail, so "dropped" must not have been stored.
  EXPECT_EQ(e.monorailTower().record->name, "");
}
