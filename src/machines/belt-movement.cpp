// Items moving along belts each tick: travel, the claim on the belt ahead,
// the hand-over, launchers throwing to catchers and splitters choosing
// their outputs.

#include <algorithm>
#include <vector>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/workers.h"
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
      Entity ahead = s.beltAt(aheadCell(r));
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

// The entity record of a live belt's id.
EntityRecord& entityOf(const Surface& s, Id id) { return *s.find(id).hentity.ptr; }

// The belt step's view of where rec.next points, looked up again only when
// rec.next names another id than last time.
void lookUpNext(const Surface& s, const BeltRecord& rec, BeltStep& st) {
  st.nextId = rec.next;
  Entity e = s.find(st.nextId);
  st.nextRecord = beltOf(e);
  st.facesBack = st.nextRecord && aheadOf(*e.hentity) == CellCoord(entityOf(s, st.id).pos);
}

// Works out the launcher's throw at its catcher: a lookup and a square root
// a thrown item would otherwise pay each tick.
void aimAt(const Surface& s, Id launcher, BeltLauncherRecord& lr) {
  Entity catcher = s.find(lr.catcher);
  lr.aimNext = catcher.hentity ? catcher.hentity->id : 0;
  lr.reach = catcher ? distance(entityOf(s, launcher).pos, catcher.hentity->pos) : fixed(1);
}

// A belt of live entity e, its record rec, ready for the pass.
BeltStep stepOf(Entity e, const BeltRecord& rec) {
  const Spec::BeltRole& role = e.hentity->spec->belt;
  BeltStep st;
  st.id = e.hentity->id;
  st.launcher = role.launcher;
  st.splitter = role.splitter && !role.launcher;
  lookUpNext(*e.hsurface, rec, st);
  // The throw holds until the pass is built again.
  if (st.launcher) aimAt(*e.hsurface, st.id, *rec.beltLauncherRecord);
  return st;
}

// A launcher aims at its catcher, a splitter with its item at the start
// picks an output; both leave the choice in rec.next. Kept apart so that
// plain belts, nearly all of them, run through a lean moveBelt.
__attribute__((noinline)) void aim(const Surface& s, BeltRecord& rec, BeltStep& st, fixed saved, fixed& limit,
                                   fixed& speed) {
  if (st.launcher) {
    speed = fixed::from_raw_value(speed.raw_value() << 2);
    const BeltLauncherRecord& lr = *rec.beltLauncherRecord;
    rec.next = lr.aimNext;
    limit = lr.reach;
  }
  if (st.splitter && saved == fixed(0)) {
    EntityRecord& self = entityOf(s, st.id);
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
void moveBelt(const Surface& s, BeltRecord& rec, BeltStep& st, fixed beltSpeed, bool allExtant) {
  if (!allExtant && entityOf(s, st.id).state != Extant) return;
  if (!rec.item) {
    rec.offset = fixed(0);
    return;
  }
  Id own = st.id;

  fixed limit = fixed(1);
  fixed speed = beltSpeed;
  fixed saved = rec.offset;
  if (rec.delay > 0) --rec.delay;
  if (st.launcher || st.splitter) aim(s, rec, st, saved, limit, speed);
  // Whatever chose it, the way ahead is the entity rec.next names.
  if (rec.next != st.nextId) lookUpNext(s, rec, st);

  BeltRecord* nbp = st.nextRecord;
  if (!nbp || (!allExtant && entityOf(s, st.nextId).state != Extant)) {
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
    else if (st.facesBack)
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
  moveBelt(*hsurface, *record, st, hsurface->game.increments.beltSpeed, false);
}

namespace {

// The belts' networks: two belts share one when either may read or write
// the other's record in a pass, through its next belt, a splitter's outputs
// or a launcher's catcher. Networks never touch one another, so they may
// move on different threads and in any order.

// Belts a chunk holds at the least, so that taking a chunk costs little
// beside moving it.
constexpr size_t chunkBelts = 512;
// Chunks a pass is cut into at most.
constexpr size_t passChunks = 32;

// The pass is built again whenever a building comes or goes: its working
// vectors keep their memory from one build to the next, so a steady factory
// that builds cars or removes a belt now and then allocates nothing.
struct PassScratch {
  std::vector<BeltStep> steps;
  std::vector<BeltRecord*> records;
  keyslots at;
  workgroups networks;
};

// The pass: every belt of the segment order, grouped by network, each
// network's belts in that order, and cut into chunks of whole networks.
void buildPass(Surface& s) {
  Surface::Indexes& ix = s.indexes;
  static thread_local PassScratch scratch;
  std::vector<BeltStep>& steps = scratch.steps;
  std::vector<BeltRecord*>& records = scratch.records;
  steps.clear();
  records.clear();
  for (const Handle<BeltSegment>& seg : ix.beltSegmentOrder)
    for (Id id : seg->ids)
      if (Entity e = s.find(id); e && e.spec().belt.has) {
        steps.push_back(stepOf(e, *e.hentity->beltRecord));
        records.push_back(e.hentity->beltRecord);
      }

  // Each belt's place in steps, found by id.
  keyslots& at = scratch.at;
  at.reset(steps.size());
  for (uint32_t i = 0; i < steps.size(); i++) at.set(steps[i].id, i);
  workgroups& nets = scratch.networks;
  nets.reset(steps.size());
  for (uint32_t i = 0; i < steps.size(); i++) {
    auto link = [&](Id other) {
      if (uint32_t j = at.find(other); j != keyslots::none) nets.join(i, j);
    };
    const BeltStep& st = steps[i];
    const BeltRecord& rec = *records[i];
    link(rec.next);
    if (st.launcher) link(rec.beltLauncherRecord->catcher);
    if (st.splitter) {
      const BeltSplitterRecord& sp = *rec.beltSplitterRecord;
      for (Id out : {sp.leftId, sp.straightId, sp.rightId}) link(out);
      // The overflow mode looks one step ahead itself.
      const EntityRecord& r = entityOf(s, st.id);
      if (Entity ahead = s.beltAt(aheadCell(r))) link(ahead.hentity->id);
    }
  }

  // Networks in the order of their first belt; each network's belts keep
  // their order.
  ix.beltPass.resize(steps.size());
  ix.beltPassRecords.resize(steps.size());
  nets.lay(std::max(chunkBelts, steps.size() / passChunks + 1), ix.beltPassChunks, [&](uint32_t i, uint32_t to) {
    ix.beltPass[to] = steps[i];
    ix.beltPassRecords[to] = records[i];
  });

  ix.beltPassStale = false;
  ix.beltPassOrder = ix.beltSegmentOrder.data();
  ix.beltPassOrderSize = ix.beltSegmentOrder.size();
}

// Takes chunks of the open pass until none is left, and moves their belts:
// the tick's thread from the front of the pass, a helper from the back.
void moveChunks(Surface& s, bool helper) {
  Surface::Indexes& ix = s.indexes;
  // Upgrades land between ticks, never during the pass.
  fixed speed = s.game.increments.beltSpeed;
  // Only a mark for removal puts an entity out of Extant, and marks are
  // made outside the parallel part: with none, every state reads Extant.
  bool allExtant = s.removing.empty();
  BeltRecord* const* records = ix.beltPassRecords.data();
  BeltStep* pass = ix.beltPass.data();
  const uint32_t chunks = uint32_t(ix.beltPassChunks.size() - 1);
  for (uint32_t k; (k = ix.beltPassNext.next(chunks, helper)) < chunks;) {
    // The records lie apart in their pools: ask for those some belts on
    // while this one moves, and a little later for the belts they hand to.
    constexpr size_t ahead = 40;
    for (size_t i = ix.beltPassChunks[k], n = ix.beltPassChunks[k + 1]; i < n; i++) {
      if (i + ahead < n) {
        __builtin_prefetch(records[i + ahead]);
        if (BeltRecord* nb = pass[i + ahead / 2].nextRecord) __builtin_prefetch(nb);
      }
      BeltRecord& rec = *records[i];
      // Most belts of a factory are empty: their entity record need not be
      // read unless an offset is left to clear.
      if (!rec.item) {
        if (rec.offset != fixed(0) && (allExtant || entityOf(s, pass[i].id).state == Extant)) rec.offset = fixed(0);
        continue;
      }
      moveBelt(s, rec, pass[i], speed, allExtant);
    }
    ix.beltPassDone.fetch_add(1, std::memory_order_release);
    ix.beltPassDone.notify_all();
  }
}

} // namespace

void Surface::openBeltPass() {
  Indexes& ix = indexes;
  if (ix.beltPassStale || ix.beltPassOrder != ix.beltSegmentOrder.data() ||
      ix.beltPassOrderSize != ix.beltSegmentOrder.size())
    buildPass(*this);
  ix.beltPassNext.reset();
  ix.beltPassDone.store(0, std::memory_order_relaxed);
  ix.beltPassOpen.store(true, std::memory_order_release);
}

void Surface::helpBelts() {
  TraceGuard _trace;
  if (indexes.beltPassOpen.load(std::memory_order_acquire)) moveChunks(*this, true);
}

void Surface::updateBelts() {
  TraceGuard _trace;
  Indexes& ix = indexes;
  if (!ix.beltPassOpen.load(std::memory_order_relaxed)) openBeltPass();
  moveChunks(*this, false);
  // A helper may still be moving the last chunks it took.
  const uint32_t chunks = uint32_t(ix.beltPassChunks.size() - 1);
  for (int spin = 0; spin < 2000 && ix.beltPassDone.load(std::memory_order_acquire) < chunks; spin++) spinPause();
  for (uint32_t seen; (seen = ix.beltPassDone.load(std::memory_order_acquire)) < chunks;) ix.beltPassDone.wait(seen);
  ix.beltPassOpen.store(false, std::memory_order_relaxed);
}
