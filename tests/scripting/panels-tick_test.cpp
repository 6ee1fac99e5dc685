// Panels inside whole ticks: the step in job A while the belt pass and the
// monorail job change the buildings the panels look at.

#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "scripting/api-queries.h"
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

}  // namespace
