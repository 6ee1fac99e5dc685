/*
 * Follows entities from creation to removal and the reuse of their ids. create() takes the lowest
 * free id, or a given one, and adds the records its spec's roles call for; destroy() erases them
 * and puts the id in limbo, where it stays for sixty updateLimbo() calls. remove() only marks and
 * queues an entity until updateRemoving() destroys it, and createLater() hands out an id that
 * applyDeferred() turns into an entity. The surface's pools are the state these operations share,
 * so the tests often look into them directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "entity-fixture.h"
#include "foundation/rng.h"

using CreateTest = EntityTest;

// Nine blocks take ids 1 to 9. Id 5 is then destroyed, but the next block gets 10 because 5 is in
// limbo.
TEST_F(CreateTest, IdsAreLowestFreeAndWaitSixtyTicksInLimbo) {
  for (Id want = 1; want <= 9; want++) EXPECT_EQ(idOf(surface.create(block)), want);
  surface.destroy(surface.find(5));
  EXPECT_FALSE(surface.find(5));
  EXPECT_EQ(idOf(surface.create(block)), 10u);
  surface.updateLimbo();
  // The count starts at 60 and drops by one a call, so 59 is left after the first.
  EXPECT_EQ(surface.pools.limbo.at(5), 59);
  // Makes 58 more calls, 59 in all. One tick is left, so the next block still gets 11 and not 5.
  for (int tick = 2; tick < 60; tick++) surface.updateLimbo();
  EXPECT_EQ(idOf(surface.create(block)), 11u);
  surface.updateLimbo();  // the sixtieth
  EXPECT_FALSE(surface.pools.limbo.has(5));
  EXPECT_EQ(idOf(surface.create(block)), 5u);
}

// Slot 0 is not handed out, so 63 blocks fill the first page of 64. The slot of id 20 is empty but
// in limbo, so the next block gets 64 and the pool grows by another page to 128.
TEST_F(CreateTest, PoolGrowsAPageWhenEveryFreeSlotIsInLimbo) {
  for (Id id = 1; id < 64; id++) surface.create(block);
  surface.destroy(surface.find(20));
  EXPECT_EQ(surface.pools.entities.size(), 64u);
  EXPECT_EQ(idOf(surface.create(block)), 64u);
  EXPECT_EQ(surface.pools.entities.size(), 128u);
}

// Id 200 needs four pages of 64, hence the size of 256. The ids skipped on the way do not go into
// limbo, so the next block can take 3 at once.
TEST_F(CreateTest, CreatingAtAnIdGrowsThePoolAndLeavesTheGapFree) {
  surface.create(block);
  surface.create(block);
  Entity e = surface.create(200, block);
  EXPECT_EQ(idOf(e), 200u);
  EXPECT_EQ(surface.pools.entities.size(), 256u);
  for (Id gap = 3; gap < 200; gap++) EXPECT_FALSE(surface.find(gap));
  EXPECT_EQ(idOf(surface.create(block)), 3u);
}

// A new belt has position (0, 0) but does not claim that cell. Being indexed comes with placement,
// so the cell's holder stays 0, which means none.
TEST_F(CreateTest, NewEntityIsExtantUnplacedAndUnindexed) {
  Entity e = surface.create(belt);
  const EntityRecord& r = *e.hentity;
  EXPECT_EQ(r.pos, pt(0, 0));
  EXPECT_EQ(r.dir, fx(0));
  EXPECT_EQ(r.state, Extant);
  EXPECT_FALSE(r.indexed);
  EXPECT_TRUE(listedUnder(r.id).empty());
  EXPECT_EQ(cellHolder(0, 0), 0u);
}

// Compares addresses, not contents: the links in the entity and the records in the facades must be
// the very objects stored in the pools under its id.
TEST_F(CreateTest, KindRecordsAndLinksFollowTheRoles) {
  Entity b = surface.create(belt);
  EXPECT_EQ(b.hentity->beltRecord, surface.pools.belts.find(idOf(b)));
  EXPECT_EQ(b.hentity->beltRecord->beltSplitterRecord, nullptr);

  Entity s = surface.create(splitter);
  EXPECT_EQ(s.beltSplitter().record.ptr, surface.pools.beltSplitters.find(idOf(s)));
  EXPECT_FALSE(surface.pools.beltLaunchers.has(idOf(s)));

  // Both flags: both records, the shared link names the launcher's.
  Entity l = surface.create(both);
  EXPECT_TRUE(surface.pools.beltSplitters.has(idOf(l)));
  EXPECT_EQ(l.beltLauncher().record.ptr, surface.pools.beltLaunchers.find(idOf(l)));

  Entity t = surface.create(tower);
  EXPECT_EQ(t.monorailTower().record.ptr, surface.pools.monorailTowers.find(idOf(t)));
  EXPECT_EQ(t.monorailTower().record->maxShipments, 1);
  Entity c = surface.create(car);
  EXPECT_EQ(c.monorailCar().record.ptr, surface.pools.monorailCars.find(idOf(c)));

  Entity k = surface.create(crafter);
  EXPECT_TRUE(k.crafter().record);
  EXPECT_FALSE(k.warehouse().record);
  EXPECT_EQ(k.hentity->beltRecord, nullptr);
  EXPECT_TRUE(surface.create(panel).controlPanel().record->firstboot);
  EXPECT_TRUE(surface.create(emitter).emitter().record);
}

// The entities are const, so the call has to work without changing them. It must find the pooled
// record for a belt and give an empty one for a crafter.
TEST_F(CreateTest, ConstBeltLooksTheIdUp) {
  const Entity b = surface.create(belt);
  const Entity k = surface.create(crafter);
  EXPECT_EQ(b.belt().record.ptr, surface.pools.belts.find(idOf(b)));
  EXPECT_FALSE(k.belt().record);
}

// There is one hub record for the surface, not one per id. The importer added to the first is gone
// after the second hub is created, while the first hub's entity keeps its sink record.
TEST_F(CreateTest, ASecondHubReplacesTheFirstRecord) {
  surface.create(1, hub);
  HubRecord* first = surface.pools.hub.get();
  ASSERT_NE(first, nullptr);
  // The pointer is not used after the next creation, which replaces the record it points to.
  first->importers.insert(7);
  surface.create(2, hub);
  EXPECT_TRUE(surface.pools.hub->importers.empty());
  EXPECT_TRUE(surface.find(1).sink().record);
}

// The record exists before the entity does. create() must adopt it, at the same address and with
// its 77 ticks, instead of making a fresh one over it.
TEST_F(CreateTest, RecordsAlreadyKeyedByTheIdAreKept) {
  CrafterRecord& kept = surface.pools.crafters[4];
  kept.ticksTarget = 77;
  Entity e = surface.create(4, crafter);
  EXPECT_EQ(e.crafter().record.ptr, &kept);
  EXPECT_EQ(kept.ticksTarget, 77u);
}

// The spec with both flags owns a belt, a splitter and a launcher record, so one destroy has to
// clear three pools besides the entity, its cell and its index entries.
TEST_F(CreateTest, DestroyErasesEveryRecordAndUnindexes) {
  Entity e = surface.create(both);
  e.move(pt(40.5, 10.5), fx(90));
  Id id = idOf(e);
  ASSERT_EQ(cellHolder(40.5, 10.5), id);
  surface.destroy(e);
  EXPECT_FALSE(surface.pools.entities.has(id));
  EXPECT_FALSE(surface.pools.belts.has(id));
  EXPECT_FALSE(surface.pools.beltSplitters.has(id));
  EXPECT_FALSE(surface.pools.beltLaunchers.has(id));
  EXPECT_EQ(cellHolder(40.5, 10.5), 0u);
  EXPECT_TRUE(listedUnder(id).empty());
  EXPECT_EQ(surface.pools.limbo.at(id), 60);
}

// Two broken inputs must throw: an entity that refers to nothing, and a live one whose spec has
// been taken away.
TEST_F(CreateTest, DestroyingNothingFailsWithTheTrace) {
  EXPECT_THROW(surface.destroy(Entity{}), std::runtime_error);
  Entity bare = surface.create(block);
  bare.hentity->spec = Handle<Spec>();
  EXPECT_THROW(surface.destroy(bare), std::runtime_error);
}

TEST_F(CreateTest, HaltedPanelStopsAndDestroyingOneErasesIt) {
  Entity p = surface.create(panel);
  ControlPanelRecord& r = *p.controlPanel().record;
  // Set by hand to non-zero values so that halt() has something to reset. Halting keeps the
  // record; only destroying the panel erases it.
  r.running = true;
  r.main = 3;
  r.cache = 4;
  p.controlPanel().halt();
  EXPECT_FALSE(r.running);
  EXPECT_EQ(r.main, 0);
  EXPECT_EQ(r.cache, 0);
  surface.destroy(p);
  EXPECT_FALSE(surface.pools.controlPanels.has(idOf(p)));
}

// The second remove() of the same entity adds nothing to the queue, so it is destroyed once and
// its id enters limbo once.
TEST_F(CreateTest, RemovalIsDeferredAndHappensOnce) {
  Entity a = surface.create(block);
  Entity b = surface.create(block);
  a.move(pt(3.5, 3.5), fx(0));
  b.move(pt(5.5, 3.5), fx(0));
  a.remove();
  a.remove();
  EXPECT_EQ(surface.removing.size(), 1u);
  // Still live and listed until the removal phase, but no longer Extant.
  EXPECT_TRUE(surface.find(1));
  std::vector<Id> ids{1, 2};
  EXPECT_EQ(SurfaceTest::ids(ids | surface.find() | by(Removing)), std::vector<Id>{1});
  EXPECT_EQ(SurfaceTest::ids(ids | surface.find() | by(Extant)), std::vector<Id>{2});
  surface.removing.insert(9);  // names nothing: passed over
  surface.updateRemoving();
  EXPECT_TRUE(surface.removing.empty());
  EXPECT_FALSE(surface.find(1));
  EXPECT_TRUE(surface.find(2));
  // Only id 1 went into limbo; the queued id 9, which named no entity, must not be put there.
  EXPECT_EQ(surface.pools.limbo.size(), 1u);
  EXPECT_EQ(SurfaceTest::ids(surface.queryEntities(box(0, 0, 10, 10))), std::vector<Id>{2});
}

// Each facade of a role the spec lacks has an empty record, whatever the
// entity's other kind records hold.
TEST_F(CreateTest, FacadesOfMissingRolesAreEmpty) {
  // The flags say which facades should hold a record for the spec. A spec with both belt flags
  // expects no splitter, because the link they share names the launcher's record.
  struct Case {
    Spec* spec;
    bool belt, splitter, launcher, tower, car;
  };
  const Case cases[] = {
      {&crafter, false, false, false, false, false},
      {&splitter, true, true, false, false, false},
      {&launcher, true, false, true, false, false},
      {&both, true, false, true, false, false},
      {&tower, false, false, false, true, false},
      {&car, false, false, false, false, true},
      {&belt, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    Entity e = surface.create(*c.spec);
    SCOPED_TRACE(c.spec->name);
    EXPECT_EQ(bool(e.belt().record), c.belt);
    EXPECT_EQ(bool(e.beltSplitter().record), c.splitter);
    EXPECT_EQ(bool(e.beltLauncher().record), c.launcher);
    EXPECT_EQ(bool(e.monorailTower().record), c.tower);
    // Asks again through a const entity, which must give the same answer as the mutable one.
    EXPECT_EQ(bool(std::as_const(e).monorailTower().record), c.tower);
    EXPECT_EQ(bool(e.monorailCar().record), c.car);
    EXPECT_EQ(bool(e.crafter().record), c.spec == &crafter);
    EXPECT_FALSE(e.warehouse().record);
  }
}

// Building after a mass removal: each new building looks at a few pages,
// not at every id still waiting in limbo.
TEST_F(CreateTest, BuildingAfterAMassRemovalChecksAFewPagesEach) {
  // Ids 1 to 5000 go into limbo and 5001 to 6000 stay in use, so new blocks start at 6001 while
  // the whole low range is blocked.
  constexpr Id removed = 5000, kept = 1000, built = 1000;
  for (Id id = 1; id <= removed + kept; id++) surface.create(block);
  for (Id id = 1; id <= removed; id++) surface.find(id).remove();
  surface.updateRemoving();
  ASSERT_EQ(surface.pools.limbo.size(), removed);
  // The limbo counts its own checks, so the cost is measured without a clock. The counter keeps
  // running, so the difference from here is what matters.
  uint64_t before = surface.pools.limbo.checks;
  for (Id n = 0; n < built; n++) EXPECT_EQ(idOf(surface.create(block)), removed + kept + 1 + n);
  // Allows 2000 checks for 1000 buildings. Looking at each waiting id every time would take about
  // 5000 for a single building.
  EXPECT_LE(surface.pools.limbo.checks - before, 2 * built);
  // Sixty ticks on, the removed ids come back lowest first.
  for (int tick = 0; tick < 60; tick++) surface.updateLimbo();
  EXPECT_EQ(surface.pools.limbo.size(), 0u);
  before = surface.pools.limbo.checks;
  for (Id id = 1; id <= removed; id++) EXPECT_EQ(idOf(surface.create(block)), id);
  EXPECT_LE(surface.pools.limbo.checks - before, 2 * removed);
}

// The id chosen is the lowest free slot out of limbo (and, for a creation
// put off to the end of the tick, not yet handed out), whatever mix of
// building, removing, limbo ticks and early releases came before.
TEST_F(CreateTest, ChosenIdsMatchTheLowestFreeSlotOutOfLimbo) {
  // The fixed seed makes each run take the same steps, so the step number in a failure message can
  // be reproduced.
  prng rng(56);
  // A plain model of the rule to compare with: it walks the unused slots from the start and takes
  // the first that is neither in limbo nor reserved.
  auto lowest = [&](const vset<Id>& reserved) {
    for (uint32_t slot : surface.pools.entities.indicesUnused())
      if (!surface.pools.limbo.has(slot) && !reserved.has(slot)) return Id(slot);
    // With no usable slot the pool has to grow, and the next id is its size. If the size is 64 and
    // 64 and 65 are already reserved, the answer is 66.
    Id id = surface.pools.entities.size();
    while (reserved.has(id)) id++;
    return id;
  };
  std::vector<Id> live;
  for (int step = 0; step < 6000; step++) {
    uint64_t roll = rng() % 100;
    // Out of 100 rolls, 50 build, 10 destroy a burst of up to nine, 37 tick the limbo, 2 create
    // three entities later and 1 releases an id early.
    if (roll < 50) {
      // Worked out before create() runs, since creating changes the pool the model reads.
      Id want = lowest({});
      ASSERT_EQ(idOf(surface.create(block)), want) << "step " << step;
      live.push_back(want);
    } else if (roll < 60) {
      // Removals come in bursts, as a box delete makes them.
      for (uint64_t n = rng() % 10; n-- > 0 && !live.empty();) {
        size_t at = size_t(rng() % live.size());
        surface.destroy(surface.find(live[at]));
        // Fills the gap with the last id and shortens the list; its order does not matter because
        // victims are picked at random.
        live[at] = live.back();
        live.pop_back();
      }
    } else if (roll < 97) {
      surface.updateLimbo();
    } else if (roll < 99) {
      // Ids handed out by createLater() are not yet in use in the pool, so the model has to
      // remember them or it would expect the same id three times.
      vset<Id> reserved;
      for (int n = 0; n < 3; n++) {
        Id want = lowest(reserved);
        ASSERT_EQ(surface.createLater(block), want) << "step " << step;
        reserved.insert(want);
        live.push_back(want);
      }
      // Turns the three reserved ids into entities before the next step, which again assumes that
      // nothing is reserved.
      surface.applyDeferred();
    } else if (surface.pools.limbo.size()) {
      // Ends one id's wait early, so ids also become free in an order that ticking alone would not
      // give.
      surface.pools.limbo.erase(*surface.pools.limbo.keys().begin());
    }
  }
  // Guards the test itself: the mix must leave a fair number of entities alive, or the comparisons
  // would have covered little more than a nearly empty pool.
  EXPECT_GT(live.size(), 100u);
}
