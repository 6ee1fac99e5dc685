#include "world/world-check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

namespace {

bool isTower(const Spec& s) { return s.monorailTower.has; }
bool isCar(const Spec& s) { return s.monorailCar.has; }
bool isBelt(const Spec& s) { return s.belt.has; }

// Whether id names a live entity whose spec passes kind.
template <typename Kind>
bool names(const Surface& s, Id id, Kind kind) {
  Entity e = s.find(id);
  return e && kind(e.spec());
}

// 0, or a live entity of the kind.
template <typename Kind>
bool noneOr(const Surface& s, Id id, Kind kind) {
  return id == 0 || names(s, id, kind);
}

// A tower's link is one its own rail could reach: another live tower whose
// position lies within the range, which no rail is shorter than.
bool towerLink(const Surface& s, const EntityRecord& self, Id id) {
  Entity o = s.find(id);
  return o && id != self.id && isTower(o.spec()) &&
         withinDistance(self.pos, o.hentity->pos, self.spec->monorailTower.range);
}

// A cable joins two panels of the very same type.
bool panelLink(const Surface& s, const EntityRecord& self, Id id) {
  Entity o = s.find(id);
  return o && id != self.id && &o.spec() == &*self.spec;
}

const EntityRecord& recordOf(const Surface& s, Id id) { return *s.find(id).hentity.ptr; }

// The ids that pass keep, in order.
template <typename Keep>
void keepIds(vset<Id>& ids, Keep keep) {
  if (std::all_of(ids.begin(), ids.end(), keep)) return;
  vset<Id> kept;
  for (Id id : ids)
    if (keep(id)) kept.push(id);
  ids = std::move(kept);
}

void keepClaims(const Surface& s, std::vector<Claim>& claims) {
  std::erase_if(claims, [&](const Claim& c) { return !names(s, c.eid, isCar); });
}

std::string item(const Stack& st) { return st.item ? st.item->name : "(no-item)"; }

// The first stack of the bag below 0 or above cap (when cap is not below
// 0: per stack size of its item, times cap), as a sentence.
std::string badCount(std::span<const Stack> bag, int cap, const std::string& holder) {
  for (const Stack& st : bag) {
    if (st.count < 0) return holder + " holds " + std::to_string(st.count) + " " + item(st);
    if (cap >= 0 && st.item && int64_t(st.count) > int64_t(cap) * st.item->stackSize)
      return holder + " holds " + std::to_string(st.count) + " " + item(st) + ", more than the " +
             std::to_string(int64_t(cap) * st.item->stackSize) + " it takes";
  }
  return {};
}

// The most stacks of an item a holder raised by the category takes in any
// game: the debug window applies tiers without buying them, and a save
// records only the tiers bought, so a saved world may hold up to what the
// highest tier allows. Loaded, such a holder takes nothing more until it is
// back under its capacity.
int highestCapacity(const Game& g, Upgrade::Category category, int now) {
  int most = now;
  if (const std::vector<Upgrade>* tiers = g.upgrades.find(category))
    for (const Upgrade& tier : *tiers) most = std::max(most, int(tier.increment));
  return most;
}

std::string badClaims(const Surface& s, const std::vector<Claim>& claims, const std::string& holder) {
  for (const Claim& c : claims) {
    if (!names(s, c.eid, isCar)) return holder + " holds a claim of " + std::to_string(c.eid) + ", which is no car";
    if (c.stack.count < 0) return holder + " holds a claim of " + std::to_string(c.stack.count) + " " + item(c.stack);
  }
  return {};
}

std::string badIO(const Surface& s, const InputOutput& io, const std::string& holder) {
  for (const auto* bag : {&io.inputs, &io.outputs, &io.levels})
    if (std::string why = badCount(bag->span(), -1, holder); !why.empty()) return why;
  if (std::string why = badClaims(s, io.promised, holder); !why.empty()) return why;
  return badClaims(s, io.claimed, holder);
}

// The outline as indexing will place it (kinds that do not turn face 0),
// shrunk by placement's margin.
Shape placed(const Entity& e) {
  const Spec& sp = e.spec();
  const EntityRecord& r = *e.hentity;
  return sp.rotmov(sp.select, r.pos, sp.turns() ? r.dir : fixed(0)).grow(fixed(-0.01));
}

// Placement turns buildings a quarter at a time from facing south.
bool quarterTurn(fixed dir) { return dir == fixed(0) || dir == fixed(90) || dir == fixed(180) || dir == fixed(270); }

std::string named(const char* kind, Id id) { return std::string(kind) + " " + std::to_string(id); }

// A building off the generated ground, a car off any rail, or two
// buildings (layer 0) whose outlines, each shrunk by placement's margin of
// 0.01, meet: placement refuses a building whose shrunk outline meets
// another's, so of two buildings the game placed the later passed that test
// and their shrunk outlines never meet. Candidates share a block of the
// grid; the blocks are sorted rather than hashed.
std::string misplaced(const Surface& s) {
  constexpr int blockShift = 2;  // blocks of 4 x 4 cells
  struct Building {
    Id id;
    Box bounds;
  };
  std::vector<Building> buildings;
  std::vector<std::pair<uint64_t, uint32_t>> blocks;  // block key, building
  // Cars run on rails, none longer than the longest tower range, between
  // towers on the moon.
  fixed reach(0);
  for (const Spec& spec : s.game.specs.vals()) reach = std::max(reach, spec.monorailTower.range);
  const Circle rails(s.game.moon._c, s.game.moon._r + reach);
  for (uint32_t id : s.pools.entities.indicesUsed()) {
    Entity e = s.find(id);
    if (!e) continue;
    if (e.spec().monorailCar.has && !contains(Shape(rails), e.hentity->pos))
      return named("monorail car", id) + " is off every rail";
    if (e.spec().layer != 0) continue;
    Box b = placed(e).boundingBox();
    // Placement builds only on generated ground.
    auto cell = [](fixed v) { return int64_t(floor(v).raw_value() >> 16); };
    for (int64_t y = cell(b.min.y) >> 5; y <= cell(b.max.y) >> 5; y++)
      for (int64_t x = cell(b.min.x) >> 5; x <= cell(b.max.x) >> 5; x++)
        if (!s.pools.chunks.has(ChunkCoord{int16_t(x), int16_t(y)}))
          return named("building", id) + " stands off the generated ground";
    auto block = [&](fixed v) { return cell(v) >> blockShift; };
    int64_t x0 = block(b.min.x), x1 = block(b.max.x), y0 = block(b.min.y), y1 = block(b.max.y);
    uint32_t at = uint32_t(buildings.size());
    buildings.push_back({id, b});
    for (int64_t y = y0; y <= y1; y++)
      for (int64_t x = x0; x <= x1; x++)
        blocks.emplace_back(uint64_t(uint32_t(int32_t(y))) << 32 | uint32_t(int32_t(x)), at);
  }
  std::sort(blocks.begin(), blocks.end());
  auto meet = [](const Box& a, const Box& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  };
  for (size_t run = 0; run < blocks.size();) {
    size_t end = run;
    while (end < blocks.size() && blocks[end].first == blocks[run].first) end++;
    // Buildings that do not meet are few in a block, so the first that
    // meets an earlier one comes soon in a long run.
    for (size_t i = run + 1; i < end; i++)
      for (size_t j = run; j < i; j++) {
        const Building& a = buildings[blocks[j].second];
        const Building& b = buildings[blocks[i].second];
        if (!meet(a.bounds, b.bounds)) continue;
        if (overlaps(placed(s.find(a.id)), placed(s.find(b.id))))
          return "buildings " + std::to_string(a.id) + " and " + std::to_string(b.id) + " overlap";
      }
    run = end;
  }
  return {};
}

}  // namespace

void dropDangling(Surface& s) {
  TraceGuard _trace;
  Surface::Pools& p = s.pools;
  for (auto [id, b] : p.belts.each()) {
    if (!noneOr(s, b.next, isBelt)) b.next = 0;
    if (!noneOr(s, b.feeder, isBelt)) b.feeder = 0;
  }
  for (auto [id, t] : p.monorailTowers.each()) {
    const EntityRecord& self = recordOf(s, id);
    keepIds(t.links, [&](Id o) { return towerLink(s, self, o); });
    if (!noneOr(s, t.car, isCar)) t.car = 0;
    if (!noneOr(s, t.feeder, isTower)) t.feeder = 0;
    if (!noneOr(s, t.feeding, isTower)) t.feeding = 0;
    keepIds(t.shipments, [&](Id o) { return names(s, o, isCar); });
    keepClaims(s, t.io.promised);
    keepClaims(s, t.io.claimed);
    t.io.regen();
  }
  for (auto [id, c] : p.monorailCars.each()) {
    if (!noneOr(s, c.deliver, isTower)) c.deliver = 0;
    if (!noneOr(s, c.controller, isTower)) c.controller = 0;
  }
  for (auto [id, c] : p.controlPanels.each()) {
    const EntityRecord& self = recordOf(s, id);
    keepIds(c.links, [&](Id o) { return panelLink(s, self, o); });
  }
  for (CrafterRecord& c : p.crafters.vals()) {
    keepClaims(s, c.io.promised);
    keepClaims(s, c.io.claimed);
    c.io.regen();
  }
  for (SinkRecord& k : p.sinks.vals()) {
    keepClaims(s, k.io.promised);
    k.io.regen();
  }
}

std::string impossibility(const Surface& s) {
  TraceGuard _trace;
  const Surface::Pools& p = s.pools;
  const Game& g = s.game;

  Entity hub = s.find(1);
  if (!hub || !hub.spec().hub.has) return "entity 1 is not the hub";
  for (uint32_t id : p.entities.indicesUsed())
    if (Entity e = s.find(id); e && id != 1 && e.spec().hub.has) return named("entity", id) + " is a second hub";

  const Shape moon(g.moon);
  for (ChunkCoord c : p.chunks.keys())
    if (!overlaps(moon, Shape(c.box())))
      return "chunk " + std::to_string(c.x) + ", " + std::to_string(c.y) + " lies off the moon";

  for (auto [id, b] : p.belts.each())
    if (!noneOr(s, b.next, isBelt) || !noneOr(s, b.feeder, isBelt)) return named("belt", id) + " names a non-belt";
  for (auto [id, t] : p.monorailTowers.each()) {
    std::string self = named("monorail tower", id);
    const EntityRecord& r = recordOf(s, id);
    // Placement puts towers on the grid of their outline; rails are laid
    // once per shape, and so towers make few shapes.
    if (r.pos != r.spec->align(r.pos)) return self + " stands off the grid";
    if (!quarterTurn(r.dir)) return self + " faces no quarter turn";
    for (Id o : t.links)
      if (!towerLink(s, r, o)) return self + " links " + std::to_string(o) + ", which no rail of it reaches";
    if (!noneOr(s, t.car, isCar)) return self + " holds " + std::to_string(t.car) + ", which is no car";
    if (!noneOr(s, t.feeder, isTower) || !noneOr(s, t.feeding, isTower)) return self + " names a non-tower";
    for (Id o : t.shipments)
      if (!names(s, o, isCar)) return self + " waits for " + std::to_string(o) + ", which is no car";
    if (std::string why = badIO(s, t.io, self); !why.empty()) return why;
  }
  const int carCap = highestCapacity(g, Upgrade::Category::monorailCapacity, g.increments.monorailCapacity);
  for (auto [id, c] : p.monorailCars.each()) {
    std::string self = named("monorail car", id);
    if (!noneOr(s, c.deliver, isTower) || !noneOr(s, c.controller, isTower)) return self + " names a non-tower";
    // A car is loaded with at most what one car carries.
    if (std::string why = badCount({&c.stack, 1}, carCap, self); !why.empty()) return why;
  }
  for (auto [id, c] : p.controlPanels.each()) {
    const EntityRecord& r = recordOf(s, id);
    for (Id o : c.links)
      if (!panelLink(s, r, o))
        return named("control panel", id) + " is cabled to " + std::to_string(o) + ", which is no panel of its type";
  }
  for (auto [id, c] : p.crafters.each())
    if (std::string why = badIO(s, c.io, named("crafter", id)); !why.empty()) return why;
  for (auto [id, k] : p.sinks.each()) {
    std::string self = named("sink", id);
    for (const auto* bag : {&k.io.inputs, &k.io.levels})
      if (std::string why = badCount(bag->span(), -1, self); !why.empty()) return why;
    if (std::string why = badClaims(s, k.io.promised, self); !why.empty()) return why;
  }
  const int warehouseCap = highestCapacity(g, Upgrade::Category::warehouseCapacity, g.increments.warehouseCapacity);
  for (auto [id, w] : p.warehouses.each())
    if (std::string why = badCount(w.stacks.span(), warehouseCap, named("warehouse", id)); !why.empty()) return why;

  return misplaced(s);
}
