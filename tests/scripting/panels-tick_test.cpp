// Panels inside whole ticks: the step in job A while the belt pass and the
// monorail job change the buildings the panels look at.

#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/new-game.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "scripting/api-queries.h"
#include "scripting/luau.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

Shape square(double half) { return Shape(Box(P2(fixed(-half), fixed(-half)), P2(fixed(half), fixed(half)))); }

// A row of belts carrying ore east, and under each pair of belts a panel with
// a monorail tower under it; every panel sees one belt and one tower.
struct PanelRow {
  Game& g;
  Surface& s;
  Spec belt, tower, panel;
  std::vector<ControlPanel> panels;
  std::vector<Entity> towers;
  std::vector<Entity> belts;

  PanelRow(Game& game, int count) : g(game), s(game.surface) {
    belt.belt.has = tower.monorailTower.has = panel.controlPanel.has = true;
    for (Spec* sp : {&belt, &tower, &panel}) {
      sp->name = sp == &belt ? "row-belt" : sp == &tower ? "row-tower" : "row-panel";
      sp->select = square(0.5);
    }
    Handle<Item> ore = g.findItem("ice");
    for (int x = 0; x < 2 * count; x++) {
      Entity b = s.create(belt);
      b.move(P2(fixed(x + 0.5), fixed(0.5)), fixed(90));
      if (x % 2 == 0) b.belt().record->item = ore;
      belts.push_back(b);
    }
    for (int i = 0; i < count; i++) {
      Entity p = s.create(panel);
      p.move(P2(fixed(2 * i + 0.5), fixed(1.5)), fixed(0));
      panels.push_back(p.controlPanel());
      Entity t = s.create(tower);
      t.move(P2(fixed(2 * i + 0.5), fixed(2.5)), fixed(0));
      towers.push_back(t);
    }
  }
};

TEST(PanelsTick, TwoHundredPanelsReadMovingBeltsAndTowersFromTheViewOfTheFork) {
  Game& g = newGame();
  PanelRow row(g, 200);
  Surface& s = row.s;
  for (ControlPanel& p : row.panels) {
    ASSERT_EQ(p.record->adjacent.size(), 2u);
    p.record->script = "watch.lua";
  }
  Handle<Item> ore = g.findItem("ice");

  // What every panel reads during job A, and what it asks of its tower.
  uint64_t seenItems = 0, occupied = 0;
  s.hooks.jobA = [&] {
    for (ControlPanel& p : row.panels)
      for (uint32_t id : p.record->adjacent) {
        for (const Stack& st : entityContents(p, id)) seenItems += uint64_t(st.count);
        if (std::string_view(entityState(p, id)) == "occupied") occupied++;
        setMonorailCars(p, id, int32_t(g.tick % 5));
      }
  };
  // The monorail job changes the towers meanwhile, as it does with cars.
  std::vector<int32_t> maxSeenByB;
  s.hooks.jobB = [&] {
    for (Entity& t : row.towers) {
      MonorailTowerRecord& r = *t.monorailTower().record;
      r.car = r.car ? 0 : 1;
      r.io.inputs.insert(ore).count = int(g.tick % 7);
      r.io.regen();
    }
    maxSeenByB.push_back(row.towers[1].monorailTower().record->maxShipments);
  };
  for (int t = 0; t < 20; t++) g.update();
  s.hooks = {};

  EXPECT_GT(seenItems, 0u);
  EXPECT_GT(occupied, 0u);
  // Scripts' changes reach the towers between ticks: job B of tick t sees
  // what the panels set in tick t - 1.
  ASSERT_EQ(maxSeenByB.size(), 20u);
  for (size_t t = 1; t < maxSeenByB.size(); t++) EXPECT_EQ(maxSeenByB[t], int32_t(t % 5)) << t;
  EXPECT_EQ(row.towers[1].monorailTower().record->maxShipments, int32_t(20 % 5));
}

// What every panel of the scripted tests runs each tick: it reads everything
// beside it, sets its tower's car limit and reports over both networks.
const char* watchScript = R"(
function main()
  local total = 0
  for _, id in ipairs(api.entities_adjacent()) do
    for _, n in pairs(api.entity_contents(id)) do total = total + n end
    if api.entity_state(id) == "occupied" then total = total + 1000 end
    total = total + (api.entity_progress(id) or 0) + api.monorail_cars(id)
    if api.entity_type(id) == "monorail_tower" then api.monorail_cars(id, 1 + api.tick() % 2) end
  end
  api.wifi_send("seen", total)
  api.lan_send("seen", total)
  api.color(total + api.lan_recv("seen"))
end
)";

// Two hundred panels with real scripts, each beside a moving belt and a
// monorail tower whose cars come and go, while job B and the belt pass run.
TEST(PanelsTick, TwoHundredScriptedPanelsQueryBeltsTowersAndCarsEveryTick) {
  Game& g = newGame();
  Surface& s = g.surface;
  g.controlPanelAPI.scripts["watch.lua"] = ControlPanelAPI::Script{watchScript, 1, false};
  Spec& towerSpec = g.getSpec("monorail_tower");
  Handle<Item> ice = g.findItem("ice");
  std::vector<ControlPanel> panels;
  std::vector<MonorailTower> towers;
  for (int row = 0; row < 100; row++) {
    const int y = -20 - 8 * row;
    auto place = [&](int x) {
      Entity e = s.create(towerSpec);
      e.move(P2(fixed(x), fixed(y)), fixed(270));
      MonorailTower t = e.monorailTower();
      towers.push_back(t);
      // The panel south of the tower's top edge sees the tower and the belt above.
      ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
      p.move(P2(fixed(x) + fixed(0.5), fixed(y) - fixed(2.5)), fixed(0));
      p.record->script = "watch.lua";
      panels.push_back(p);
      return t;
    };
    MonorailTower a = place(-30), b = place(-6);
    a.record->target = b.record->name = "r" + std::to_string(row);
    ASSERT_TRUE(a.link(b));
    a.record->io.inputs.insert(ice).count = 100;
    a.record->io.regen();
    for (int x = -34; x <= 0; x++) {
      Entity belt = s.create(g.getSpec("belt"));
      belt.move(P2(fixed(x) + fixed(0.5), fixed(y) - fixed(3.5)), fixed(270));
      if (x % 2 == 0) belt.belt().record->item = ice;
    }
  }
  for (ControlPanel& p : panels) ASSERT_EQ(p.record->adjacent.size(), 2u);
  size_t mostCars = 0;
  for (int t = 0; t < 120; t++) {
    g.update();
    mostCars = std::max(mostCars, s.pools.monorailCars.size());
  }
  EXPECT_GE(mostCars, 50u);
  for (ControlPanel& p : panels) {
    ASSERT_TRUE(p.record->running) << (p.log().empty() ? "" : p.log().back().text);
    EXPECT_NE(p.record->color, 0u);
  }
  EXPECT_EQ(towers[0].record->maxShipments, int32_t(1 + g.tick % 2));
  EXPECT_EQ(lua_gettop(g.controlPanelAPI.L), 0);
}

// A new world: a panel placed and configured as a player does reads the
// splitter and the washer beside it and sets the car limit of its tower.
TEST(PanelsWorld, APanelDrivesATowerFromTheSplitterAndCrafterBesideIt) {
  Game& g = newGame();
  g.create();
  Surface& s = g.surface;
  s.chunkJobs.clear();
  g.controlPanelAPI.scripts["limit.lua"] = ControlPanelAPI::Script{R"(
function main()
  local limit = 0
  for _, id in ipairs(api.entities_adjacent()) do
    local kind, state = api.entity_type(id), api.entity_state(id)
    if kind == "belt-splitter" and state == "overflow" then limit = limit + 2 end
    if kind == "washer" and state == "crafting" then limit = limit + 1 end
  end
  for _, id in ipairs(api.adjacent_of_type("monorail_tower")) do api.monorail_cars(id, limit) end
end
)", 1, false};
  using nlohmann::json;
  Plan plan;
  auto add = [&](const char* spec, double x, double y, json cfg) {
    plan.add(Handle<Spec>(g.getSpec(spec)), P2(fixed(x), fixed(y)), fixed(0), std::move(cfg));
  };
  add("control_panel", 0.5, 0.5, {{"spec", "control_panel"}, {"controlPanel", {{"script", "limit.lua"}}}});
  add("belt-splitter", 1.5, 0.5, {{"spec", "belt-splitter"}, {"splitter", {{"mode", 1}}}});
  add("washer", 0.5, -2.5, {{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  add("monorail_tower", 1, 3, {{"spec", "monorail_tower"}, {"monorailTower", {{"maxShipments", 7}}}});
  Handle<Surface> hs(&s);
  P2 at;
  bool fits = false;
  for (int i = 0; i < 400 && !fits; i++) {
    at = P2(fixed(-80 + 8 * (i % 20)), fixed(20 + 8 * (i / 20)));
    fits = plan.fits(hs, at);
  }
  if (!fits)
    for (const Plan::Member& m : plan.layout(at))
      ADD_FAILURE() << m.spec->name << " fits alone: " << plan.layoutMemberFits(m, hs, at);
  ASSERT_TRUE(fits);
  plan.place(hs, at);
  auto built = [&](const char* spec) {
    Shape around(Box(at - P2(fixed(4), fixed(4)), at + P2(fixed(4), fixed(4))));
    for (Entity e : s.queryEntities(around))
      if (e.spec().name == spec) return e;
    return Entity();
  };
  ControlPanel panel = built("control_panel").controlPanel();
  Entity splitter = built("belt-splitter"), washer = built("washer");
  MonorailTower tower = built("monorail_tower").monorailTower();
  ASSERT_TRUE(panel && splitter && washer && tower);
  ASSERT_EQ(tower.record->maxShipments, 7);

  g.update();
  EXPECT_EQ(panel.log().back().text, "running limit.lua version 1");
  EXPECT_EQ(tower.record->maxShipments, 2) << "overflow splitter, loading washer";

  // The washer gets its inputs, as belts would bring them, and crafts.
  CrafterRecord& c = *washer.crafter().record;
  c.io.inputs.insert(g.findItem("machine")).count = 1;
  c.io.inputs.insert(g.findItem("ice")).count = 1;
  c.io.regen();
  g.update();
  ASSERT_EQ(c.state, CrafterRecord::Crafting);
  EXPECT_EQ(tower.record->maxShipments, 3);

  json round = splitter.config();
  round["splitter"]["mode"] = 0;
  splitter.config(round);
  g.update();
  EXPECT_EQ(tower.record->maxShipments, 1);
  EXPECT_TRUE(panel.record->running);
}

}  // namespace
