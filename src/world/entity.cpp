#include "world/entity.h"

#include "content/spec.h"
#include "world/surface.h"

Spec& Entity::spec() const {
  // Each empty handle on the way fails with the trace.
  if (!hsurface) hsurface.crash();
  if (!hentity) hentity.crash();
  Handle<Spec>& s = hentity.ptr->spec;
  return *s;
}

Shape Entity::shape() const {
  const Spec& s = spec();
  const EntityRecord& r = *hentity.ptr;
  return s.rotmov(s.select, r.pos, r.dir);
}

namespace {

// The facade of an entity over its record in a per-kind table, empty when
// the table has no record for the id.
template <typename Facade, typename R>
Facade byId(const Entity& en, kvpool<Id, R> Surface::Pools::*table) {
  Surface& s = const_cast<Surface&>(*en.hsurface);
  Id id = en.hentity->id;
  return Facade{en, Handle<R>((s.pools.*table).find(id))};
}

} // namespace

Belt Entity::belt() { return Belt{*this, Handle<BeltRecord>(hentity->beltRecord)}; }
Belt Entity::belt() const {
  // A belt's entity record points at its belt record; only other kinds look.
  if (hentity && hentity->spec && hentity->spec->belt.has) return Belt{*this, Handle<BeltRecord>(hentity->beltRecord)};
  return byId<Belt>(*this, &Surface::Pools::belts);
}

BeltSplitter Entity::beltSplitter() {
  BeltRecord& b = *Handle<BeltRecord>(hentity->beltRecord);
  return BeltSplitter{*this, Handle<BeltSplitterRecord>(b.beltSplitterRecord)};
}
BeltLauncher Entity::beltLauncher() {
  BeltRecord& b = *Handle<BeltRecord>(hentity->beltRecord);
  return BeltLauncher{*this, Handle<BeltLauncherRecord>(b.beltLauncherRecord)};
}

Crafter Entity::crafter() { return byId<Crafter>(*this, &Surface::Pools::crafters); }
Crafter Entity::crafter() const { return byId<Crafter>(*this, &Surface::Pools::crafters); }
Miner Entity::miner() { return byId<Miner>(*this, &Surface::Pools::miners); }
Sink Entity::sink() { return byId<Sink>(*this, &Surface::Pools::sinks); }
Sink Entity::sink() const { return byId<Sink>(*this, &Surface::Pools::sinks); }
Emitter Entity::emitter() { return byId<Emitter>(*this, &Surface::Pools::emitters); }
Warehouse Entity::warehouse() { return byId<Warehouse>(*this, &Surface::Pools::warehouses); }
Warehouse Entity::warehouse() const { return byId<Warehouse>(*this, &Surface::Pools::warehouses); }
WifiTower Entity::wifiTower() { return byId<WifiTower>(*this, &Surface::Pools::wifiTowers); }
ControlPanel Entity::controlPanel() { return byId<ControlPanel>(*this, &Surface::Pools::controlPanels); }
ControlPanel Entity::controlPanel() const { return byId<ControlPanel>(*this, &Surface::Pools::controlPanels); }

MonorailTower Entity::monorailTower() {
  return MonorailTower{*this, Handle<MonorailTowerRecord>(hentity->monorailTowerRecord)};
}
MonorailTower Entity::monorailTower() const {
  return MonorailTower{*this, Handle<MonorailTowerRecord>(hentity->monorailTowerRecord)};
}
MonorailCar Entity::monorailCar() { return MonorailCar{*this, Handle<MonorailCarRecord>(hentity->monorailCarRecord)}; }
