// The beam tracer: every beam of the surface from scratch, cell by cell in
// lockstep, then the pieces and the cells they light.

#include <cstdint>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/kvpool.h"
#include "foundation/trace.h"
#include "foundation/vset.h"
#include "world/surface.h"

namespace {

const fixed deg90 = fixed(90);
const fixed deg180 = fixed(180);
const fixed deg270 = fixed(270);
const fixed deg360 = fixed(360);

fixed turn(fixed dir, fixed by) {
  fixed d = dir + by;
  while (d >= deg360) d -= deg360;
  return d;
}

// One cell along a direction; any other than the four stays put.
CellCoord step(CellCoord c, fixed dir) {
  if (dir == fixed(0)) return {c.x, c.y + 1};
  if (dir == deg90) return {c.x - 1, c.y};
  if (dir == deg180) return {c.x, c.y - 1};
  if (dir == deg270) return {c.x + 1, c.y};
  return c;
}

// A deflector is a diagonal mirror: at 0 or 180 it maps (dx, dy) to
// (-dy, -dx), at 90 or 270 to (dy, dx).
fixed deflect(fixed incoming, fixed deflectorDir) {
  bool upright = deflectorDir == fixed(0) || deflectorDir == deg180;
  if (incoming == fixed(0)) return upright ? deg90 : deg270;
  if (incoming == deg90) return upright ? fixed(0) : deg180;
  if (incoming == deg180) return upright ? deg270 : deg90;
  if (incoming == deg270) return upright ? deg180 : fixed(0);
  return incoming;
}

struct Segment {
  Beam beam = Beam::None;
  fixed dir;
  Line line;
  bool done = false;
  int32_t lineage = -1;  // last modifier pass of its lineage, -1 for none
};

// One pass of a beam through a modifier cell, linked to the pass before it
// along the same beam and its deflections.
struct Pass {
  uint64_t key;    // modifier, direction and colour
  int32_t parent;  // -1 for the first
};

struct CombinerInputs {
  Beam a = Beam::None, b = Beam::None, c = Beam::None;
  bool done = false;
};

struct SeparaterInput {
  Beam beam = Beam::None;
  bool done = false;
};

struct Tracer {
  Surface& surface;
  const int size;
  const fixed longest;  // the moon's diameter

  std::vector<Segment> segments;
  std::vector<Segment> newSegments;
  std::vector<size_t> live;  // indexes of the segments not yet done, in order
  kvpool<Id, CombinerInputs> combinerInputs;
  kvpool<Id, SeparaterInput> separaterInputs;
  vset<Id> branchersDone;
  std::vector<uint64_t> paths;  // one bit per index cell: claimed by a beam
  // The modifier passes of every lineage. A beam that enters a modifier the
  // same way again with no plain cell claimed in between runs round a loop
  // of modifiers (deflectors and fired branchers) for ever: it ends there, so
  // that the trace always ends. Every other beam is traced unchanged.
  std::vector<Pass> passes;

  explicit Tracer(Surface& s)
      : surface(s), size(s.game.size), longest(s.game.moon._r * fixed(2)),
        paths((size_t(size) * size + 63) / 64) {}

  // The cell's place in the grid, or -1 outside it.
  int64_t slot(CellCoord c) const {
    int64_t x = int64_t(c.x) + size / 2, y = int64_t(c.y) + size / 2;
    if (x < 0 || x >= size || y < 0 || y >= size) return -1;
    return x + int64_t(size) * y;
  }

  void add(Segment s) {
    live.push_back(segments.size());
    segments.push_back(s);
  }

  static Segment from(Beam beam, P2 at, fixed dir) {
    Segment s;
    s.beam = beam;
    s.dir = dir;
    s.line = Line(at, at);
    return s;
  }

  // False when the beam's own lineage already went through the modifier
  // this way; otherwise records the pass and returns its lineage.
  bool firstPass(Id modifier, const Segment& s, int32_t& lineage) {
    uint64_t way = 4;  // any direction but the four never leaves its cell
    for (uint64_t q = 0; q < 4; q++)
      if (s.dir == fixed(int(q) * 90)) way = q;
    uint64_t key = (uint64_t(modifier) << 32) | (way << 8) | uint64_t(s.beam);
    const int32_t parent = s.lineage;
    for (int32_t i = parent; i >= 0; i = passes[size_t(i)].parent)
      if (passes[size_t(i)].key == key) return false;
    passes.push_back({key, parent});
    lineage = int32_t(passes.size() - 1);
    return true;
  }

  void extrude(Segment& s) {
    if (s.done) return;
    CellCoord cell = step(CellCoord(s.line.seg.second), s.dir);
    int64_t at = slot(cell);

    Entity modifier;
    if (at >= 0) {
      Entity e = surface.find(surface.indexes.indexCells[size_t(at)].entityId);
      if (e && e.spec().modifier.has) modifier = e;
    }
    s.line.seg.second = cellCentre(cell);

    const Spec::ModifierRole* m = modifier ? &modifier.spec().modifier : nullptr;
    if (m && m->terminate) {
      s.done = true;
      return;
    }
    if (!m && at >= 0) {
      uint64_t bit = uint64_t(1) << (at & 63);
      uint64_t& word = paths[size_t(at >> 6)];
      if (word & bit) {
        s.done = true;
        return;
      }
      word |= bit;
      // A claimed cell would end the beam if it came round again.
      s.lineage = -1;
    }
    if (distance(s.line.seg.first, s.line.seg.second) > longest) {
      s.done = true;
      return;
    }
    if (!m) return;

    const EntityRecord& r = *modifier.hentity;
    P2 centre = s.line.seg.second;
    if (m->deflect) {
      s.done = true;
      int32_t lineage;
      if (firstPass(r.id, s, lineage)) {
        newSegments.push_back(from(s.beam, centre, deflect(s.dir, r.dir)));
        newSegments.back().lineage = lineage;
      }
    } else if (m->combine) {
      s.done = true;
      CombinerInputs& in = combinerInputs[r.id];
      for (Beam* slot : {&in.a, &in.b, &in.c})
        if (*slot == Beam::None) {
          *slot = s.beam;
          break;
        }
    } else if (m->separate) {
      s.done = true;
      SeparaterInput& in = separaterInputs[r.id];
      if (in.beam == Beam::None) in.beam = s.beam;
    } else if (m->branch && !branchersDone.has(r.id)) {
      branchersDone.insert(r.id);
      s.done = true;
      newSegments.push_back(from(s.beam, centre, r.dir));
      newSegments.push_back(from(s.beam, centre, turn(r.dir, deg270)));
    } else if (!firstPass(r.id, s, s.lineage)) {
      // A fired brancher or a modifier without a rule lets beams through.
      s.done = true;
    }
  }

  // Advances every live segment a cell per pass until all have come to rest.
  void wave() {
    while (!live.empty()) {
      for (size_t i : live) extrude(segments[i]);
      std::erase_if(live, [&](size_t i) { return segments[i].done; });
      for (const Segment& s : newSegments) add(s);
      newSegments.clear();
    }
  }

  // Combiners and separaters whose inputs have come in send their beams.
  void fire() {
    for (auto e : combinerInputs.each()) {
      CombinerInputs& in = e.val;
      if (in.done) continue;
      Beam out = combineBeams(in.a, in.b, in.c);
      if (out == Beam::None) continue;
      in.done = true;
      const EntityRecord& r = *surface.find(e.key).hentity;
      add(from(out, r.pos, r.dir));
    }
    for (auto e : separaterInputs.each()) {
      SeparaterInput& in = e.val;
      if (in.done) continue;
      in.done = true;
      auto split = separateBeam(in.beam);
      if (!split) continue;
      const EntityRecord& r = *surface.find(e.key).hentity;
      add(from(split->first, r.pos, turn(r.dir, deg270)));
      add(from(split->second, r.pos, turn(r.dir, deg90)));
    }
  }

  void run() {
    for (Entity e : surface.pools.emitters.keys() | surface.find()) {
      const EntityRecord& r = *e.hentity;
      if (r.state != Extant) continue;
      Beam beam = e.emitter().record->beam;
      if (beam == Beam::None) continue;
      Segment s = from(beam, r.pos, r.dir);
      s.line.seg.second = r.pos + rotate(South, radians(r.dir));
      add(s);
    }
    do {
      wave();
      fire();
    } while (!live.empty());
  }
};

// Calls f with the index cell of every grid cell under a beam piece.
template <typename F>
void eachCellUnder(Surface& s, const BeamInstance& beam, F&& f) {
  for (CellCoord c : queryCellCoords(Shape(beam.line.boundingBox())))
    if (const IndexCell* cell = s.indexCell(c)) f(*const_cast<IndexCell*>(cell));
}

}  // namespace

void Surface::rebuildBeams() {
  TraceGuard _trace;
  rebuild.beams = false;
  // Only the cells the old pieces lit, never the whole grid.
  for (const BeamInstance& ibeam : indexes.beamInstances)
    eachCellUnder(*this, ibeam, [](IndexCell& cell) { cell.beams.mask = 0; });

  Tracer tracer(*this);
  tracer.run();

  indexes.beamInstances.clear();
  for (const Segment& s : tracer.segments)
    if (distance(s.line.seg.first, s.line.seg.second).raw_value() > 0x7FFF)
      indexes.beamInstances.push_back(BeamInstance{s.beam, s.line});
  for (const BeamInstance& ibeam : indexes.beamInstances)
    eachCellUnder(*this, ibeam, [&](IndexCell& cell) { cell.beams.set(ibeam.beam); });
}
