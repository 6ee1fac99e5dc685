#include <vector>

#include "content/spec.h"
#include "foundation/minivec.h"
#include "foundation/trace.h"
#include "scripting/panel-neighbours.h"
#include "world/surface.h"

namespace {

// A car is listed under the chunks of this circle round it rather than
// those of its outline. The circle spans at most 2 x 2 chunks.
const fixed carReach = fixed(3);
using CarChunks = minivec<ChunkCoord, 4>;

CarChunks carChunks(P2 pos) {
  CarChunks out;
  for (ChunkCoord c : queryChunkCoords(Shape(Circle(pos, carReach)))) out.push_back(c);
  return out;
}

// Calls f with every chunk the entity is listed under while indexed, so
// that taking it out visits exactly the sets that putting it in touched.
template <typename F>
void eachListedChunk(const Entity& en, F&& f) {
  if (en.spec().monorailCar.has) {
    for (ChunkCoord c : carChunks(en.hentity->pos)) f(c);
  } else {
    for (ChunkCoord c : queryChunkCoords(en.shape())) f(c);
  }
}

IndexCell* cellOf(Surface& s, P2 pos) { return const_cast<IndexCell*>(s.indexCell(CellCoord(pos))); }

bool inIndexCell(const Spec& spec) { return spec.belt.has || spec.modifier.has; }

// Panels within half a unit of the entity look again at what stands beside
// them, all in one scan. Panels are few beside the buildings of a built-up
// chunk, so when there are fewer of them than ids listed under the chunks
// round the entity each panel is tested instead; the same panels are found
// either way.
void rescanNeighbourPanels(Entity& en) {
  Surface& s = *en.hsurface;
  // No panel counts a car among its neighbours.
  if (s.pools.controlPanels.empty() || en.spec().monorailCar.has) return;
  Id self = en.hentity->id;
  Shape near = en.shape().grow(fixed(0.5));
  std::vector<ControlPanel> panels;
  auto rescan = [&](Entity other) {
    if (other.hentity->id != self && other.hentity->state == Extant) panels.push_back(other.controlPanel());
  };
  size_t listed = 0;
  for (ChunkCoord c : queryChunkCoords(near))
    if (const vset<Id>* ids = s.indexes.entities.find(c)) listed += ids->size();
  if (s.pools.controlPanels.size() < listed) {
    s.indexes.panelScanVisits += s.pools.controlPanels.size();
    for (Entity panel : s.pools.controlPanels.keys() | s.find())
      if (panel.hentity->indexed && overlaps(panel.shape(), near)) rescan(panel);
  } else {
    s.indexes.panelScanVisits += listed;
    for (Entity panel : s.queryControlPanels(near)) rescan(panel);
  }
  if (!panels.empty()) scanAdjacent(s, panels);
}

} // namespace

void Entity::rebuildChecks() {
  Surface::Rebuild& rebuild = hsurface->rebuild;
  const Spec& sp = spec();
  if (sp.belt.has) {
    rebuild.beltsChanged.insert(hentity->id);
    Handle<BeltSegment> segment = belt().record->segment;
    if (segment) rebuild.beltSegmentsChanged.insert(segment);
    rebuild.beltCellsChanged.push_back(CellCoord(hentity->pos));
    rebuild.belts = true;
  }
  if (sp.emitter.has || sp.modifier.has || sp.plasmatic.has) rebuild.beams = true;
  if (sp.monorailTower.has) rebuild.monorails = true;
  if (sp.wifiTower.has || sp.controlPanel.has) rebuild.wifiChanged.insert(hentity->id);
  if (sp.wifiTower.has) rebuild.wifi = true;
  if (sp.controlPanel.has) {
    rebuild.wifi = true;
    rebuild.cables = true;
  }
}

void Entity::index(PanelScan scan) {
  TraceGuard _trace;
  rebuildChecks();
  Surface& s = *hsurface;
  EntityRecord& r = *hentity;
  const Spec& sp = spec();
  if (!sp.turns()) r.dir = fixed(0);

  eachListedChunk(*this, [&](ChunkCoord c) { s.indexes.entities[c].insert(r.id); });
  // Outside the grid there is no cell to hold it; placement keeps buildings
  // well inside.
  if (inIndexCell(sp))
    if (IndexCell* cell = cellOf(s, r.pos)) cell->entityId = r.id;
  r.indexed = true;

  if (sp.emitter.has) emitter().checkBeam();
  if (sp.crafter.has || sp.monorailTower.has || sp.warehouse.has) s.indexes.ioGroupsStale = true;
  if (sp.crafter.has) {
    Crafter c = crafter();
    scanIO(c.record->importers, c.record->exporters);
  }
  if (sp.miner.has) miner().scanIO();
  if (sp.monorailTower.has) {
    MonorailTower t = monorailTower();
    scanIO(t.record->importers, t.record->exporters);
    t.relink();
  }
  if (sp.warehouse.has) warehouse().scanIO();
  if (scan == PanelScan::later) return;
  if (sp.controlPanel.has) controlPanel().scanAdjacent();
  rescanNeighbourPanels(*this);
}

void Entity::unindex() {
  TraceGuard _trace;
  EntityRecord& r = *hentity;
  // A new entity has never been entered anywhere: nothing of its to take out.
  if (!r.indexed) return;
  rebuildChecks();
  Surface& s = *hsurface;
  const Spec& sp = spec();

  eachListedChunk(*this, [&](ChunkCoord c) { s.indexes.entities[c].erase(r.id); });
  // Removed, moved or turned, a belt's claims end here, and the rails into
  // a tower are laid again.
  if (sp.belt.has) belt().letGo();
  if (sp.monorailTower.has) s.rebuild.towersMoved.insert(r.id);
  if (inIndexCell(sp))
    if (IndexCell* cell = cellOf(s, r.pos); cell && cell->entityId == r.id) cell->entityId = 0;
  r.indexed = false;

  rescanNeighbourPanels(*this);
}

void Entity::move(const P2& pos, fixed dir) {
  TraceGuard _trace;
  EntityRecord& r = *hentity;
  const Spec& sp = spec();
  if (!sp.monorailCar.has) {
    unindex();
    r.pos = sp.align(pos);
    r.dir = dir;
    index();
    return;
  }

  // Cars only move their chunk listing; most steps stay within the same chunks.
  CarChunks was = r.indexed ? carChunks(r.pos) : CarChunks();
  r.pos = sp.align(pos);
  r.dir = dir;
  CarChunks now = carChunks(r.pos);
  if (r.indexed && was == now) return;
  auto& chunks = hsurface->indexes.entities;
  for (ChunkCoord c : was) chunks[c].erase(r.id);
  for (ChunkCoord c : now) chunks[c].insert(r.id);
  r.indexed = true;
}

void Entity::remove() {
  // A belt on its way out holds no claim and drops out of its neighbours'
  // segments at the next rebuild, as a load would leave it.
  if (spec().belt.has && hentity->state == Extant) {
    belt().letGo();
    rebuildChecks();
  }
  hentity->state = Removing;
  hsurface->removing.insert(hentity->id);
  // A tower on its way out takes no more rails into it, as a load would lay them.
  if (spec().monorailTower.has) hsurface->rebuild.towersMoved.insert(hentity->id);
}

void Entity::cancelRemoval() {
  TraceGuard _trace;
  EntityRecord& r = *hentity;
  if (r.state == Extant) return;
  // Taken out as it was marked and entered again as standing, so that
  // the claims, rails, panels and networks the mark let go of are found
  // again as a placement finds them.
  unindex();
  r.state = Extant;
  hsurface->removing.erase(r.id);
  index();
}

void Entity::rotate() {
  TraceGuard _trace;
  const Spec& sp = spec();
  if (!sp.turns() || sp.monorailCar.has) return;
  EntityRecord& r = *hentity;
  unindex();
  r.dir = r.dir == fixed(270) ? fixed(0) : r.dir + fixed(90);
  index();
}

void Emitter::checkBeam() {
  EmitterRecord& e = *record;
  e.beam = Beam::None;
  const EntityRecord& r = *hentity;
  // Only an emitter standing exactly on the crystals draws from them.
  for (const CrystalSite& site : hsurface->queryCrystalSites(shape()))
    if (site.pos == r.pos) e.beam = site.beam;
}
