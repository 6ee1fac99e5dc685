// The monorail's share of a tick: each tower tidies its references, moves
// its travelling car, hands over or sends on the car it holds and loads new
// cars; then each car checks the tower holding it. Runs in job B, so every
// structural change goes through the surface's deferred edits.

#include <algorithm>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "world/surface.h"

namespace {

constexpr uint64_t loadingPeriod = 60;
constexpr uint64_t reroutePeriod = 60;
// Dispatch attempts in a row without a route before a car is given up.
constexpr uint64_t orphanLimit = 1800;
const fixed degreesPerRadian = fixed::from_raw_value(3754944);

// One tower's update: the tower, its record and the job's state.
struct TowerStep {
  MonorailTower self;
  MonorailTowerRecord& t;
  Surface& s;
  CarPoses& poses;
  Id id;
  uint64_t tick;

  // A car made this tick has an id but no entity until the join.
  bool carLive(Id car) const { return carOf(s, car).record || s.deferred.reserved.has(car); }
  MonorailCarRecord* car() const { return carOf(s, t.car).record.ptr; }

  void placeOn(Id car, const MonorailTower& tower) { poses.put(car, tower.hentity->pos, tower.hentity->dir); }

  void reset() {
    if (t.car && carLive(t.car)) s.removeLater(t.car);
    t.shipments.erase(t.car);
    t.car = 0;
    t.feeding = 0;
    t.drop = false;
  }

  void tidy() {
    std::vector<Id> gone;
    for (Id link : t.links)
      if (!towerOf(s, link).record) gone.push_back(link);
    for (Id link : gone) {
      t.rails.erase(link);
      t.links.erase(link);
    }
    gone.clear();
    for (Id shipment : t.shipments)
      if (!carLive(shipment)) gone.push_back(shipment);
    for (Id shipment : gone) t.shipments.erase(shipment);

    if (t.drop) reset();
    if (t.car && !carLive(t.car)) reset();
    // A car made last tick is here by now; one made this tick cannot be held yet.
    if (MonorailCarRecord* c = t.car ? car() : nullptr; c && !towerOf(s, c->deliver).record) reset();
    if (t.feeding && !t.links.has(t.feeding)) reset();
    if (t.feeder) {
      MonorailTower from = towerOf(s, t.feeder);
      if (!from.record || from.record->feeding != id) t.feeder = 0;
    }
  }

  // Moves the travelling car along the rail to `feeding`, at most once a tick.
  void advance() {
    if (!t.car || !t.feeding) return;
    MonorailCarRecord* c = car();
    MonorailTower next = towerOf(s, t.feeding);
    if (!c || !next.record) return;
    MonorailTowerRecord& n = *next.record;
    Id carId = t.car;
    if (next.backedUp(&poses)) {
      // Back onto this tower: a car waits on a tower, never on a rail.
      placeOn(carId, self);
      t.feeding = 0;
      n.feeder = 0;
      return;
    }
    if (c->moved == tick) return;
    c->moved = tick;

    fixed speed = s.game.increments.monorailSpeed;
    CarPoses::Pose p = poses.of(s, carId);
    while (speed > fixed(0) && !t.path.empty()) {
      P2 point = t.path.front();
      fixed d = distance(p.pos, point);
      if (d == fixed(0)) {
        t.path.erase(t.path.begin());
        continue;
      }
      P2 v = normalize(point - p.pos);
      p.dir = rotation(v) * degreesPerRadian;
      if (d >= speed) {
        p.pos = p.pos + scale(v, speed);
        break;
      }
      p.pos = point;
      speed -= d;
      t.path.erase(t.path.begin());
    }
    bool underway = speed > fixed(0);

    if (t.path.empty() && n.car == 0) {
      n.car = carId;
      n.feeder = 0;
      n.feeding = 0;
      c->controller = t.feeding;
      t.feeding = 0;
      t.car = 0;
      const EntityRecord& at = *next.hentity;
      P2 u = rotate(South, radians(at.dir));
      // Speed left over rolls the car on through a tower it only passes.
      if (underway && c->deliver != at.id && distance(p.pos, at.pos + u) > fixed(0)) {
        p.pos = p.pos + scale(u, speed);
        p.dir = at.dir;
      } else {
        p.pos = at.pos;
        p.dir = at.dir;
      }
    }
    poses.put(carId, p.pos, p.dir);
  }

  // Hands the held car over here, or sends it on to the next tower.
  void dispatch() {
    if (!t.car || t.feeding) return;
    MonorailCarRecord* c = car();
    if (!c) return;
    if (c->deliver == id) {
      placeOn(t.car, self);
      if (!c->stack.empty()) {
        // One load of an item at a time waits in the receiving inventory.
        if (Stack::find(t.io.outputs.span(), c->stack.item).count > 0) return;
        t.io.outputs.insert(c->stack.item).count += c->stack.count;
        t.io.regen();
      }
      reset();
      return;
    }

    std::span<const Id> route = self.findRoute(c->deliver, MonorailTower::Direct, &poses);
    if (route.empty()) {
      if (++c->orphaned > orphanLimit) reset();
      return;
    }
    c->orphaned = 0;
    Id nextId = route.front();
    MonorailTower next = towerOf(s, nextId);
    bool busy = !next.record || next.record->feeder || next.backedUp(&poses);
    if (busy && t.links.size() > 1 && tick >= c->reroute + reroutePeriod) {
      c->reroute = tick;
      std::span<const Id> detour = self.findRoute(c->deliver, MonorailTower::Traffic, &poses);
      if (!detour.empty()) {
        nextId = detour.front();
        next = towerOf(s, nextId);
      }
    }
    // A cached route can still name a tower that went this tick.
    if (!next.record || next.record->feeder) return;
    // A rail unlinked or never built (its tower was not Extant at the last
    // relink) blocks the hop like an unusable one; the car waits.
    const Rail* rail = t.rails.find(nextId);
    if (!rail || rail->state != Rail::Valid || rail->path.empty()) return;

    next.record->feeder = id;
    t.feeding = nextId;
    t.path.assign(rail->path.begin() + 1, rail->path.end());
    advance();
  }

  struct Target {
    MonorailTower tower;
    int32_t hops;
  };

  // Once a minute per tower: a car with the largest full stack for the
  // nearest tower of the target name that still takes shipments.
  void load() {
    if (tick % loadingPeriod != id % loadingPeriod) return;
    if (t.car || t.feeder || t.target.empty()) return;
    const Spec& carSpec = *self.spec().monorailTower.car;
    int multiplier = s.game.increments.monorailCapacity;
    auto capacity = [&](Handle<Item> item) { return multiplier * item->stackSize; };

    std::vector<Stack> stacks;
    for (const Stack& st : t.io.inputs)
      if (st.count > 0 && (t.send || st.count >= capacity(st.item))) stacks.push_back(st);
    if (stacks.empty()) return;
    std::stable_sort(stacks.begin(), stacks.end(), [](const Stack& a, const Stack& b) { return a.count > b.count; });

    std::vector<Target> targets;
    for (MonorailTower candidate : s.monorailTowersByName(t.target)) {
      const MonorailTowerRecord& r = *candidate.record;
      if (int64_t(r.shipments.size()) >= r.maxShipments) continue;
      std::span<const Id> route = self.findRoute(candidate.hentity->id, MonorailTower::Direct, &poses);
      if (!route.empty()) targets.push_back({candidate, int32_t(route.size())});
    }
    if (targets.empty()) return;
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.hops < b.hops; });

    Stack cargo = Stack::remove(t.io.inputs, {stacks.front().item, capacity(stacks.front().item)});
    t.io.regen();
    Id to = targets.front().tower.hentity->id;
    P2 pos = self.hentity->pos;
    fixed dir = self.hentity->dir;
    Id from = id;
    t.car = s.createLater(carSpec, [=](Entity e) {
      e.hentity->pos = e.spec().align(pos);
      e.hentity->dir = dir;
      MonorailCarRecord& c = *e.monorailCar().record;
      c.controller = from;
      c.deliver = to;
      c.stack = cargo;
    });
    targets.front().tower.record->shipments.insert(t.car);
    t.send = false;
  }
};

}  // namespace

void MonorailTower::update(CarPoses& poses) {
  TraceGuard _trace;
  if (hentity->state != Extant) return;
  Surface& s = *hsurface;
  TowerStep step{*this, *record, s, poses, hentity->id, s.game.tick};
  step.tidy();
  step.advance();
  step.dispatch();
  if (spec().monorailTower.car) step.load();
}

void MonorailCar::update() {
  if (hentity->state != Extant) return;
  if (!towerOf(*hsurface, record->controller).record) hsurface->removeLater(hentity->id);
}
