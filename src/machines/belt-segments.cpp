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


// The segment of a belt the caller knows to be live.
Handle<BeltSegment> segmentOf(const Surface& s, Id id) { return s.find(id).belt().record->segment; }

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

// Whether the belt of that id is a standing launcher throwing to belt.
bool throwsHere(const Surface& s, Id id, Id belt) {
  Entity e = s.find(id);
  return isBelt(e) && e.spec().belt.launcher && e.beltLauncher().throwsTo(belt);
}

// Machines near rebuilt belts look at their belts again; a launcher looks
// for its catcher and lets go of the one it had.
void rescan(Entity e) {
  const Spec& sp = e.spec();
  if (sp.crafter.has || sp.monorailTower.has || sp.warehouse.has) e.hsurface->indexes.ioGroupsStale = true;
  if (sp.belt.has && sp.belt.launcher) {
    BeltLauncher l = e.beltLauncher();
    Id catcher = catcherFor(*e.hsurface, e);
    if (catcher != l.record->catcher) l.letGo();
    l.record->catcher = catcher;
  }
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

  // Downstream segments outside the new group are never placed here, as
  // with the pass rule, where their done flag stays clear.
  std::vector<size_t> pending(n);
  using When = std::pair<uint64_t, int64_t>;  // pass, position in fresh
  std::priority_queue<When, std::vector<When>, std::greater<When>> ready;
  for (size_t i = 0; i < n; ++i) {
    fresh[i]->done = false;
    pending[i] = fresh[i]->feeding.size();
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
    for (Id id : rebuild.beltsChanged) {
      Belt b = standing(*this, id);
      if (!b.hentity) continue;
      changed.push_back(id);
      for (Id near : b.feeders())
        if (Handle<BeltSegment> s = segmentOf(*this, near)) dirty.push_back(s);
      for (Id near : b.feeding())
        if (Handle<BeltSegment> s = segmentOf(*this, near)) dirty.push_back(s);
    }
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

  // Links between segments, and the splitters' outputs.
  for (Id id : heads) {
    Entity e = find(id);
    if (!e) continue;
    Belt b = e.belt();
    Handle<BeltSegment> s = b.record->segment;
    for (Id f : b.feeding()) {
      Handle<BeltSegment> fs = segmentOf(*this, f);
      if (!s || !fs) continue;
      fs->feeders.insert(s);
      s->feeding.insert(fs);
    }
    // A belt with both flags is a launcher: its shared record is the launcher's.
    if (e.spec().belt.splitter && !e.spec().belt.launcher) {
      BeltSplitter sp = e.beltSplitter();
      BeltSplitterRecord& out = *sp.record;
      out.leftId = beltIdAt(*this, sp.leftDeliverCellCoord());
      out.straightId = beltIdAt(*this, b.deliverCellCoord());
      out.rightId = beltIdAt(*this, sp.rightDeliverCellCoord());
    }
  }

  for (Handle<BeltSegment>& h : fresh) {
    h->box = spanOf(*this, *h);
    span.add(h->box);
  }
  rebuild.beltRebuildBox = (span.set ? span.box : Box()).grow(fixed(10));

  for (Entity e : queryEntities(Shape(rebuild.beltRebuildBox)))
    if (e.hentity->state == Extant) rescan(e);

  // A claim stands while its claimant feeds the belt or, now that every
  // launcher near has found its catcher, throws to it.
  for (Id id : changed) {
    Belt b = standing(*this, id);
    if (!b.hentity) continue;
    Id& feeder = b.record->feeder;
    if (feeder && !b.feeders().contains(feeder) && !throwsHere(*this, feeder, id)) feeder = 0;
  }

  order(fresh, segmentOrder);
}
