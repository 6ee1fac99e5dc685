#include "world/entity.h"

#include <utility>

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

Box Entity::bounds() const {
  const Spec& s = spec();
  // A square, or a box that does not turn, only moves with the entity.
  if (const Box* b = std::get_if<Box>(&s.select.type); b && !s.monorailCar.has)
    if (b->max.x - b->min.x == b->max.y - b->min.y || !s.turns()) {
      P2 p = s.align(hentity.ptr->pos);
      return Box(b->min + p, b->max + p);
    }
  return shape().boundingBox();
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

// The belt, tower and car records are reached through one union in the
// entity record, so these read it only when the spec has that role.
Belt Entity::belt() {
  BeltRecord* r = spec().belt.has ? hentity->beltRecord : nullptr;
  return Belt{*this, Handle<BeltRecord>(r)};
}
Belt Entity::belt() const {
  // A belt's entity record points at its belt record; only other kinds look.
  if (hentity && hentity->spec && hentity->spec->belt.has) return Belt{*this, Handle<BeltRecord>(hentity->beltRecord)};
  return byId<Belt>(*this, &Surface::Pools::belts);
}

// A belt record holds its splitter or launcher record in one union too; a
// spec with both flags got a launcher record.
BeltSplitter Entity::beltSplitter() {
  const Spec::BeltRole& role = spec().belt;
  bool has = role.has && role.splitter && !role.launcher;
  return BeltSplitter{*this, Handle<BeltSplitterRecord>(has ? hentity->beltRecord->beltSplitterRecord : nullptr)};
}
BeltLauncher Entity::beltLauncher() {
  const Spec::BeltRole& role = spec().belt;
  bool has = role.has && role.launcher;
  return BeltLauncher{*this, Handle<BeltLauncherRecord>(has ? hentity->beltRecord->beltLauncherRecord : nullptr)};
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

MonorailTower Entity::monorailTower() { return std::as_const(*this).monorailTower(); }
MonorailTower Entity::monorailTower() const {
  MonorailTowerRecord* r = spec().monorailTower.has ? hentity->monorailTowerRecord : nullptr;
  return MonorailTower{*this, Handle<MonorailTowerRecord>(r)};
}
MonorailCar Entity::monorailCar() {
  MonorailCarRecord* r = spec().monorailCar.has ? hentity->monorailCarRecord : nullptr;
  return MonorailCar{*this, Handle<MonorailCarRecord>(r)};
}
