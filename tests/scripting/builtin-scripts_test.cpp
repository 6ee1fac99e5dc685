// The scripts the game ships, and the helpers api.lua adds, each run by a
// panel in a world and judged by what it does there: the panel's colour,
// the signals it sends, the car limits it sets, the lines it logs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/new-game.h"
#include "machines/crafter.h"
#include "machines/monorail-tower.h"
#include "machines/network.h"
#include "machines/warehouse.h"
#include "scripting/control-panel.h"
#include "scripting/luau.h"
#include "world/surface.h"

namespace {

using Lines = std::vector<std::string>;

constexpr uint32_t green = 0x33CC33FF, amber = 0xFFAA00FF, red = 0xCC2222FF;

struct BuiltInScripts : testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  Handle<Item> ice = g.findItem("ice");
  Handle<Item> machine = g.findItem("machine");

  Entity place(const char* spec, double x, double y) {
    Entity e = s.create(g.getSpec(spec));
    e.move(P2(fixed(x), fixed(y)), fixed(0));
    return e;
  }
  ControlPanel panel(double x, double y, const std::string& script) {
    ControlPanel p = place("control_panel", x, y).controlPanel();
    p.record->script = script;
    return p;
  }
  // A washer in the given state, with its inputs and outputs as that state
  // leaves them for the ticks to come.
  Entity washer(double x, double y, CrafterRecord::State state) {
    Entity e = place("washer", x, y);
    if (state == CrafterRecord::Idle) return e;
    Crafter c = e.crafter();
    auto washing = g.recipes.find("machine_washing");
    const Recipe& r = *washing;
    c.recipe(washing);
    CrafterRecord& rec = *c.record;
    if (state == CrafterRecord::Crafting)
      for (const Stack& in : r.inputs) rec.io.inputs.insert(in.item).count = in.count;
    if (state == CrafterRecord::Unloading) {
      // Outputs nobody collects hold it there.
      rec.state = CrafterRecord::Unloading;
      for (const Stack& out : r.outputs) rec.io.outputs.insert(out.item).count = 2 * out.count;
    }
    rec.io.regen();
    return e;
  }
  static Lines names(const kvpool<std::string, int>& signals) {
    Lines out;
    for (const std::string& name : signals.keys()) out.push_back(name);
    return out;
  }
  static std::string last(const ControlPanel& p) { return p.log().empty() ? "" : p.log().back().text; }
  void run(int ticks) {
    for (int t = 0; t < ticks; t++) g.update();
  }
};

TEST_F(BuiltInScripts, TheCrafterLampShowsTheBusiestCrafterBesideIt) {
  using S = CrafterRecord::State;
  struct Case {
    const char* what;
    std::vector<S> crafters;  // east of the panel, then west
    uint32_t lit, quiet;      // the colour, and with "Dark when idle" ticked
  } cases[] = {
      {"nothing beside it", {}, red, 0},
      {"an idle crafter", {S::Idle}, red, 0},
      {"a loading crafter", {S::Loading}, amber, amber},
      {"an unloading crafter", {S::Unloading}, amber, amber},
      {"a crafting crafter", {S::Crafting}, green, green},
      {"crafting beats loading", {S::Crafting, S::Loading}, green, green},
      {"loading beats idle", {S::Idle, S::Loading}, amber, amber},
  };
  std::vector<ControlPanel> panels;
  for (size_t i = 0; i < std::size(cases); i++) {
    double x = 20.5 + 30.0 * double(i);
    panels.push_back(panel(x, 10.5, "crafter-lamp.lua"));
    const std::vector<S>& around = cases[i].crafters;
    for (size_t k = 0; k < around.size(); k++) washer(k == 0 ? x + 3 : x - 3, 10.5, around[k]);
  }
  run(1);
  for (size_t i = 0; i < std::size(cases); i++) {
    ASSERT_TRUE(panels[i].record->running) << last(panels[i]);
    EXPECT_EQ(panels[i].record->color, cases[i].lit) << cases[i].what;
    panels[i].fieldSet("quiet", true);
  }
  // The lamp looks again ten ticks later. A crafting washer's state moves on
  // meanwhile, so those cases are only judged lit.
  run(10);
  for (size_t i = 0; i < std::size(cases); i++) {
    if (!cases[i].crafters.empty() && cases[i].crafters[0] == S::Crafting) continue;
    EXPECT_EQ(panels[i].record->color, cases[i].quiet) << cases[i].what << ", dark when idle";
  }
}

// The report sends the stock of the adjacent buildings, over wifi or cable
// as the Network field says, and nothing without an item.
TEST_F(BuiltInScripts, TheStockReportSendsWhatTheAdjacentBuildingsHold) {
  place("wifi_tower", 10, 20);
  ControlPanel p = panel(10.5, 10.5, "stock-report.lua");
  Entity store = place("warehouse", 15.5, 10.5);  // east
  store.warehouse().record->stacks.insert(ice).count = 120;
  store.warehouse().record->stacks.insert(machine).count = 2;
  Entity w = washer(7.5, 10.5, CrafterRecord::Idle);  // west
  w.crafter().record->io.inputs.insert(ice).count = 3;
  w.crafter().record->io.regen();
  Entity far = place("warehouse", 40.5, 10.5);  // holds more, but not beside the panel
  far.warehouse().record->stacks.insert(ice).count = 500;

  struct Case {
    const char* network;
    Handle<Item> item;
    std::string name;
    int wifi, lan;
  } cases[] = {
      {"wifi", ice, "ice", 123, 0},
      {"lan", ice, "ice", 0, 123},
      {"lan", machine, "machine", 0, 2},
      {"wifi", Handle<Item>(), "ice", 0, 0},
  };
  run(1);
  ASSERT_TRUE(p.record->running) << last(p);
  ASSERT_TRUE(p.record->wifiNetwork);
  for (const Case& c : cases) {
    p.fieldSet("network", std::string(c.network));
    p.fieldSet("item", c.item);
    run(2);  // sent in one tick, read in the next
    EXPECT_EQ(wifiRecv(p, c.name), c.wifi) << c.network << ' ' << c.name;
    EXPECT_EQ(cableRecv(p, c.name), c.lan) << c.network << ' ' << c.name;
    // One signal on the chosen network, none on the other, none without an item.
    bool sends = bool(c.item);
    bool wifi = std::string(c.network) == "wifi";
    EXPECT_EQ(names(p.record->wifiNetwork->signals), sends && wifi ? Lines{c.name} : Lines{}) << c.network;
    EXPECT_EQ(names(p.record->cableNetwork->signals), sends && !wifi ? Lines{c.name} : Lines{}) << c.network;
  }
}

// The tower limit caps the adjacent towers from its Cars field, or from a
// wifi signal another panel sends; towers not beside it keep theirs.
TEST_F(BuiltInScripts, TheTowerLimitSetsTheCarsOfTheAdjacentTowers) {
  place("wifi_tower", 10, 20);
  ControlPanel p = panel(10.5, 10.5, "tower-limit.lua");
  MonorailTower east = place("monorail_tower", 13, 11).monorailTower();
  MonorailTower west = place("monorail_tower", 8, 10).monorailTower();
  MonorailTower far = place("monorail_tower", 40, 40).monorailTower();
  for (MonorailTower t : {east, west, far}) t.record->maxShipments = 7;
  g.controlPanelAPI.scripts["sender.lua"] = ControlPanelAPI::Script{R"(
    function main() api.wifi_send("trains", 3) end)", 1, false};
  panel(14.5, 20.5, "sender.lua");

  run(1);
  ASSERT_TRUE(p.record->running) << last(p);
  EXPECT_EQ(east.record->maxShipments, 1) << "the field's default";
  EXPECT_EQ(west.record->maxShipments, 1);

  struct Case {
    const char* what;
    int cars;
    const char* source;
    const char* signal;
    int32_t limit;
  } cases[] = {
      {"from the field", 4, "field", "cars", 4},
      {"below nothing is nothing", -2, "field", "cars", 0},
      {"from a signal someone sends", 4, "wifi", "trains", 3},
      {"from a signal nobody sends", 4, "wifi", "cars", 0},
  };
  for (const Case& c : cases) {
    p.fieldSet("cars", c.cars);
    p.fieldSet("source", std::string(c.source));
    p.fieldSet("signal", std::string(c.signal));
    run(30);  // the script sleeps 29 ticks between looks
    EXPECT_EQ(east.record->maxShipments, c.limit) << c.what;
    EXPECT_EQ(west.record->maxShipments, c.limit) << c.what;
  }
  EXPECT_EQ(far.record->maxShipments, 7);
}

TEST_F(BuiltInScripts, AdjacentCountAddsUpOneItemOverEveryNeighbour) {
  g.controlPanelAPI.scripts["count.lua"] = ControlPanelAPI::Script{R"(
    function main()
      print(api.adjacent_count("ice"), api.adjacent_count("machine"), api.adjacent_count("nothing"))
    end)", 1, false};
  ControlPanel p = panel(10.5, 10.5, "count.lua");
  ControlPanel alone = panel(50.5, 10.5, "count.lua");
  Entity store = place("warehouse", 15.5, 10.5);
  store.warehouse().record->stacks.insert(ice).count = 120;
  store.warehouse().record->stacks.insert(machine).count = 2;
  MonorailTower tower = place("monorail_tower", 10, 13).monorailTower();  // south
  tower.record->io.inputs.insert(ice).count = 40;
  tower.record->io.regen();
  place("belt", 9.5, 10.5);  // west, empty
  run(1);
  EXPECT_EQ(last(p), "160 2 0");
  EXPECT_EQ(last(alone), "0 0 0");
}

TEST_F(BuiltInScripts, EveryIsTrueOnTicksThatAreMultiplesOfN) {
  g.controlPanelAPI.scripts["every.lua"] = ControlPanelAPI::Script{R"(
    function main()
      local seen = {}
      for _, n in ipairs({0, 1, 2, 3, 5, -4}) do seen[#seen + 1] = api.every(n) and "y" or "n" end
      print(api.every() and "y" or "n", table.concat(seen))
    end)", 1, false};
  ControlPanel p = panel(10.5, 10.5, "every.lua");
  run(12);
  int checked = 0;
  for (const Message& m : p.log()) {
    if (m.text.rfind("running", 0) == 0) continue;
    uint64_t t = m.stamp;
    std::string want = "y yy";
    for (uint64_t n : {2, 3, 5}) want += t % n == 0 ? "y" : "n";
    want += "y";
    EXPECT_EQ(m.text, want) << "tick " << t;
    checked++;
  }
  EXPECT_GE(checked, 10);
}

}  // namespace
