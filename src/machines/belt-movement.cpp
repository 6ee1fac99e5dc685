// Items moving along belts each tick: travel, the claim on the belt ahead,
// the hand-over, launchers throwing to catchers and splitters choosing
// their outputs.

#include <algorithm>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

// Within this many raw units of the end of the way an item is handed over.
constexpr int64_t handOverTolerance = 654;

// The belt record of a live entity; null for anything else, so that an id
// handed on to another kind of building is never read as a belt.
BeltRecord* beltOf(Entity& e) {
  if (!e || !e.hentity.ptr->spec.ptr->belt.has) return nullptr;
  return e.hentity.ptr->beltRecord;
}

// The cell a belt hands into, straight ahead of it.
CellCoord aheadOf(const EntityRecord& r) { return add(CellCoord(r.pos), Cardinal(r.dir)); }

// A belt that can take the splitter's next item: live, and empty or with its
// own item already on the way out.
bool takes(Entity& e) {
  BeltRecord* nb = beltOf(e);
  return nb && (!nb->item || nb->offset > fixed(0));
}

// The three outputs of a splitter in cursor order: left, straight, right.
struct Output {
  Id id;
  Handle<Item> filter;
  bool allow;
};

void chooseRoundRobin(const Surface& s, BeltRecord& rec, BeltSplitterRecord& sp, Entity& next) {
  Output outputs[3] = {{sp.leftId, sp.left, sp.leftAllow},
                       {sp.straightId, sp.straight, sp.straightAllow},
                       {sp.rightId, sp.right, sp.rightAllow}};
  for (int attempt = 0; attempt < 3; ++attempt) {
    rec.next = 0;
    sp.robin = sp.robin + 1 > 2 ? 0 : sp.robin + 1;
    const Output& out = outputs[sp.robin];
    // An item named by another output's filter goes only there.
    bool eligible = out.allow && (!out.filter || out.filter == rec.item);
    for (int other = 0; other < 3; ++other)
      if (other != sp.robin && outputs[other].filter && outputs[other].filter == rec.item) eligible = false;
    if (eligible) rec.next = out.id;
    next = s.find(rec.next);
    if (takes(next)) return;
  }
}

void chooseOverflow(const Surface& s, Entity& self, BeltRecord& rec, BeltSplitterRecord& sp, Entity& next) {
  Id own = self.hentity->id;
  for (Id out : {sp.leftId, sp.straightId, sp.rightId}) {
    Entity e = s.find(out);
    if (BeltRecord* nb = beltOf(e); nb && nb->feeder == own) nb->feeder = 0;
  }
  const EntityRecord& r = *self.hentity;
  for (int pass = 0; pass < 2; ++pass) {
    if (sp.straightAllow) {
      Entity ahead = s.beltAt(CellCoord(r.pos + rotate(South, radians(r.dir))));
      rec.next = ahead ? ahead.hentity->id : 0;
      next = s.find(rec.next);
    }
    if (takes(next)) return;
    sp.robin = sp.robin + 1 > 1 ? 0 : sp.robin + 1;
    bool allowed = sp.robin == 0 ? sp.leftAllow : sp.rightAllow;
    if (!allowed) continue;
    rec.next = sp.robin == 0 ? sp.leftId : sp.rightId;
    next = s.find(rec.next);
    if (takes(next)) return;
  }
}

// The belt step's view of where rec.next points, looked up again only when
// rec.next names another id than last time.
void lookUpNext(const Surface& s, BeltStep& st) {
  st.nextId = st.record->next;
  Entity e = s.find(st.nextId);
  st.nextEntity = e.hentity.ptr;
  st.nextRecord = beltOf(e);
}

// A belt of live entity e, its record rec, ready for the pass.
BeltStep stepOf(Entity e, BeltRecord& rec) {
  const Spec::BeltRole& role = e.hentity->spec->belt;
  BeltStep st;
  st.self = e.hentity.ptr;
  st.record = &rec;
  st.id = e.hentity->id;
  st.launcher = role.launcher;
  st.splitter = role.splitter && !role.launcher;
  lookUpNext(*e.hsurface, st);
  return st;
}

// A launcher aims at its catcher, a splitter with its item at the start
// picks an output; both leave the choice in rec.next. Kept apart so that
// plain belts, nearly all of them, run through a lean moveBelt.
__attribute__((noinline)) void aim(const Surface& s, BeltStep& st, fixed saved, fixed& limit, fixed& speed) {
  EntityRecord& self = *st.self;
  BeltRecord& rec = *st.record;
  if (st.launcher) {
    speed = fixed::from_raw_value(speed.raw_value() << 2);
    Entity catcher = s.find(rec.beltLauncherRecord->catcher);
    rec.next = catcher.hentity ? catcher.hentity->id : 0;
    if (catcher) limit = distance(self.pos, catcher.hentity->pos);
  }
  if (st.splitter && saved == fixed(0)) {
    Entity me{Handle<Surface>(const_cast<Surface*>(&s)), Handle<EntityRecord>(&self)};
    Entity next = s.find(rec.next);
    BeltSplitterRecord& split = *rec.beltSplitterRecord;
    if (split.mode == BeltSplitterRecord::Overflow)
      chooseOverflow(s, me, rec, split, next);
    else
      chooseRoundRobin(s, rec, split, next);
  }
}

// One tick of one belt, read straight from its records. The belt pass runs
// it for every belt under a single trace guard. allExtant: no entity is
// marked for removal, so no state need be read.
void moveBelt(const Surface& s, BeltStep& st, fixed beltSpeed, bool allExtant) {
  BeltRecord& rec = *st.record;
  if (!allExtant && st.self->state != Extant) return;
  if (!rec.item) {
    rec.offset = fixed(0);
    return;
  }
  Id own = st.id;

  fixed limit = fixed(1);
  fixed speed = beltSpeed;
  fixed saved = rec.offset;
  if (rec.delay > 0) --rec.delay;
  if (st.launcher || st.splitter) aim(s, st, saved, limit, speed);
  // Whatever chose it, the way ahead is the entity rec.next names.
  if (rec.next != st.nextId) lookUpNext(s, st);

  BeltRecord* nbp = st.nextRecord;
  if (!nbp || (!allExtant && st.nextEntity->state != Extant)) {
    // The way ahead is gone: an item already under way falls off.
    if (rec.offset > fixed(0)) {
      rec.item = Handle<Item>();
      rec.offset = fixed(0);
    }
    return;
  }
  rec.offset = std::min(rec.offset + speed, limit);
  BeltRecord& nb = *nbp;

  // One upstream belt at a time may deliver into a belt.
  bool blocked = false;
  if (nb.feeder != own) {
    if (nb.feeder != 0)
      blocked = true;
    else if (st.launcher && nb.item && nb.offset == fixed(0))
      blocked = true;
    else if (aheadOf(*st.nextEntity) == CellCoord(st.self->pos))
      blocked = true;  // two belts facing each other
    else
      nb.feeder = own;
  }
  if (blocked) {
    rec.offset = std::min(rec.offset, fixed(0));
    return;
  }

  if (nb.item) {
    // Keep a whole belt's length behind the item ahead; a thrown item flies on.
    if (nb.offset < rec.offset && !st.launcher) rec.offset = saved;
    return;
  }
  fixed left = limit - rec.offset;
  if (std::abs(left.raw_value()) <= handOverTolerance) {
    nb.feeder = 0;
    nb.item = rec.item;
    nb.offset = fixed(0);
    rec.item = Handle<Item>();
    rec.offset = fixed(0);
  }
}

} // namespace

void Belt::update() {
  TraceGuard _trace;
  BeltStep st = stepOf(*this, *record);
  moveBelt(*hsurface, st, hsurface->game.increments.beltSpeed, false);
}

void Surface::updateBelts() {
  TraceGuard _trace;
  std::vector<Handle<BeltSegment>>& order = indexes.beltSegmentOrder;
  std::vector<BeltStep>& pass = indexes.beltPass;
  std::vector<BeltRecord*>& records = indexes.beltPassRecords;
  if (indexes.beltPassStale || indexes.beltPassOrder != order.data() || indexes.beltPassOrderSize != order.size()) {
    pass.clear();
    records.clear();
    for (const Handle<BeltSegment>& seg : order)
      for (Id id : seg->ids)
        if (Entity e = find(id); e && e.spec().belt.has) {
          pass.push_back(stepOf(e, *e.hentity->beltRecord));
          records.push_back(e.hentity->beltRecord);
        }
    indexes.beltPassStale = false;
    indexes.beltPassOrder = order.data();
    indexes.beltPassOrderSize = order.size();
  }
  // Upgrades land between ticks, never during the pass.
  fixed speed = game.increments.beltSpeed;
  // Only a mark for removal puts an entity out of Extant, and marks are
  // made outside the parallel part: with none, every state reads Extant.
  bool allExtant = removing.empty();
  // The records lie apart in their pools: ask for those some belts on
  // while this one moves.
  constexpr size_t ahead = 16;
  for (size_t i = 0, n = records.size(); i < n; i++) {
    if (i + ahead < n) __builtin_prefetch(records[i + ahead]);
    BeltRecord& rec = *records[i];
    // Most belts of a factory are empty: their entity record need not be
    // read unless an offset is left to clear.
    if (!rec.item) {
      if (rec.offset != fixed(0) && (allExtant || pass[i].self->state == Extant)) rec.offset = fixed(0);
      continue;
    }
    moveBelt(*this, pass[i], speed, allExtant);
  }
}
