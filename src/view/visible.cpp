// The visible lists, their two gathering regimes, lod and the beam core.

#include "view/visible.h"

#include <stdexcept>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/rng.h"
#include "foundation/trace.h"
#include "world/surface.h"

// Collects what the view will draw this frame into global lists, one per kind of object.
// gatherVisible chooses by zoom between asking the surface's index and scanning its pools, and
// both ways fill the same lists. The lists are appended to, so clearVisibleLists has to run before
// each gathering. Afterwards gatherVisible sets the beam core and lengthens beams in the list.
std::vector<Entity> visibleEntities;
std::vector<Entity> visibleStructures;
std::vector<Crafter> visibleCrafters;
std::vector<Warehouse> visibleWarehouses;
std::vector<Belt> visibleBelts;
vset<Handle<BeltSegment>> visibleBeltSegments;
std::vector<MonorailTower> visibleMonorailTowers;
std::vector<WifiTower> visibleWifiTowers;
std::vector<ControlPanel> visibleControlPanels;
std::vector<MonorailCar> visibleMonorailCars;
std::vector<BeamInstance> visibleBeams;
fixed beamCore;

// A greater zoom value means farther out, and both limits are exclusive: at 50 levels 0 and 1 both
// show, at 100 only level 1, at 400 neither.
bool lod(LOD l) {
  switch (uint32_t(l)) {
    case 0: return game->zoom < lodNear;
    case 1: return game->zoom < lodFar;
    case 2: return true;
  }
  throw std::runtime_error(stackTrace());
}

void clearVisibleLists() {
  TraceGuard _trace;
  visibleEntities.clear();
  visibleStructures.clear();
  visibleCrafters.clear();
  visibleWarehouses.clear();
  visibleBelts.clear();
  visibleBeltSegments.clear();
  visibleMonorailTowers.clear();
  visibleMonorailCars.clear();
  visibleWifiTowers.clear();
  visibleControlPanels.clear();
  visibleBeams.clear();
}

void shrinkVisibleLists() {
  TraceGuard _trace;
  clearVisibleLists();
  visibleEntities.shrink_to_fit();
  visibleStructures.shrink_to_fit();
  visibleCrafters.shrink_to_fit();
  visibleWarehouses.shrink_to_fit();
  visibleBelts.shrink_to_fit();
  // The set is replaced by a fresh one, where the vectors are asked to give up their spare
  // capacity after being cleared.
  visibleBeltSegments = {};
  visibleMonorailTowers.shrink_to_fit();
  visibleMonorailCars.shrink_to_fit();
  visibleWifiTowers.shrink_to_fit();
  visibleControlPanels.shrink_to_fit();
  visibleBeams.shrink_to_fit();
}

namespace {

// Sorts an entity into the facade lists of its roles; cars only when asked,
// as the scan regime gathers them from their own records.
void sortVisible(Entity e, bool cars) {
  // The tests are independent, so one entity can enter several lists. Monorail towers get no
  // facade here because gatherTowers collects them over a wider area; adding them would list them
  // twice.
  const Spec& spec = *e.hentity->spec;
  if (!spec.belt.has && !spec.monorailCar.has) visibleStructures.push_back(e);
  if (spec.belt.has) visibleBelts.push_back(Belt{e, Handle<BeltRecord>(e.hentity->beltRecord)});
  if (spec.crafter.has) visibleCrafters.push_back(e.crafter());
  if (spec.warehouse.has) visibleWarehouses.push_back(e.warehouse());
  if (cars && spec.monorailCar.has) visibleMonorailCars.push_back(e.monorailCar());
  if (spec.controlPanel.has) visibleControlPanels.push_back(e.controlPanel());
  if (spec.wifiTower.has) visibleWifiTowers.push_back(e.wifiTower());
}

// Tests the position alone against a box the caller has widened, so towers somewhat outside the
// view are included. Ids without a live entity and towers being removed are skipped.
void gatherTowers(Surface& surface, const Box& around) {
  for (Id id : surface.pools.monorailTowers.keys()) {
    Entity e = surface.find(id);
    if (e && e.hentity->state == Extant && boxContains(around, e.hentity->pos)) visibleMonorailTowers.push_back(e.monorailTower());
  }
}

void gatherQuery(Surface& surface, const Box& view) {
  TraceGuard _trace;
  Shape shown(view);
  for (Entity e : surface.queryEntities(shown)) visibleEntities.push_back(e);
  for (Entity e : visibleEntities) sortVisible(e, true);
  // Belts of one segment mostly come one after another: each run is listed
  // once, which leaves the sort little to do.
  Handle<BeltSegment> last;
  for (const Belt& b : visibleBelts)
    if (Handle<BeltSegment> s = b.segment(); s && s != last) {
      visibleBeltSegments.push(s);
      last = s;
    }
  // A segment whose belts came in separate runs was pushed more than once; stroke puts the set in
  // order after the last push, so it must follow the loop.
  visibleBeltSegments.stroke();
  gatherTowers(surface, view.grow(fixed(50)));
  for (const BeamInstance& beam : surface.indexes.beamInstances)
    if (boxesOverlap(beam.line.boundingBox(), view)) visibleBeams.push_back(beam);
}

// Differs from the query in that segments are taken by their own boxes and cars from their own
// pool.
void gatherScan(Surface& surface, const Box& view) {
  TraceGuard _trace;
  // The tests below look only at an entity's position, so the margin of 12 keeps buildings that
  // stand outside the view but reach into it.
  Box view12 = view.grow(fixed(12));
  // The cheap position test first: far out most of the world may lie outside.
  Handle<Surface> hs(&surface);
  for (EntityRecord& r : surface.pools.entities)
    if (boxContains(view12, r.pos))
      if (Entity e{hs, Handle<EntityRecord>(&r)}) visibleEntities.push_back(e);
  // Cars are left out here because the loop over their pool below adds them.
  for (Entity e : visibleEntities) sortVisible(e, false);
  for (BeltSegment& s : surface.indexes.beltSegments)
    if (boxesOverlap(s.box, view)) visibleBeltSegments.push(Handle<BeltSegment>(&s));
  visibleBeltSegments.stroke();
  gatherTowers(surface, view.grow(fixed(31)));
  for (Id id : surface.pools.monorailCars.keys()) {
    Entity e = surface.find(id);
    if (e && e.hentity->state == Extant && boxContains(view12, e.hentity->pos)) visibleMonorailCars.push_back(e.monorailCar());
  }
  // Every beam is taken without a test against the view.
  visibleBeams.assign(surface.indexes.beamInstances.begin(), surface.indexes.beamInstances.end());
}

}  // namespace

void gatherVisible(Surface& surface, const Box& view) {
  // Only the medium level matters here: below a zoom of 400 the index is queried, and from 400 on
  // the pools are scanned.
  if (lod(LOD(1)))
    gatherQuery(surface, view);
  else
    gatherScan(surface, view);

  // The draw advances the surface's generator, so skipping or repeating it would shift every later
  // number taken from it.
  beamCore = fixed(0.02) + choose(surface.rng) * fixed(0.01);

  const Circle& moon = surface.game.moon;
  Shape disc(moon);
  // Four radii are twice the moon's diameter, so a beam starting anywhere on the disc ends well
  // beyond the edge: with a radius of 100 it becomes 400 long.
  fixed far = moon._r * fixed(4);
  for (BeamInstance& beam : visibleBeams) {
    P2 start = beam.line.seg.first;
    // A reference, so the new end is written into the visible list's copy; the beams in the
    // surface's index keep their length.
    P2& end = beam.line.seg.second;
    if (!contains(disc, end)) end = start + normalize(end - start) * far;
  }
}
