#pragma once
// A shared surface on which tests build through the world's own operations,
// with a few building types, items and recipes of their own, and a teardown
// that leaves the surface empty for the next test.

#include <gtest/gtest.h>

#include <string>

#include "content/item.h"
#include "content/recipe.h"
#include "world/surface-fixture.h"

struct BuildingTest : SurfaceTest {
  Spec assembler;  // 3 x 3 crafter
  Spec smelter;    // another crafter type
  Spec splitter;
  Spec emitter;
  Spec miner;
  Spec dump;
  Spec car;        // a monorail car: layer 1, may be overlapped
  Spec console;    // a control panel of another type
  Item ore, plate, gear;
  Recipe smelt, press;

  BuildingTest() {
    assembler.name = "assembler";
    assembler.crafter.has = true;
    assembler.select = box(-1.5, -1.5, 1.5, 1.5);
    smelter.name = "smelter";
    smelter.crafter.has = true;
    smelter.select = box(-1.5, -1.5, 1.5, 1.5);
    splitter.name = "splitter";
    splitter.belt.has = true;
    splitter.belt.splitter = true;
    splitter.select = box(-0.5, -0.5, 0.5, 0.5);
    emitter.name = "emitter";
    emitter.emitter.has = true;
    emitter.select = box(-0.5, -0.5, 0.5, 0.5);
    miner.name = "miner";
    miner.miner.has = true;
    miner.select = box(-0.5, -0.5, 0.5, 0.5);
    dump.name = "dump";
    dump.dump.has = true;
    dump.sink.has = true;
    dump.select = box(-0.5, -0.5, 0.5, 0.5);
    car.name = "car";
    car.monorailCar.has = true;
    car.monorailCar.length = fx(2);
    car.layer = Spec::Layer(1);
    car.select = box(-1, -0.5, 1, 0.5);
    tower.monorailTower.range = fx(60);
    console = panel;
    console.name = "console";

    ore.name = "ore";
    plate.name = "plate";
    gear.name = "gear";
    gear.oldNames.insert("cog");
    smelt.name = "smelt";
    smelt.inputs = {{&ore, 1}};
    smelt.outputs = {{&plate, 1}};
    smelt.ticks = 60;
    press.name = "press";
    press.oldNames.insert("stamp");
    press.inputs = {{&plate, 2}};
    press.outputs = {{&gear, 1}};
    press.ticks = 30;
  }

  void SetUp() override {
    for (Item* i : {&ore, &plate, &gear}) {
      game->itemRedirect[i->name] = i;
      for (const std::string& old : i->oldNames) game->itemRedirect[old] = i;
    }
    for (Recipe* r : {&smelt, &press}) {
      game->recipeRedirect[r->name] = r;
      for (const std::string& old : r->oldNames) game->recipeRedirect[old] = r;
    }
  }

  void TearDown() override {
    // Belts and modifiers hold their index cells; hand them back.
    for (Id id = 1; id < surface.pools.entities.size(); id++) {
      Entity e = surface.find(id);
      if (e && (e.spec().belt.has || e.spec().modifier.has)) touched.push_back(CellCoord(e.hentity->pos));
    }
    SurfaceTest::TearDown();
    game->itemRedirect.clear();
    game->recipeRedirect.clear();
  }

  // Generated ground under the box from (x0, y0) to (x1, y1), in chunks.
  void chunks(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) {
        ChunkCoord c{int16_t(x), int16_t(y)};
        surface.pools.chunks.emplace(c, surface, c);
      }
  }

  Entity build(Spec& spec, P2 pos, fixed dir = fixed(0)) {
    Entity e = surface.create(spec);
    e.move(pos, dir);
    return e;
  }

  // How many of the item a bag holds.
  static int held(const kvset<Handle<Item>, Stack>& bag, Item& item) {
    auto it = bag.find(Handle<Item>(&item));
    return it != bag.end() ? it->count : 0;
  }

  size_t live() {
    size_t n = 0;
    for (Id id = 1; id < surface.pools.entities.size(); id++)
      if (surface.find(id)) n++;
    return n;
  }
};
