#pragma once
// Machines and belts stood up by hand over the shared surface: created at a
// chosen id, placed without the indexing step, belts entered in their cell.

#include <initializer_list>
#include <span>

#include "content/item.h"
#include "content/recipe.h"
#include "world/entity-fixture.h"

struct MachineTest : EntityTest {
  Item ore, plate, gear;
  Spec minerSpec, warehouseSpec, towerSpec, sinkSpec, dumpSpec, wifiSpec, plasmaSpec;

  MachineTest() {
    int id = 1;
    for (Item* i : {&ore, &plate, &gear}) i->id = uint8_t(id++);
    ore.stackSize = 50;
    plate.stackSize = 100;
    gear.stackSize = 20;
    for (Spec* s : {&minerSpec, &warehouseSpec, &towerSpec, &sinkSpec, &dumpSpec, &wifiSpec})
      s->select = box(-1.5, -1.5, 1.5, 1.5);
    plasmaSpec.select = box(-1, -1, 1, 1);
    minerSpec.name = "miner";
    warehouseSpec.name = "warehouse";
    towerSpec.name = "tower";
    minerSpec.miner.has = true;
    warehouseSpec.warehouse.has = true;
    towerSpec.monorailTower.has = true;
    sinkSpec.sink.has = true;
    dumpSpec.dump.has = dumpSpec.sink.has = true;
    wifiSpec.wifiTower.has = true;
    plasmaSpec.plasmatic.has = true;
  }

  void SetUp() override {
    surface.game.increments = Increments{};
    for (Item* i : {&ore, &plate, &gear}) surface.game.singleStacks.insert(Handle<Item>(i)).count = 1;
  }

  void TearDown() override {
    surface.game.singleStacks.clear();
    EntityTest::TearDown();
  }

  // The entity of the spec at id, centred on pos and turned to dir.
  Entity make(Id id, Spec& spec, P2 pos, double dir = 0) {
    Entity e = surface.create(id, spec);
    e.hentity->pos = pos;
    e.hentity->dir = fixed(dir);
    if (spec.belt.has) setCell(CellCoord(pos), id);
    return e;
  }
  // A belt in cell (x, y).
  Entity beltAt(Id id, int x, int y, double dir, Spec* spec = nullptr) {
    return make(id, spec ? *spec : belt, pt(x + 0.5, y + 0.5), dir);
  }
  // Puts an item on a belt, ready to be taken.
  void load(Entity belt, Item& item, uint8_t delay = 0) {
    BeltRecord& b = *belt.belt().record;
    b.item = Handle<Item>(&item);
    b.delay = delay;
  }
  Handle<Item> itemOn(Entity belt) { return belt.belt().record->item; }

  static Stack st(Item& item, int count) { return Stack{Handle<Item>(&item), count}; }
  static int countIn(std::span<const Stack> stacks, Item& item) { return Stack::find(stacks, Handle<Item>(&item)).count; }
  static void put(kvset<Handle<Item>, Stack>& bag, Item& item, int count) { bag.insert(Handle<Item>(&item)).count = count; }
};
