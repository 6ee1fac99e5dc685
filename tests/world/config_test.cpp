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

TEST_F(ConfigTest, CrafterRoundTrip) {
  Entity from = build(assembler, pt(10.5, 10.5));
  Entity to = build(assembler, pt(20.5, 10.5));
  from.crafter().recipe(&press);
  json cfg = from.config();
  EXPECT_EQ(cfg, json::parse(R"({"spec": "assembler", "crafter": {"recipe": "press"}})"));
  to.config(cfg);
  EXPECT_EQ(to.crafter().record->recipe, Handle<Recipe>(&press));
  EXPECT_EQ(to.config(), cfg);
}

TEST_F(ConfigTest, CrafterWithoutRecipeWritesOnlyItsSpecAndChangesNothing) {
  Entity blank = build(assembler, pt(10.5, 10.5));
  Entity busy = build(assembler, pt(20.5, 10.5));
  busy.crafter().recipe(&smelt);
  json cfg = blank.config();
  EXPECT_EQ(cfg, json({{"spec", "assembler"}}));
  busy.config(cfg);
  EXPECT_EQ(busy.crafter().record->recipe, Handle<Recipe>(&smelt));
}

TEST_F(ConfigTest, RecipeFoundByOldNameAndUnknownNameClears) {
  Entity e = build(assembler, pt(10.5, 10.5));
  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "stamp"}})"));
  EXPECT_EQ(e.crafter().record->recipe, Handle<Recipe>(&press));
  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "nothing"}})"));
  EXPECT_FALSE(e.crafter().record->recipe);
}

TEST_F(ConfigTest, OnlyTheVerySpecTakesAConfiguration) {
  Entity e = build(smelter, pt(10.5, 10.5));
  const json cases[] = {
      json::parse(R"({"spec": "assembler", "crafter": {"recipe": "smelt"}})"),  // another crafter type
      json::parse(R"({"crafter": {"recipe": "smelt"}})"),                       // no spec at all
      json::parse(R"({"spec": "Smelter", "crafter": {"recipe": "smelt"}})"),    // case differs
      json(),
  };
  for (const json& cfg : cases) {
    e.config(cfg);
    EXPECT_FALSE(e.crafter().record->recipe) << cfg;
  }
}

// Pasting over a crafter that already runs the recipe keeps its stock; only
// a different recipe empties it.
TEST_F(ConfigTest, SameRecipeKeepsBuffersAndClaims) {
  Entity e = build(assembler, pt(10.5, 10.5));
  Crafter c = e.crafter();
  c.recipe(&smelt);
  CrafterRecord& r = *c.record;
  r.io.inputs.insert(&ore) = {&ore, 4};
  r.io.outputs.insert(&plate) = {&plate, 3};
  r.io.levels.insert(&ore) = {&ore, 10};
  r.io.promised.push_back({7, {&ore, 2}});
  r.io.claimed.push_back({8, {&plate, 1}});
  r.io.regen();
  r.state = CrafterRecord::Crafting;
  r.ticksProgress = 12;
  r.ticksTarget = 60;

  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "smelt"}})"));
  EXPECT_EQ(held(r.io.inputs, ore), 4);
  EXPECT_EQ(held(r.io.outputs, plate), 3);
  EXPECT_EQ(held(r.io.levels, ore), 10);
  EXPECT_EQ(r.io.promised.size(), 1u);
  EXPECT_EQ(r.io.claimed.size(), 1u);
  EXPECT_EQ(r.state, CrafterRecord::Crafting);
  EXPECT_EQ(r.ticksProgress, 12u);

  e.config(json::parse(R"({"spec": "assembler", "crafter": {"recipe": "press"}})"));
  EXPECT_EQ(r.recipe, Handle<Recipe>(&press));
  EXPECT_EQ(held(r.io.inputs, ore), 0);
  EXPECT_EQ(held(r.io.outputs, plate), 0);
  EXPECT_TRUE(r.io.promised.empty());
  EXPECT_TRUE(r.io.claimed.empty());
  EXPECT_EQ(r.state, CrafterRecord::Idle);
  EXPECT_EQ(r.ticksProgress, 0u);
  EXPECT_EQ(r.ticksTarget, 0u);
}

TEST_F(ConfigTest, SplitterRoundTripWritesNoItemForAnEmptyFilter) {
  Entity from = build(splitter, pt(10.5, 10.5));
  Entity to = build(splitter, pt(12.5, 10.5));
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

  cfg["monorailTower"]["maxShipments"] = -3;
  to.config(cfg);
  EXPECT_EQ(t.maxShipments, 0);
}

TEST_F(ConfigTest, PanelRoundTripOfScriptAndEveryFieldKind) {
  Entity from = build(panel, pt(10.5, 10.5));
  Entity to = build(panel, pt(20.5, 10.5));
  ControlPanelRecord& r = *from.controlPanel().record;
  r.script = "counter";
  r.fields.resize(5);
  r.fields[0].name = "watch";
  r.fields[0].value = Handle<Item>(&gear);
  r.fields[1].name = "none";
  r.fields[1].value = Handle<Item>();
  r.fields[2].name = "label";
  r.fields[2].value = std::string("hello");
  r.fields[3].name = "limit";
  r.fields[3].value = 42;
  r.fields[4].name = "on";
  r.fields[4].value = true;
  json cfg = from.config();
  EXPECT_EQ(cfg, json::parse(R"j({"spec": "panel", "controlPanel": {"script": "counter", "fields": [
      ["watch", "item", "gear"], ["none", "item", "(none)"], ["label", "string", "hello"],
      ["limit", "int", 42], ["on", "bool", true]]}})j"));

  ControlPanelRecord& t = *to.controlPanel().record;
  t.script = "other";
  t.version = 3;
  to.config(cfg);
  EXPECT_EQ(t.script, "counter");
  EXPECT_EQ(t.version, 0);  // a different script starts over
  ASSERT_EQ(t.fields.size(), 5u);
  EXPECT_EQ(std::get<Handle<Item>>(t.fields[0].value), Handle<Item>(&gear));
  EXPECT_FALSE(std::get<Handle<Item>>(t.fields[1].value));
  EXPECT_EQ(std::get<std::string>(t.fields[2].value), "hello");
  EXPECT_EQ(std::get<int>(t.fields[3].value), 42);
  EXPECT_TRUE(std::get<bool>(t.fields[4].value));
  EXPECT_EQ(to.config(), cfg);
  // Applying restarts the panel, noted in its log before the boot's own line.
  ASSERT_GE(t.log.size(), 2u);
  EXPECT_EQ(t.log[t.log.size() - 2].text, "reboot");
  EXPECT_FALSE(t.running);

  // The same script keeps its version.
  t.version = 2;
  to.config(cfg);
  EXPECT_EQ(t.version, 2);
}

TEST_F(ConfigTest, WrongTypesFailWithTheLibrarysErrors) {
  Entity e = build(tower, pt(10.5, 10.5));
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
  // Members read before the failing one stay applied.
  message(R"({"spec": "tower", "monorailTower": {"name": "kept", "maxShipments": "x", "target": "t"}})");
  EXPECT_EQ(e.monorailTower().record->name, "kept");
}
