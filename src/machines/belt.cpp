/*
 * Works out which neighbouring cells a belt takes from and delivers into, and from that which
 * belts are linked, which claims it must give up and where its item is drawn. Directions are
 * quarter turns from the heading: 0 ahead, 1 right, 2 behind, 3 left. A link counts only if each
 * belt lists the other's cell. The link lists leave out belts that are not Extant, while beltAt
 * and queryBelts return those too, so their callers check the state.
 */
#include "machines/belt.h"

#include "content/game.h"
#include "content/spec.h"
#include "geometry/geometry2D-overlap.h"
#include "machines/belt-query.h"
#include "world/surface.h"

namespace {

// The quadrant turned by a number of quarters.
Cardinal turned(Cardinal c, int quarters) { return Cardinal(Cardinal::Value((c.value + quarters) % 4)); }

// Cells are one unit wide in 16.16 fixed point, and 0x8000 is half a unit: cell 3 gives 3.5 and
// cell -1 gives -0.5.
P2 centre(CellCoord c) {
  return P2(fixed::from_raw_value(int64_t(c.x) * 65536 + 0x8000), fixed::from_raw_value(int64_t(c.y) * 65536 + 0x8000));
}

// The neighbour of the entity's cell a number of quarters round from its heading.
CellCoord around(const Entity& e, int quarters) {
  return add(CellCoord(e.hentity->pos), turned(quadrant(e), quarters));
}

// A belt on the cell that takes part in the flow: a live belt in state
// Extant. Belts being removed drop out of every neighbour list.
Belt standingAt(const Surface& s, CellCoord c) {
  Entity e = s.beltAt(c);
  if (!e || e.hentity->state != Extant) return Belt{};
  return e.belt();
}

bool listed(const minivec<CellCoord, 3>& cells, CellCoord c) {
  for (CellCoord x : cells)
    if (x == c) return true;
  return false;
}

} // namespace

Cardinal quadrant(const Entity& e) { return Cardinal(e.hentity->dir); }

CellCoord aheadCell(const EntityRecord& r) { return CellCoord(r.pos + rotate(South, radians(r.dir))); }

uint8_t beltDelay(fixed beltSpeed) {
  if (beltSpeed <= fixed(0)) return 255;
  // A speed of 0.25 gives 4 ticks; 0.6 gives about 1.67, which the next test turns into 1.
  fixed ticks = fixed(1) / beltSpeed;
  if (ticks < fixed(2)) return 1;
  // The counter is a byte; a crawling belt waits as long as it can.
  return uint8_t(std::min<int64_t>(255, ticks.raw_value() >> 16));
}

CellCoord Belt::cellCoord() const { return CellCoord(hentity->pos); }

CellCoord Belt::deliverCellCoord() const { return around(*this, 0); }

P2 Belt::deliver() const { return centre(deliverCellCoord()); }

P2 Belt::collect() const { return centre(around(*this, 2)); }

minivec<CellCoord, 3> Belt::feederCells() const {
  if (spec().belt.splitter) return {around(*this, 2)};
  return {around(*this, 2), around(*this, 1), around(*this, 3)};
}

minivec<CellCoord, 3> Belt::feedingCells() const {
  const Spec& s = spec();
  if (s.belt.launcher) return {};
  if (s.belt.splitter) return {around(*this, 0), around(*this, 1), around(*this, 3)};
  return {around(*this, 0)};
}

minivec<Id, 3> Belt::feeders() const {
  minivec<Id, 3> out;
  CellCoord own = cellCoord();
  for (CellCoord c : feederCells()) {
    Belt b = standingAt(*hsurface, c);
    // Facing matters as well as position: a plain belt beside this one and running parallel lists
    // the cell ahead of itself, not this one, so it is no feeder.
    if (b.hentity && listed(b.feedingCells(), own)) out.push_back(b.hentity->id);
  }
  return out;
}

minivec<Id, 3> Belt::feeding() const {
  minivec<Id, 3> out;
  CellCoord own = cellCoord();
  for (CellCoord c : feedingCells()) {
    Belt b = standingAt(*hsurface, c);
    if (b.hentity && listed(b.feederCells(), own)) out.push_back(b.hentity->id);
  }
  return out;
}

namespace {

// Ends the claim that belt `from` holds on the belt of that id, if it holds one.
void releaseClaim(const Surface& s, Id from, Id id) {
  Entity e = s.find(id);
  // The id may name nothing or something that is no belt, and beltRecord can only be followed on a
  // belt.
  if (!query_detail::IsBelt{}(e)) return;
  Id& feeder = e.hentity->beltRecord->feeder;
  if (feeder == from) feeder = 0;
}

} // namespace

minivec<Id, 4> Belt::claimTargets() const {
  const Spec& s = spec();
  const BeltRecord& r = *record;
  // The two records share a union, so the launcher flag is settled first: a launcher whose spec
  // carries both flags would otherwise have its record read as a splitter's.
  if (s.belt.launcher) return {r.beltLauncherRecord->catcher};
  if (!s.belt.splitter) return {r.next};
  const BeltSplitterRecord& sp = *r.beltSplitterRecord;
  Entity ahead = hsurface->beltAt(aheadCell(*hentity));
  return {sp.leftId, sp.straightId, sp.rightId, ahead ? ahead.hentity->id : 0};
}

void Belt::letGo() const {
  // A splitter's belt ahead can also be its straight output, so an id may come twice; the second
  // release finds the claim gone and does nothing.
  for (Id id : claimTargets())
    if (id) releaseClaim(*hsurface, hentity->id, id);
}

P2 Belt::payload() const {
  P2 at = hentity->pos;
  Entity next = hsurface->find(record->next);
  if (!next) return at;
  // The direction is normalised, so offset is a distance, not a fraction: with next three cells
  // away, an offset of 1.5 is halfway.
  return at + scale(normalize(next.hentity->pos - at), record->offset);
}

Stack Belt::remove(Stack stack) {
  TraceGuard _trace;
  BeltRecord& r = *record;
  if (stack.empty() || r.item != stack.item) return {};
  r.item = Handle<Item>();
  r.offset = fixed();
  // A belt holds one item, so a request for 5 still yields 1.
  return {stack.item, 1};
}

minivec<Handle<Item>, 3> BeltSplitter::filters() const {
  const BeltSplitterRecord& r = *record;
  minivec<Handle<Item>, 3> out;
  for (Handle<Item> f : {r.straight, r.right, r.left})
    if (f && !out.contains(f)) out.push_back(f);
  return out;
}

CellCoord BeltSplitter::rightDeliverCellCoord() const { return around(*this, 1); }

CellCoord BeltSplitter::leftDeliverCellCoord() const { return around(*this, 3); }

bool BeltSplitter::deliveringTo(const Box& box) const {
  const BeltSplitterRecord& r = *record;
  if (r.straightAllow && boxContains(box, centre(around(*this, 0)))) return true;
  if (r.rightAllow && boxContains(box, centre(rightDeliverCellCoord()))) return true;
  return r.leftAllow && boxContains(box, centre(leftDeliverCellCoord()));
}

bool query_detail::IsBelt::operator()(const Entity& e) const {
  return e.hentity && e.hentity->id != 0 && e.hentity->spec && e.hentity->spec->belt.has;
}

Belt query_detail::AsBelt::operator()(const Entity& e) const {
  return Belt{e, Handle<BeltRecord>(e.hentity->beltRecord)};
}

BeltQuery Surface::queryBelts(const Shape& shape) const {
  using namespace query_detail;
  // The steps run lazily and in this order for a reason: cells outside the grid go before the
  // index is read, and non-belts go before AsBelt follows the entity. The view keeps a pointer to
  // this surface and must not outlive it.
  return queryCellCoords(shape) | std::views::filter(InGrid{game.size}) |
         std::views::transform(IndexEntityOf{this}) | std::views::filter(IsBelt{}) |
         std::views::transform(AsBelt{});
}

Entity Surface::beltAt(CellCoord c) const {
  const IndexCell* cell = indexCell(c);
  if (!cell) return Entity();
  Entity e = find(cell->entityId);
  return query_detail::IsBelt{}(e) ? e : Entity();
}
