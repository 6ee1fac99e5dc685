// Grouping belts into segments and ordering the segments so that every
// segment moves after the segments it delivers into.

#include <algorithm>
#include <deque>
#include <queue>
#include <utility>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "machines/belt.h"
#include "world/surface.h"

namespace {

// The smallest box covering every box added; unset until the first one.
struct BoxSpan {
  bool set = false;
  Box box;
  void add(const Box& b) {
    if (!set) {
      box = b;
      set = true;
      return;
    }
    box = Box(P2(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y)),
              P2(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y)));
  }
};

bool isBelt(const Entity& e) { return e && e.spec().belt.has; }

Belt standing(const Surface& s, Id id) {
  Entity e = s.find(id);
  if (!isBelt(e) || e.hentity->state != Extant) return Belt{};
  return e.belt();
}

// The belt standing on a cell whatever its state or heading, 0 for none.
Id beltIdAt(const Surface& s, CellCoord c) {
  Entity e = s.beltAt(c);
  return e ? e.hentity->id : 0;
}

// The cell-aligned box from the head's cell to the tail's cell.
Box spanOf(const Surface& s, const BeltSegment& seg) {
  CellCoord a(s.find(seg.ids.front()).hentity->pos), b(s.find(seg.ids.back()).hentity->pos);
  auto at = [](int32_t v) { return fixed(int64_t(v)); };
  return Box(P2(at(std::min(a.x, b.x)), at(std::min(a.y, b.y))),
             P2(at(std::max(a.x, b.x) + 1), at(std::max(a.y, b.y) + 1)));
}

// The nearest standing catcher in the launcher's landing area, 0 for none.
Id catcherFor(const Surface& s, const Entity& launcher) {
  const EntityRecord& r = *launcher.hentity;
  P2 aligned = launcher.spec().align(r.pos);
  fixed rad = radians(r.dir);
  fixed side = fixed::from_raw_value(0x199A);
  P2 a = aligned + rotate(P2(-side, fixed(1)), rad);
  P2 b = aligned + rotate(P2(side, fixed(6)), rad);
  Id best = 0;
  fixed128 bestDistance;
  for (Belt c : s.queryBelts(Shape(Box(a, b)))) {
    if (c.hentity->state != Extant || !c.spec().belt.catcher) continue;
    fixed128 d = distanceSquared(r.pos, c.hentity->pos);
    if (best == 0 || d < bestDistance) {
      best = c.hentity->id;
      bestDistance = d;
    }
  }
  return best;
}

// The segment of the belt on a cell, whatever its state; empty for none.
Handle<BeltSegment> segmentAt(const Surface& s, CellCoord c) {
  Entity e = s.beltAt(c);
  return e ? e.hentity->beltRecord->segment : Handle<BeltSegment>();
}

// Whether the standing belt `claimant` may hand its item to the belt of that id.
bool handsTo(const Surface& s, Id claimant, Id id) {
  Belt c = standing(s, claimant);
  return c.hentity && c.claimTargets().contains(id);
}

// The segments a change on these cells may have touched, whatever stood
// there: the belt on each, those it hands to, those that may hand into it,
// and those of the launchers that will now throw elsewhere. Flooding from
// them reaches every belt whose segment, next, outputs, catcher or claim a
// load would make otherwise.
void touched(const Surface& s, std::vector<CellCoord>& cells, std::deque<Handle<BeltSegment>>& dirty) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  auto near = [&](CellCoord c) {
    if (Handle<BeltSegment> h = segmentAt(s, c)) dirty.push_back(h);
  };
  for (CellCoord c : cells) {
    near(c);
    Entity e = s.beltAt(c);
    if (e && e.hentity->state == Extant)
      for (CellCoord f : e.belt().feedingCells()) near(f);
    for (int q = 0; q < 4; q++) {
      CellCoord n = add(c, Cardinal(Cardinal::Value(q)));
      Entity o = s.beltAt(n);
      if (o && o.belt().feedingCells().contains(c)) near(n);
    }
  }
  // A launcher links anew when it will throw elsewhere or its catcher is a
  // belt that changed. A landing area is a few cells: with few launchers
  // each is asked, otherwise those within six cells of a changed cell, as
  // far as a landing area reaches.
  auto changedCell = [&](CellCoord c) { return std::binary_search(cells.begin(), cells.end(), c); };
  auto ask = [&](Belt l) {
    if (!l.hentity || !l.spec().belt.launcher) return;
    Id catcher = catcherFor(s, l);
    Id was = l.record->beltLauncherRecord->catcher;
    CellCoord at = catcher ? CellCoord(s.find(catcher).hentity->pos) : CellCoord();
    if (catcher == was && (!catcher || !changedCell(at))) return;
    if (l.record->segment) dirty.push_back(l.record->segment);
    if (catcher) near(at);
  };
  constexpr size_t reach = 13 * 13, landing = 6;
  if (s.pools.beltLaunchers.size() * landing <= cells.size() * reach) {
    for (Id id : s.pools.beltLaunchers.keys()) ask(standing(s, id));
    return;
  }
  vset<Id> asked;
  for (CellCoord c : cells)
    for (Belt l : s.queryBelts(Shape(c.box().grow(fixed(6)))))
      if (l.hentity->state == Extant && l.spec().belt.launcher && !asked.has(l.hentity->id)) {
        asked.insert(l.hentity->id);
        ask(l);
      }
}

// Machines near rebuilt belts look at their belts again.
void rescan(Entity e) {
  const Spec& sp = e.spec();
  if (sp.crafter.has || sp.monorailTower.has || sp.warehouse.has) e.hsurface->indexes.ioGroupsStale = true;
  if (sp.crafter.has) {
    CrafterRecord& c = *e.crafter().record;
    e.scanIO(c.importers, c.exporters);
  }
  if (sp.miner.has) e.miner().scanIO();
  if (sp.monorailTower.has) {
    MonorailTowerRecord& t = *e.monorailTower().record;
    e.scanIO(t.importers, t.exporters);
  }
  if (sp.warehouse.has) e.warehouse().scanIO();
}

// Appends the new segments to the order, each after every segment it
// delivers into. This is the pass-by-pass rule (scan the new segments in
// order, append each whose downstream segments are all placed, repeat; when
// a pass places nothing, enter the first open segment as a loop breaker)
// replayed through a queue keyed by (pass, position), so a long chain costs
// a logarithm per link instead of a pass per segment.
void order(std::vector<Handle<BeltSegment>>& fresh, std::vector<Handle<BeltSegment>>& out) {
  size_t n = fresh.size();
  std::vector<std::pair<BeltSegment*, uint32_t>> byAddress(n);
  for (size_t i = 0; i < n; ++i) byAddress[i] = {fresh[i].ptr, uint32_t(i)};
  std::sort(byAddress.begin(), byAddress.end());
  auto indexOf = [&](const Handle<BeltSegment>& h) -> int64_t {
    auto it = std::lower_bound(byAddress.begin(), byAddress.end(), std::pair<BeltSegment*, uint32_t>{h.ptr, 0});
    return it != byAddress.end() && it->first == h.ptr ? int64_t(it->second) : -1;
  };

  // Downstream segments outside the new group are in the order already.
  std::vector<size_t> pending(n);
  using When = std::pair<uint64_t, int64_t>;  // pass, position in fresh
  std::priority_queue<When, std::vector<When>, std::greater<When>> ready;
  for (size_t i = 0; i < n; ++i) fresh[i]->done = false;
  for (size_t i = 0; i < n; ++i) {
    pending[i] = size_t(std::ranges::count_if(fresh[i]->feeding, [&](const Handle<BeltSegment>& d) { return indexOf(d) >= 0; }));
    if (pending[i] == 0) ready.push({0, int64_t(i)});
  }

  uint64_t lastPass = 0;
  size_t placed = 0, firstOpen = 0;
  auto place = [&](size_t i, When at) {
    BeltSegment& seg = *fresh[i];
    seg.done = true;
    out.push_back(fresh[i]);
    ++placed;
    lastPass = std::max(lastPass, at.first);
    for (const Handle<BeltSegment>& up : seg.feeders) {
      int64_t k = indexOf(up);
      if (k < 0 || fresh[size_t(k)]->done || --pending[size_t(k)] != 0) continue;
      ready.push({at.second < k ? at.first : at.first + 1, k});
    }
  };
  while (placed < n) {
    if (ready.empty()) {
      while (fresh[firstOpen]->done) ++firstOpen;
      fresh[firstOpen]->cycle = true;
      // A fresh pass starts after the breaker.
      place(firstOpen, {lastPass + 2, -1});
      continue;
    }
    When at = ready.top();
    ready.pop();
    if (!fresh[size_t(at.second)]->done) place(size_t(at.second), at);
  }
}

} // namespace

void Surface::rebuildBeltsInc() {
  TraceGuard _trace;
  indexes.beltPassStale = true;
  pool<BeltSegment>& segments = indexes.beltSegments;
  std::vector<Handle<BeltSegment>>& segmentOrder = indexes.beltSegmentOrder;
  BoxSpan span;
  std::vector<Id> changed;

  if (!rebuild.beltsChanged.empty() || !rebuild.beltSegmentsChanged.empty()) {
    // Flood the whole connected group of segments round the changes.
    std::deque<Handle<BeltSegment>> dirty(rebuild.beltSegmentsChanged.begin(), rebuild.beltSegmentsChanged.end());
    touched(*this, rebuild.beltCellsChanged, dirty);
    // Machines beside a changed belt look again, whatever became of it.
    for (CellCoord c : rebuild.beltCellsChanged) span.add(c.box());
    for (Id id : rebuild.beltsChanged)
      if (standing(*this, id).hentity) changed.push_back(id);
    for (BeltSegment& seg : segments) seg.done = false;
    while (!dirty.empty()) {
      BeltSegment& seg = *dirty.front();
      dirty.pop_front();
      if (seg.done) continue;
      seg.done = true;
      changed.insert(changed.end(), seg.ids.begin(), seg.ids.end());
      dirty.insert(dirty.end(), seg.feeders.begin(), seg.feeders.end());
      dirty.insert(dirty.end(), seg.feeding.begin(), seg.feeding.end());
      span.add(seg.box);
    }
    std::erase_if(segmentOrder, [](const Handle<BeltSegment>& s) { return s.ptr->done; });
    std::vector<uint32_t> flooded;
    for (uint32_t i : segments.indicesUsed())
      if (segments[i].done) flooded.push_back(i);
    for (uint32_t i : flooded) segments.erase(i);
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    rebuild.beltsChanged.clear();
    rebuild.beltSegmentsChanged.clear();
    rebuild.beltCellsChanged.clear();
  } else {
    span.add(game.moon.boundingBox());
    // Every segment handle goes with the pool, also those of belts being removed.
    for (BeltRecord& r : pools.belts.vals()) r.segment = Handle<BeltSegment>();
    for (Id id : pools.belts.keys())
      if (standing(*this, id).hentity) changed.push_back(id);
    segments.clear();
    segmentOrder.clear();
  }

  rebuild.belts = false;
  rebuild.beltsAffected.clear();

  // Heads and next.
  std::vector<Id> heads;
  for (Id id : changed) {
    Entity e = find(id);
    if (!isBelt(e)) continue;
    Belt b = e.belt();
    BeltRecord& r = *b.record;
    if (e.hentity->state != Extant) {
      // Its segment was just erased; the handle must not outlive it.
      r.segment = Handle<BeltSegment>();
      continue;
    }
    heads.push_back(id);
    r.segment = Handle<BeltSegment>();
    const Spec& sp = e.spec();
    if (sp.belt.launcher || sp.belt.splitter) continue;
    r.next = 0;
    CellCoord ahead = b.deliverCellCoord();
    for (Id f : b.feeding()) {
      Entity n = find(f);
      if (CellCoord(n.hentity->pos) != ahead) continue;
      r.next = f;
      // Inside a straight run: the run's head collects it.
      if (quadrant(n) == quadrant(e)) heads.pop_back();
      break;
    }
  }

  // Segments, each grown upstream from its head along the straight run.
  std::vector<Handle<BeltSegment>> fresh;
  for (Id id : heads) {
    Entity cur = find(id);
    if (id == 0 || cur.belt().record->segment) continue;
    BeltSegment& seg = segments.emplace_at(segments.next());
    Handle<BeltSegment> h(seg);
    fresh.push_back(h);
    while (true) {
      Id at = cur.hentity->id;
      seg.ids.push_back(at);
      rebuild.beltsAffected.push_back(at);
      cur.belt().record->segment = h;
      Entity up;
      for (Id f : cur.belt().feeders()) {
        Entity e = find(f);
        const Spec& sp = e.spec();
        if (!sp.belt.splitter && !sp.belt.launcher && quadrant(e) == quadrant(cur)) {
          up = e;
          break;
        }
      }
      // A belt already placed ends the run; only a damaged layout gets here.
      if (!up || up.belt().record->segment) break;
      cur = up;
    }
  }

  // The splitters' outputs and the launchers' catchers, then the links
  // between segments: wherever a head may hand on its item, so that the
  // belt it hands to moves first.
  for (Id id : heads) {
    Entity e = find(id);
    const Spec::BeltRole& role = e.spec().belt;
    if (role.launcher) {
      BeltLauncher l = e.beltLauncher();
      Id catcher = catcherFor(*this, e);
      // A new catcher ends the claim on the old one.
      if (catcher != l.record->catcher) e.belt().letGo();
      l.record->catcher = catcher;
    } else if (role.splitter) {
      BeltSplitter sp = e.beltSplitter();
      BeltSplitterRecord& out = *sp.record;
      out.leftId = beltIdAt(*this, sp.leftDeliverCellCoord());
      out.straightId = beltIdAt(*this, e.belt().deliverCellCoord());
      out.rightId = beltIdAt(*this, sp.rightDeliverCellCoord());
      // An output chosen before a turn, or whose belt went, is chosen again.
      BeltRecord& r = *e.hentity->beltRecord;
      if (!e.belt().claimTargets().contains(r.next)) r.next = 0;
    }
  }
  for (Id id : heads) {
    Belt b = find(id).belt();
    Handle<BeltSegment> s = b.record->segment;
    if (!s) continue;
    for (Id to : b.claimTargets()) {
      Belt t = standing(*this, to);
      // A belt that hands back into this one never takes from it.
      if (!t.hentity || !t.record->segment || t.deliverCellCoord() == b.cellCoord()) continue;
      t.record->segment->feeders.insert(s);
      s->feeding.insert(t.record->segment);
    }
  }

  for (Handle<BeltSegment>& h : fresh) {
    h->box = spanOf(*this, *h);
    span.add(h->box);
  }
  rebuild.beltRebuildBox = (span.set ? span.box : Box()).grow(fixed(10));

  for (Entity e : queryEntities(Shape(rebuild.beltRebuildBox)))
    if (e.hentity->state == Extant) rescan(e);

  // A claim stands while its claimant stands and may still hand to the belt.
  for (Id id : changed) {
    Belt b = standing(*this, id);
    if (!b.hentity) continue;
    Id& feeder = b.record->feeder;
    if (feeder && !handsTo(*this, feeder, id)) feeder = 0;
  }

  order(fresh, segmentOrder);
}
