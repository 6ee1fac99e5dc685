// The script API's answers about the buildings beside a panel, and its
// number conversions.

#include "scripting/api-queries.h"

#include <cmath>
#include <limits>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

// Clamps before converting, because casting a double outside the range of T is undefined
// behaviour. For int32_t, -2.7 gives -2 and 3e9 gives 2147483647.
template <typename T>
T truncTo(double v) {
  // NaN fails both range comparisons below and would otherwise reach the cast.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The largest value is not a double; anything from its rounding up is out.
  if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(v);
}

// The building as scripts see it: the tick's view for belts and towers while
// the panels run, the world itself otherwise.
const NeighbourView::Seen* viewed(const ControlPanel& panel, Id id) {
  return panel.hsurface->panelView.find(id);
}

// Stacks held times the item's stack size: 4 stacks of an item that stacks to 50 give 200.
int capacity(const Game& g, const std::string& name, int perStack) {
  Handle<Item> item = g.findItem(name);
  return item ? perStack * item->stackSize : 0;
}

}  // namespace

int32_t truncInt32(double v) { return truncTo<int32_t>(v); }
int64_t truncInt64(double v) { return truncTo<int64_t>(v); }
// Going through the signed 64-bit value lets negatives wrap: -1 becomes 4294967295, and 4294967301
// becomes 5.
uint32_t truncLow32(double v) { return uint32_t(uint64_t(truncInt64(v))); }

// The queries below call this first and then use the found entity without testing it again, so the
// existence check must stay here.
bool inspectable(const ControlPanel& panel, Id id) {
  if (!panel.record->adjacent.has(id)) return false;
  Entity e = panel.hsurface->find(id);
  return e && e.hentity->state == Extant;
}

const std::string* entityType(const ControlPanel& panel, Id id) {
  if (!inspectable(panel, id)) return nullptr;
  // Points at the spec's own string, so the caller must not free it.
  return &panel.hsurface->find(id).spec().name;
}

const char* entityState(const ControlPanel& panel, Id id) {
  if (!inspectable(panel, id)) return nullptr;
  Entity e = panel.hsurface->find(id);
  const Spec& spec = e.spec();
  // The first matching kind decides, so a spec that has both a crafter and a miner reports its
  // crafter's state.
  if (spec.crafter.has) return stateName(e.crafter().record->state);
  if (spec.miner.has) return stateName(e.miner().record->state);
  if (spec.monorailTower.has) {
    const NeighbourView::Seen* view = viewed(panel, id);
    bool occupied = view ? view->occupied : e.monorailTower().record->car != 0;
    return occupied ? "occupied" : "unoccupied";
  }
  // A belt without a splitter falls through to "stateless"; every mode other than RoundRobin reads
  // as "overflow".
  if (spec.belt.has && spec.belt.splitter)
    return e.beltSplitter().record->mode != BeltSplitterRecord::RoundRobin ? "overflow" : "round-robin";
  return "stateless";
}

std::optional<fixed> entityProgress(const ControlPanel& panel, Id id) {
  if (!inspectable(panel, id)) return std::nullopt;
  return panel.hsurface->find(id).progress();
}

std::span<const Stack> entityContents(const ControlPanel& panel, Id id) {
  if (!inspectable(panel, id)) return {};
  // The span owns no stacks, so it is good only while the storage behind it stays unchanged.
  if (const NeighbourView::Seen* view = viewed(panel, id)) return panel.hsurface->panelView.contents(*view);
  return panel.hsurface->find(id).containing();
}

int32_t monorailCars(const ControlPanel& panel, Id id) {
  if (!inspectable(panel, id)) return 0;
  Entity e = panel.hsurface->find(id);
  if (!e.spec().monorailTower.has) return 0;
  const NeighbourView::Seen* view = viewed(panel, id);
  return view ? view->maxShipments : e.monorailTower().record->maxShipments;
}

void setMonorailCars(ControlPanel& panel, Id id, int32_t n) {
  if (!inspectable(panel, id)) return;
  Surface& s = *panel.hsurface;
  if (!s.find(id).spec().monorailTower.has) return;
  // The new limit goes through the panel view, not straight into the tower's record; -3 is passed
  // on as 0.
  s.panelView.setMaxShipments(s, id, std::max(0, n));
}

int warehouseCapacity(const Game& g, const std::string& item) {
  return capacity(g, item, g.increments.warehouseCapacity);
}

int monorailCapacity(const Game& g, const std::string& item) {
  return capacity(g, item, g.increments.monorailCapacity);
}
