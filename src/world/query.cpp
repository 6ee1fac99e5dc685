/*
 * Turns a shape or a point on the surface into what it touches, either as lazy views or as a
 * single lookup. Entity searches walk a rectangle of chunks, read each chunk's id set and put the
 * cheap position test before the exact shape test. Chunk, site and index-cell searches pipe grid
 * coordinates through lookups and filters instead, ordered so that no later step dereferences
 * null. An entity iterator points back at its EntityQuery, which must therefore stay alive and in
 * place while it is walked.
 */
#include <algorithm>
#include <ostream>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/trace.h"
#include "world/surface.h"

using namespace query_detail;

// --- index cells -----------------------------------------------------------

const IndexCell* Surface::indexCell(CellCoord c) const {
  int size = game.size;
  if (!InGrid{size}(c)) return nullptr;
  // Cells are centred on the origin but stored row by row from zero. With size 100, cell (-50,
  // -50) is element 0 and (-50, -49) is element 100.
  int64_t x = int64_t(c.x) + size / 2, y = int64_t(c.y) + size / 2;
  return &indexes.indexCells[size_t(x + int64_t(size) * y)];
}

// Dereferences unchecked, so coordinates must have passed InGrid first.
const IndexCell& IndexCellOf::operator()(CellCoord c) const { return *surface->indexCell(c); }

Entity IndexEntityOf::operator()(CellCoord c) const { return surface->find(surface->indexCell(c)->entityId); }

bool HasControlPanelRole::operator()(const Entity& e) const { return e.spec().controlPanel.has; }

std::ostream& operator<<(std::ostream& os, const IndexCell& cell) {
  os << "entityId:" << cell.entityId << "\n";
  for (Beam b : {Beam::Red, Beam::Green, Beam::Blue, Beam::Cyan, Beam::Magenta, Beam::Yellow, Beam::White})
    if (cell.beams.has(b)) os << "beam:" << beamName(b) << "\n";
  return os;
}

// --- entities ----------------------------------------------------------------

EntityQuery::EntityQuery(const Surface* s, Shape q) : surface(s), query(std::move(q)) {
  Box bounds = query.boundingBox();
  low = lowCorner(bounds);
  high = highCorner(bounds);
  // One chunk of margin makes the exclusive upper corner cover the last chunk touched. A query
  // from 10 to 20 grows to -22 to 52, giving chunks -1 up to but not including 1, so width 2.
  Box bb = bounds.grow(fixed(32));
  ChunkCoord lo = gridOf<ChunkCoord, 5>(lowCorner(bb));
  ChunkCoord hi = gridOf<ChunkCoord, 5>(highCorner(bb));
  tl = lo;
  width = lo.x < hi.x ? int64_t(hi.x) - lo.x : 1;
  int64_t height = lo.y < hi.y ? int64_t(hi.y) - lo.y : 1;
  chunkCount = width * height;
}

EntityQuery::iterator EntityQuery::begin() const {
  iterator it;
  it.query = this;
  // With no ids loaded yet, satisfy() advances at once, from -1 to chunk 0.
  it.chunk = -1;
  it.satisfy();
  return it;
}

void EntityQuery::iterator::satisfy() {
  const Surface& s = *query->surface;
  for (;;) {
    for (; cur != last; ++cur) {
      Entity e = s.find(*cur);
      if (!e || !mayReach(*e.hentity.ptr)) continue;
      Shape shape = e.shape();
      if (!overlaps(shape, query->query)) continue;
      // Taken before the shape is moved into firstHere().
      Box bounds = shape.boundingBox();
      if (!firstHere(bounds, std::move(shape))) continue;
      current = e;
      return;
    }
    // Null positions let two finished iterators compare equal.
    cur = last = nullptr;
    if (++chunk >= query->chunkCount) {
      chunk = query->chunkCount;
      current = Entity();
      return;
    }
    at = RectAt<ChunkCoord>{query->tl, query->width}(chunk);
    if (!overlaps(Shape(at.box()), query->query)) continue;
    if (const vset<Id>* ids = s.indexes.entities.find(at)) {
      cur = ids->span().data();
      last = cur + ids->size();
    }
  }
}

bool EntityQuery::iterator::mayReach(const EntityRecord& r) const {
  // A placed shape is the select outline turned about the origin and moved
  // to the snapped position (at most half a unit from pos), so it lies
  // within pos plus the outline's reach times root two, plus the snap.
  Box outline = r.spec.ptr->select.boundingBox();
  P2 lo = lowCorner(outline), hi = highCorner(outline);
  fixed m = std::max({abs(lo.x), abs(lo.y), abs(hi.x), abs(hi.y)});
  // One and a half stands in for root two, rounding up. An outline from -2 to 2 has corners 2.83
  // away, and reach is 2 + 1 + 1 = 4.
  fixed reach = m + m / fixed(2) + fixed(1);
  return r.pos.x + reach >= query->low.x && r.pos.x - reach <= query->high.x && r.pos.y + reach >= query->low.y &&
         r.pos.y - reach <= query->high.y;
}

bool EntityQuery::iterator::firstHere(const Box& bounds, Shape shape) const {
  // A shape within this chunk's box overlaps no other chunk: the common case.
  Box own = at.box();
  P2 lo = lowCorner(bounds), hi = highCorner(bounds);
  P2 ownLo = lowCorner(own), ownHi = highCorner(own);
  if (lo.x >= ownLo.x && lo.y >= ownLo.y && hi.x <= ownHi.x && hi.y <= ownHi.y) return true;
  // A shape over chunks (0, 0) and (1, 0) is refused from the second if the query overlaps the
  // first too, and accepted there if the query overlaps only the second.
  for (ChunkCoord c : queryChunkCoords(shape)) {
    if (c == at) return true;
    if (c < at && overlaps(Shape(c.box()), query->query)) return false;
  }
  // Reached when the shape does not overlap the chunk that lists it.
  return true;
}

EntityQuery Surface::queryEntities(const Shape& shape) const { return EntityQuery(this, shape); }

ControlPanelQuery Surface::queryControlPanels(const Shape& shape) const {
  return queryEntities(shape) | std::views::filter(HasControlPanelRole{});
}

Entity Surface::entityAt(const P2& pos) const {
  TraceGuard _trace;
  // Belts and modifiers are found from their one index cell.
  int size = game.size;
  int64_t ix = size / 2 + int64_t(cellOf(pos.x)), iy = size / 2 + int64_t(cellOf(pos.y));
  if (ix >= 0 && ix < size && iy >= 0 && iy < size) {
    Entity e = find(indexes.indexCells[size_t(ix + int64_t(size) * iy)].entityId);
    if (e) return e;
  }
  // 3277 raw is about 0.05, so the fallback searches a box 0.1 wide and takes the first entity
  // met.
  P2 d(fixed::from_raw_value(3277), fixed::from_raw_value(3277));
  for (Entity e : queryEntities(Box(pos - d, pos + d))) return e;
  return Entity();
}

Entity Surface::linkableAt(Handle<Spec> spec, const P2& pos) const {
  TraceGuard _trace;
  P2 d(fixed::from_raw_value(3277), fixed::from_raw_value(3277));
  for (Entity e : queryEntities(Box(pos - d, pos + d))) {
    const Spec& want = *spec;
    const Spec& have = e.spec();
    // Specs are compared by identity, and one with neither role never matches.
    if ((want.monorailTower.has || want.controlPanel.has) && &have == &want) return e;
  }
  return Entity();
}

// --- chunks, sites, cells and craters ---------------------------------------

ChunkQuery Surface::queryChunks(const Shape& shape) const {
  return queryChunkCoords(shape) | std::views::transform(ChunkIn{this}) | std::views::filter(ChunkMade{}) |
         std::views::transform(ChunkHandle{});
}

// The chosen site of every made chunk under the shape that has one.
template <typename Has, typename Of>
static SiteQuery<Has, Of> sitesUnder(const Surface* s, const Shape& shape) {
  // Has rejects null chunks, which Of would dereference.
  return queryChunkCoords(shape) | std::views::transform(ChunkIn{s}) | std::views::filter(Has{}) |
         std::views::transform(Of{});
}

CrystalSiteQuery Surface::queryCrystalSites(const Shape& shape) const {
  return sitesUnder<HasCrystal, CrystalOf>(this, shape);
}
MineSiteQuery Surface::queryMineSites(const Shape& shape) const { return sitesUnder<HasMine, MineOf>(this, shape); }
PitSiteQuery Surface::queryPitSites(const Shape& shape) const { return sitesUnder<HasPit, PitOf>(this, shape); }

IndexCellQuery Surface::queryIndexCells(const Shape& shape) const {
  return queryCellCoords(shape) | std::views::filter(InGrid{game.size}) | std::views::transform(IndexCellOf{this});
}

IndexEntityQuery Surface::queryIndexEntities(const Shape& shape) const {
  // An entity whose id fills several cells comes once for each of them.
  return queryCellCoords(shape) | std::views::filter(InGrid{game.size}) |
         std::views::transform(IndexEntityOf{this}) | std::views::filter(IsLive{});
}

CraterQuery Surface::queryCraters(const Shape& shape) const {
  // Tests every crater in stored order, reading the surface's own vector rather than a copy.
  return std::views::all(craters) | std::views::filter(CraterHit{shape});
}
