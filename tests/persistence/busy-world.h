/*
 * Builds its world by creating real entities and then writing mid-play state straight into their
 * records, so that no ticks have to run. Ground comes first, then the module, then the single
 * buildings. Entities that refer to each other are created before either record is filled, because
 * the references are ids. Wherever a buffer's lists are written by hand, regen() follows on that
 * buffer.
 */
#pragma once
// A small world holding every kind of saved record: a reference-factory
// module (warehouses, belt lines with items, a splitter, a washer, a
// launcher and its catcher), a crafter in the middle of a batch, an
// excavator, an emitter, a wifi tower, two linked towers with a car on its
// way, and two cabled panels with a script and fields.

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "machines/crafter.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "reference-factory.h"
#include "scripting/control-panel.h"
#include "world/plan.h"
#include "world/surface.h"

inline void buildBusyWorld(Game& g) {
  g.create();
  Surface& s = g.surface;
  // Sixteen chunks, -2 to 1 on both axes, exist before anything is placed on them.
  for (int y = -2; y <= 1; y++)
    for (int x = -2; x <= 1; x++) s.chunkAt(ChunkCoord{int16_t(x), int16_t(y)});

  Plan module = reference::modulePlan(g);
  module.place(Handle<Surface>(&s), P2(fixed(-30), fixed(-44)));
  Handle<Item> ice = g.findItem("ice"), machine = g.findItem("machine"), dirt = g.findItem("dirt");
  for (WarehouseRecord& w : s.pools.warehouses.vals()) {
    // Adds to whatever the stack already holds: 40 more of each item in every warehouse.
    w.stacks.insert(machine).count += 40;
    w.stacks.insert(ice).count += 40;
  }

  // Positions are in cells and dir in degrees; both become fixed point here.
  auto put = [&](const char* spec, double x, double y, double dir = 0) {
    Entity e = s.create(g.getSpec(spec));
    e.move(P2(fixed(x), fixed(y)), fixed(dir));
    return e;
  };

  Crafter washer = put("washer", 30.5, 30.5).crafter();
  washer.recipe(Handle<Recipe>(g.recipes.find("machine_washing")));
  CrafterRecord& c = *washer.record;
  // A third of the way through a batch: 40 of 120 ticks.
  c.state = CrafterRecord::Crafting;
  c.ticksProgress = 40;
  c.ticksTarget = 120;
  c.io.inputs.insert(machine).count = 3;
  c.io.levels.insert(machine).count = 4;
  c.io.outputs.insert(dirt).count = 2;
  c.io.regen();

  put("excavator", 40.5, -10.5);
  put("emitter", 10.5, 30.5, 270);
  put("wifi_tower", 10, 44);
  put("dump", 45.5, 45.5);

  MonorailTower north = put("monorail_tower", -40, 16).monorailTower();
  MonorailTower south = put("monorail_tower", -40, 44).monorailTower();
  Id n = north.hentity->id, so = south.hentity->id;
  Entity car = put("monorail_car", -40, 26, 90);
  Id carId = car.hentity->id;
  MonorailTowerRecord& a = *north.record;
  MonorailTowerRecord& b = *south.record;
  a.name = "north";
  a.target = "south";
  b.name = "south";
  a.links.insert(so);
  b.links.insert(n);
  a.maxShipments = 2;
  a.io.inputs.insert(ice).count = 6;
  a.io.levels.insert(ice).count = 10;
  // One ice is promised to north and claimed at south under the same car id. The two entries
  // describe one shipment and must agree.
  a.io.promised.push_back({carId, {ice, 1}});
  a.io.regen();
  // feeding and feeder mirror each other: north names south, south names north.
  a.feeding = so;
  a.path = {P2(fixed(-40), fixed(30)), P2(fixed(-40), fixed(40))};
  b.feeder = n;
  b.shipments.insert(carId);
  b.io.outputs.insert(ice).count = 1;
  b.io.claimed.push_back({carId, {ice, 1}});
  b.io.regen();
  MonorailCarRecord& cr = *car.monorailCar().record;
  cr.stack = Stack{ice, 5};
  cr.deliver = so;
  cr.controller = n;
  // Runs once both link sets are complete.
  north.relink();
  south.relink();

  ControlPanel p1 = put("control_panel", 20.5, 20.5).controlPanel();
  ControlPanel p2 = put("control_panel", 22.5, 20.5).controlPanel();
  p1.record->links.insert(p2.hentity->id);
  p2.record->links.insert(p1.hentity->id);
  p1.record->script = "counter";
  p1.record->autoupgrade = true;
  // One field for each kind of value: item, string, int and bool.
  p1.record->fields = {{"watch", "Watch", "", "a", Handle<Item>(ice), {}},
                       {"label", "", "", "b", std::string("hello"), {}},
                       {"limit", "", "", "c", 42, {}},
                       {"on", "", "", "d", true, {}}};
  p2.record->script = "";
}
