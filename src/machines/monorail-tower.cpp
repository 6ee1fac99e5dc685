// Monorail towers: rails to linked towers, whether a car stands on a tower,
// the route search over links with its cache, and the job's car positions.

#include "machines/monorail-tower.h"

#include "content/game.h"
#include "content/spec.h"
#include "machines/monorail-car.h"
#include "foundation/trace.h"
#include "machines/route.h"
#include "world/surface.h"

MonorailTower towerOf(const Surface& surface, Id id) {
  Entity e = surface.find(id);
  if (!e || !e.spec().monorailTower.has) return MonorailTower{e, {}};
  return e.monorailTower();
}

MonorailCar carOf(const Surface& surface, Id id) {
  Entity e = surface.find(id);
  if (!e || !e.spec().monorailCar.has) return MonorailCar{e, {}};
  return e.monorailCar();
}

std::vector<MonorailTower> Surface::monorailTowersByName(const std::string& name) const {
  std::vector<MonorailTower> out;
  for (auto [id, rec] : pools.monorailTowers.each()) {
    if (rec.name != name) continue;
    MonorailTower t = towerOf(*this, id);
    if (t.record && t.hentity->state == Extant) out.push_back(t);
  }
  return out;
}

namespace {

// The tower a link leads to, when it stands: a link to a tower that is gone
// or on its way out gets no rail until the next relink.
const EntityRecord* standing(const Surface& s, Id id) {
  Entity other = s.find(id);
  return other && other.hentity->state == Extant ? &*other.hentity : nullptr;
}

}  // namespace

void MonorailTower::relink() {
  Surface& s = *hsurface;
  s.rebuild.monorails = true;
  MonorailTowerRecord& tower = *record;
  const EntityRecord& self = *hentity;
  tower.rails.clear();
  // A load relinks every tower once, each with up to hundreds of links: the
  // rails are laid together.
  std::vector<RailCache::End> ends;
  ends.reserve(tower.links.size());
  for (Id id : tower.links)
    if (const EntityRecord* o = standing(s, id)) ends.push_back({id, o->pos, o->dir});
  tower.rails.reserve(ends.size());
  s.indexes.railShapes.rails(self.spec, self.pos, self.dir, ends,
                             [&](Id id, Rail&& rail) { tower.rails.emplace(id, std::move(rail)); });
}

void MonorailTower::relinkTo(Id id) {
  Surface& s = *hsurface;
  s.rebuild.monorails = true;
  MonorailTowerRecord& tower = *record;
  const EntityRecord& self = *hentity;
  tower.rails.erase(id);
  if (const EntityRecord* o = standing(s, id))
    tower.rails.emplace(id, s.indexes.railShapes.rail(self.spec, self.pos, self.dir, o->pos, o->dir));
}

void Surface::relinkMoved() {
  TraceGuard _trace;
  vset<Id>& moved = rebuild.towersMoved;
  if (moved.empty()) return;
  // Links are few per tower: one walk over them all finds those into a
  // moved tower.
  for (auto [id, tower] : pools.monorailTowers.each())
    for (Id to : tower.links)
      if (moved.has(to)) towerOf(*this, id).relinkTo(to);
  moved.clear();
}

bool MonorailTower::linked(Entity other) const {
  return record->links.has(other.hentity ? other.hentity->id : 0);
}

// --- car positions during the job --------------------------------------------

CarPoses::Pose CarPoses::of(const Surface& surface, Id car) const {
  if (auto it = index.find(car); it != index.end()) return moved[it->second];
  // Not moved this tick: where the entity pool has it. A car made this tick
  // has no entity yet; nothing reads where it is before the join.
  Entity e = surface.find(car);
  if (!e) return {car, {}, {}};
  return {car, e.hentity->pos, e.hentity->dir};
}

void CarPoses::put(Id car, P2 pos, fixed dir) {
  auto [it, fresh] = index.try_emplace(car, moved.size());
  if (fresh) moved.push_back({car, pos, dir});
  else moved[it->second] = {car, pos, dir};
}

void CarPoses::flush(Surface& surface) {
  for (const Pose& p : moved) {
    // A car put back where it stands (waiting, unloading) needs no edit.
    Entity e = surface.find(p.id);
    if (e && e.hentity->pos == p.pos && e.hentity->dir == p.dir) continue;
    surface.moveLater(p.id, p.pos, p.dir);
  }
  moved.clear();
  index.clear();
}

// --- backed up and routes ----------------------------------------------------

bool MonorailTower::backedUp(const CarPoses* poses) const {
  const MonorailTowerRecord& t = *record;
  if (!t.car) return false;
  if (!t.feeding) return true;
  static const CarPoses none;
  P2 at = (poses ? *poses : none).of(*hsurface, t.car).pos;
  return distance(at, hentity->pos) < hsurface->game.increments.monorailSpeed;
}

namespace {

// Step costs of a route, in thousandths of a unit.
constexpr int32_t vanished = 1000000;

// Towers by id over their links. The ids come from links that may name an
// entity that is gone or, after its limbo, an entity of another kind: such
// an id has no neighbours and is never read as a tower.
struct TowerFinder final : PathFinder<Id> {
  const Surface& surface;
  bool traffic;
  const CarPoses* poses;

  TowerFinder(const Surface& s, Id from, Id to, bool traffic_, const CarPoses* poses_)
      : PathFinder(from, to), surface(s), traffic(traffic_), poses(poses_) {}

  std::span<const Id> getNeighbours(Id cell) override {
    MonorailTower t = towerOf(surface, cell);
    if (!t.record) return {};
    return t.record->links.span();
  }

  int32_t calcCost(Id a, Id b) override {
    Entity from = surface.find(a), to = surface.find(b);
    if (!to || !from) return vanished;
    int32_t cost = stepCost(from.hentity->pos, to.hentity->pos);
    MonorailTower t = towerOf(surface, b);
    if (!t.record) return cost;
    // Junctions cost double, so a plain relay is preferred.
    if (t.record->links.size() > 1) cost *= 2;
    if (traffic && t.backedUp(poses)) cost *= 4;
    return cost;
  }

  void run() {
    while (!done) update();
  }
};

}  // namespace

std::span<const Id> MonorailTower::findRoute(Id to, Find mode, const CarPoses* poses) const {
  TraceGuard _trace;
  // The cache is the surface's, written from a const tower like a memo.
  Surface& s = *hsurface.ptr;
  Id from = hentity ? hentity->id : 0;
  if (mode == Traffic) {
    // Never cached: the result holds only until this thread's next one.
    thread_local std::vector<Id> traffic;
    TowerFinder finder(s, from, to, true, poses);
    finder.run();
    traffic = std::move(finder.result);
    return traffic;
  }
  kvpool<Id, std::vector<Id>>& routes = s.indexes.monorailRoutes[from];
  if (const std::vector<Id>* cached = routes.find(to)) return *cached;
  TowerFinder finder(s, from, to, false, nullptr);
  finder.run();
  return routes.emplace(to, std::move(finder.result));
}
