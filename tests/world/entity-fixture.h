#pragma once
// Building types of every kind the entity upkeep treats apart, over the
// shared surface, and a tear-down that leaves no entity, record, flag or
// index entry behind.

#include <vector>

#include "surface-fixture.h"

struct EntityTest : SurfaceTest {
  Spec crafter;     // 3 x 3
  Spec emitter;
  Spec terminator;  // a modifier that only stops beams
  Spec deflector;
  Spec car;
  Spec splitter;
  Spec launcher;
  Spec both;  // splitter and launcher flags at once
  Spec hub;

  EntityTest() {
    crafter.name = "crafter";
    crafter.crafter.has = true;
    crafter.select = box(-1.5, -1.5, 1.5, 1.5);
    emitter.name = "emitter";
    emitter.emitter.has = true;
    terminator.name = "terminator";
    terminator.modifier.has = true;
    terminator.modifier.terminate = true;
    deflector.name = "deflector";
    deflector.modifier.has = true;
    deflector.modifier.deflect = true;
    car.name = "car";
    car.monorailCar.has = true;
    splitter.name = "splitter";
    splitter.belt.has = true;
    splitter.belt.splitter = true;
    launcher.name = "launcher";
    launcher.belt.has = true;
    launcher.belt.launcher = true;
    both = splitter;
    both.name = "both";
    both.belt.launcher = true;
    hub.name = "hub";
    hub.hub.has = true;
    hub.sink.has = true;
    for (Spec* s : {&emitter, &terminator, &deflector, &splitter, &launcher, &both}) s->select = box(-0.5, -0.5, 0.5, 0.5);
    car.select = box(-0.4, -0.4, 0.4, 0.4);
    hub.select = box(-2, -2, 2, 2);
  }

  void TearDown() override {
    // Index cells held by what is still standing.
    for (const EntityRecord& r : surface.pools.entities)
      if (r.spec && (r.spec->belt.has || r.spec->modifier.has) && surface.indexCell(CellCoord(r.pos)))
        touched.push_back(CellCoord(r.pos));
    SurfaceTest::TearDown();
  }

  Id idOf(const Entity& e) const { return e.hentity->id; }

  // The chunks whose sets list the id.
  std::vector<ChunkCoord> listedUnder(Id id) const {
    std::vector<ChunkCoord> out;
    for (auto e : surface.indexes.entities.each())
      if (e.val.has(id)) out.push_back(e.key);
    return out;
  }

  Id cellHolder(double x, double y) const { return surface.indexCell(CellCoord(pt(x, y)))->entityId; }
};
