#include <cstdlib>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/links.h"
#include "world/surface.h"

// How many ticks a destroyed id stays out of use.
static constexpr int limboTicks = 60;

Entity Surface::create(const Spec& spec) {
  TraceGuard _trace;
  // The lowest free slot of the existing pages not waiting in limbo; else
  // the first slot of a new page.
  return create(pools.limbo.lowestOpen(pools.entities), spec);
}

Entity Surface::create(Id id, const Spec& spec) {
  TraceGuard _trace;
  // Two entities in one slot would corrupt the world beyond repair.
  if (pools.entities.has(id)) std::abort();
  indexes.beltPassStale = true;
  indexes.ioGroupsStale = true;
  EntityRecord& r = pools.entities.emplace_at(id);
  r.id = id;
  r.spec = Handle<Spec>(const_cast<Spec*>(&spec));
  Entity en{Handle<Surface>(this), Handle<EntityRecord>(&r)};

  if (spec.hub.has) pools.hub = std::make_unique<HubRecord>();

  // A record already keyed by the id (a reload onto leftovers) is kept as it is.
  if (spec.crafter.has) pools.crafters.emplace(id);
  if (spec.miner.has) pools.miners.emplace(id);
  if (spec.dump.has) pools.dumps.emplace(id);
  BeltRecord* belt = spec.belt.has ? &pools.belts.emplace(id) : nullptr;
  BeltSplitterRecord* splitter = spec.belt.has && spec.belt.splitter ? &pools.beltSplitters.emplace(id) : nullptr;
  BeltLauncherRecord* launcher = spec.belt.has && spec.belt.launcher ? &pools.beltLaunchers.emplace(id) : nullptr;
  if (spec.sink.has) pools.sinks.emplace(id);
  if (spec.emitter.has) pools.emitters.emplace(id);
  MonorailTowerRecord* tower = spec.monorailTower.has ? &pools.monorailTowers.emplace(id) : nullptr;
  MonorailCarRecord* car = spec.monorailCar.has ? &pools.monorailCars.emplace(id) : nullptr;
  if (spec.warehouse.has) pools.warehouses.emplace(id);
  if (spec.wifiTower.has) pools.wifiTowers.emplace(id);
  if (spec.controlPanel.has) pools.controlPanels.emplace(id);
  // The next wifi rebuild looks at it, placed or not.
  if (spec.wifiTower.has || spec.controlPanel.has) rebuild.wifiChanged.insert(id);

  r.beltRecord = nullptr;
  if (belt) {
    r.beltRecord = belt;
    belt->beltSplitterRecord = nullptr;
    if (splitter) belt->beltSplitterRecord = splitter;
    // A spec with both flags ends up a launcher.
    if (launcher) belt->beltLauncherRecord = launcher;
  }
  if (tower) r.monorailTowerRecord = tower;
  if (car) r.monorailCarRecord = car;
  return en;
}

void Surface::destroy(Entity en) {
  TraceGuard _trace;
  const Spec& spec = en.spec();
  Id id = en.hentity->id;
  if (spec.controlPanel.has) en.controlPanel().halt();
  en.unindex();
  indexes.beltPassStale = true;
  indexes.ioGroupsStale = true;

  pools.crafters.erase(id);
  pools.miners.erase(id);
  pools.dumps.erase(id);
  pools.belts.erase(id);
  pools.beltSplitters.erase(id);
  pools.beltLaunchers.erase(id);
  pools.sinks.erase(id);
  pools.emitters.erase(id);
  pools.monorailTowers.erase(id);
  pools.monorailCars.erase(id);
  pools.warehouses.erase(id);
  pools.wifiTowers.erase(id);
  pools.controlPanels.erase(id);
  if (spec.wifiTower.has || spec.controlPanel.has) rebuild.wifiChanged.insert(id);

  pools.entities.erase(id);
  forgetLinks(*this, id);
  pools.limbo[id] = limboTicks;
}

void Surface::updateLimbo() {
  TraceGuard _trace;
  pools.limbo.countDown();
}

void Surface::updateRemoving() {
  TraceGuard _trace;
  // Marked twice or already gone: the set holds each id once and dead ids
  // are passed over.
  for (Id id : removing) {
    Entity en = find(id);
    if (en) destroy(en);
  }
  removing.clear();
}
