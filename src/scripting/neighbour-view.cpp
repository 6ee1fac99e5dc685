// The view panels have of the moving buildings beside them during a tick.

#include "scripting/neighbour-view.h"

#include <algorithm>

#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

// Copies the state of belts and monorail towers next to scripted panels into flat arrays and
// answers reads from the copies. take fills seen and packs all contents into stacks; find searches
// the one and contents slices the other. While taken is set, tower limits are queued, and they
// reach the surface only through apply, which also clears the flag.
void NeighbourView::take(Surface& s) {
  TraceGuard _trace;
  seen.clear();
  stacks.clear();
  shipments.clear();
  scratch.clear();
  taken = true;
  for (auto [id, p] : s.pools.controlPanels.each()) {
    if (p.script.empty()) continue;
    for (uint32_t near : p.adjacent) scratch.push_back(near);
  }
  // Panels may share a neighbour. Sorting puts equal ids together for unique, and leaves seen
  // ascending, as the binary search in find requires.
  std::sort(scratch.begin(), scratch.end());
  scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
  for (Id id : scratch) {
    Entity e = s.find(id);
    if (!e) continue;
    const Spec& spec = e.spec();
    if (!spec.belt.has && !spec.monorailTower.has) continue;
    Seen& view = seen.emplace_back();
    view.id = id;
    if (spec.monorailTower.has) {
      const MonorailTowerRecord& t = *e.monorailTower().record;
      view.occupied = t.car != 0;
      view.maxShipments = t.maxShipments;
    }
    std::span<const Stack> held = e.containing();
    // An offset stays valid when stacks reallocates, as a pointer would not: after a first
    // building with 3 stacks, the next gets first = 3.
    view.first = uint32_t(stacks.size());
    view.count = uint32_t(held.size());
    stacks.insert(stacks.end(), held.begin(), held.end());
  }
}

const NeighbourView::Seen* NeighbourView::find(Id id) const {
  auto it = std::lower_bound(seen.begin(), seen.end(), id, [](const Seen& v, Id key) { return v.id < key; });
  return it != seen.end() && it->id == id ? &*it : nullptr;
}

std::span<const Stack> NeighbourView::contents(const Seen& view) const {
  return std::span<const Stack>(stacks).subspan(view.first, view.count);
}

namespace {

void setTower(Surface& s, Id id, int32_t n) {
  Entity e = s.find(id);
  // An id that names no tower is ignored.
  if (e && e.spec().monorailTower.has) e.monorailTower().record->maxShipments = n;
}

}  // namespace

void NeighbourView::setMaxShipments(Surface& s, Id id, int32_t n) {
  if (!taken) return setTower(s, id, n);
  shipments.emplace_back(id, n);
  // Later reads see the new limit before apply runs.
  if (Seen* view = const_cast<Seen*>(find(id))) view->maxShipments = n;
}

void NeighbourView::apply(Surface& s) {
  TraceGuard _trace;
  // Queue order lets the last write win: 2 then 5 for one tower leaves 5.
  for (auto [id, n] : shipments) setTower(s, id, n);
  taken = false;
  seen.clear();
  stacks.clear();
  shipments.clear();
}
