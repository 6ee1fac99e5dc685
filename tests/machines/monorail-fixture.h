#pragma once
// A new game with the built-in tower and car, towers stood up through the
// world's own placement, and whole ticks.

#include <gtest/gtest.h>

#include <string>

#include "content/game.h"
#include "content/item.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "world/surface.h"

// Headings: 0 South, 90 West, 180 North, 270 East.
constexpr double east = 270;

struct MonorailTest : ::testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  Spec& towerSpec = g.getSpec("monorail_tower");
  Spec& carSpec = g.getSpec("monorail_car");
  Handle<Item> ice = g.findItem("ice");  // 50 to a stack, so 50 to a load

  MonorailTower tower(double x, double y, double dir = east, std::string name = "", std::string target = "") {
    Entity e = s.create(towerSpec);
    e.move(P2(fixed(x), fixed(y)), fixed(dir));
    MonorailTower t = e.monorailTower();
    t.record->name = std::move(name);
    t.record->target = std::move(target);
    return t;
  }
  static Id idOf(const Entity& e) { return e.hentity->id; }
  MonorailTowerRecord& rec(Id id) { return *towerOf(s, id).record; }

  // A car held by the tower and bound for `to`, as loading leaves one.
  MonorailCar carAt(MonorailTower at, Id to, int count = 0) {
    Entity e = s.create(carSpec);
    e.move(at.hentity->pos, at.hentity->dir);
    MonorailCar c = e.monorailCar();
    c.record->controller = idOf(at);
    c.record->deliver = to;
    if (count) c.record->stack = {ice, count};
    at.record->car = idOf(e);
    if (MonorailTower dest = towerOf(s, to); dest.record) dest.record->shipments.insert(idOf(e));
    return c;
  }
  void fill(MonorailTower t, int count) {
    t.record->io.inputs.insert(ice).count = count;
    t.record->io.regen();
  }
  int received(MonorailTower t) { return Stack::find(t.record->io.outputs.span(), ice).count; }
  // Whole ticks of the game.
  void run(int ticks) {
    for (int i = 0; i < ticks; i++) g.update();
  }
  // Whole ticks until the game's tick count modulo 60 is `phase`.
  void runToPhase(uint64_t phase) {
    while (g.tick % 60 != phase) g.update();
  }
};
