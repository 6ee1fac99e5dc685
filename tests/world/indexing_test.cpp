#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "entity-fixture.h"
#include "foundation/rng.h"
#include "scripting/control-panel.h"
#include "scripting/panel-neighbours.h"

using IndexingTest = EntityTest;
using Chunks = std::vector<ChunkCoord>;

TEST_F(IndexingTest, BeltTakesItsCellCrafterOnlyItsChunks) {
  Entity b = surface.create(belt);
  b.move(pt(10.2, 20.7), fx(90));
  EXPECT_EQ(b.hentity->pos, pt(10.5, 20.5));  // snapped to the cell centre
  EXPECT_EQ(cellHolder(10.5, 20.5), idOf(b));
  EXPECT_EQ(listedUnder(idOf(b)), Chunks{ChunkCoord(0, 0)});

  // Across the border of chunks (0, 0) and (1, 0): listed under both, no cell.
  Entity k = surface.create(crafter);
  k.move(pt(31.5, 5.5), fx(0));
  EXPECT_EQ(listedUnder(idOf(k)), (Chunks{ChunkCoord(0, 0), ChunkCoord(1, 0)}));
  for (double x = 30.5; x < 33; x++)
    for (double y = 4.5; y < 7; y++) EXPECT_EQ(cellHolder(x, y), 0u) << x << "," << y;

  b.unindex();
  k.unindex();
  EXPECT_EQ(cellHolder(10.5, 20.5), 0u);
  EXPECT_TRUE(listedUnder(idOf(b)).empty());
  EXPECT_TRUE(listedUnder(idOf(k)).empty());
  // Emptied sets stay.
  EXPECT_TRUE(surface.indexes.entities.has(ChunkCoord(1, 0)));
}

TEST_F(IndexingTest, MovingTakesTheOldPlaceOut) {
  Entity b = surface.create(belt);
  b.move(pt(10.5, 10.5), fx(0));
  b.move(pt(40.5, 10.5), fx(0));
  EXPECT_EQ(cellHolder(10.5, 10.5), 0u);
  EXPECT_EQ(cellHolder(40.5, 10.5), idOf(b));
  EXPECT_EQ(listedUnder(idOf(b)), Chunks{ChunkCoord(1, 0)});
  EXPECT_EQ(SurfaceTest::ids(surface.queryEntities(box(0, 0, 32, 32))), std::vector<Id>{});
}

TEST_F(IndexingTest, DirectionIsKeptOnlyByTurningKinds) {
  struct Case {
    Spec* spec;
    double kept;
  };
  for (Case c : {Case{&terminator, 0}, Case{&block, 0}, Case{&crafter, 0}, Case{&panel, 0}, Case{&deflector, 90},
                 Case{&belt, 90}, Case{&emitter, 90}, Case{&tower, 90}, Case{&car, 90}}) {
    Entity e = surface.create(*c.spec);
    e.move(pt(100.5, 100.5), fx(90));
    EXPECT_EQ(e.hentity->dir, fx(c.kept)) << c.spec->name;
    surface.destroy(e);
  }
}

TEST_F(IndexingTest, EmitterSendsOnlyExactlyOnACrystalSite) {
  Chunk& chunk = surface.pools.chunks.emplace(ChunkCoord(0, 0), surface, ChunkCoord(0, 0));
  chunk.crystalSite = {Beam::Blue, pt(12.5, 7.5)};
  Entity e = surface.create(emitter);
  e.move(pt(12.5, 7.5), fx(0));
  EXPECT_EQ(e.emitter().record->beam, Beam::Blue);
  e.move(pt(13.5, 7.5), fx(0));
  EXPECT_EQ(e.emitter().record->beam, Beam::None);
  e.move(pt(12.5, 7.5), fx(270));
  EXPECT_EQ(e.emitter().record->beam, Beam::Blue);
  // In a chunk not made yet there are no sites at all.
  e.move(pt(-20.5, 7.5), fx(0));
  EXPECT_EQ(e.emitter().record->beam, Beam::None);
}

TEST_F(IndexingTest, RebuildFlagsFollowTheRoles) {
  Entity b = surface.create(belt);
  b.move(pt(3.5, 3.5), fx(0));
  EXPECT_TRUE(surface.rebuild.belts);
  EXPECT_TRUE(surface.rebuild.beltsChanged.has(idOf(b)));
  EXPECT_FALSE(surface.rebuild.beams || surface.rebuild.monorails || surface.rebuild.wifi);

  BeltSegment& seg = surface.indexes.beltSegments.emplace_at(0);
  b.belt().record->segment = Handle<BeltSegment>(&seg);
  b.unindex();
  EXPECT_TRUE(surface.rebuild.beltSegmentsChanged.has(Handle<BeltSegment>(&seg)));
  surface.indexes.beltSegments.clear();

  surface.create(terminator).move(pt(5.5, 3.5), fx(0));
  EXPECT_TRUE(surface.rebuild.beams);
  surface.create(tower).move(pt(7.5, 3.5), fx(0));
  EXPECT_TRUE(surface.rebuild.monorails);
  EXPECT_FALSE(surface.rebuild.wifi || surface.rebuild.cables);
  surface.create(panel).move(pt(9.5, 3.5), fx(0));
  EXPECT_TRUE(surface.rebuild.wifi && surface.rebuild.cables);
}

TEST_F(IndexingTest, BuildingBesideAPanelIsNoticedComingAndGoing) {
  // Panels elsewhere change how the neighbours are looked for, not which.
  for (int elsewhere : {0, 6}) {
    for (int i = 0; i < elsewhere; i++) surface.create(panel).move(pt(300.5 + 5 * i, 300.5), fx(0));
    Entity p = surface.create(panel);
    p.move(pt(20.5, 20.5), fx(0));
    Entity b = surface.create(block);
    b.move(pt(21.5, 20.5), fx(0));
    const vset<uint32_t>& adjacent = p.controlPanel().record->adjacent;
    EXPECT_TRUE(adjacent.has(idOf(b))) << elsewhere;
    b.unindex();
    EXPECT_FALSE(adjacent.has(idOf(b))) << elsewhere;
    // A panel placed beside a building looks round itself.
    b.index();
    Entity q = surface.create(panel);
    q.move(pt(21.5, 21.5), fx(0));
    EXPECT_TRUE(q.controlPanel().record->adjacent.has(idOf(b))) << elsewhere;
    EXPECT_FALSE(q.controlPanel().record->adjacent.has(idOf(p))) << "diagonal";
    for (Id id = 1; id < surface.pools.entities.size(); id++)
      if (Entity e = surface.find(id)) surface.destroy(e);
  }
}

TEST_F(IndexingTest, CarMovesItsChunkListingOnlyAcrossBorders) {
  Entity c = surface.create(car);
  c.move(pt(16, 16), fx(0));
  EXPECT_EQ(listedUnder(idOf(c)), Chunks{ChunkCoord(0, 0)});
  c.move(pt(20.25, 16), fx(45));  // not snapped
  EXPECT_EQ(c.hentity->pos, pt(20.25, 16));
  EXPECT_EQ(listedUnder(idOf(c)), Chunks{ChunkCoord(0, 0)});
  c.move(pt(30, 16), fx(90));  // the circle reaches chunk (1, 0)
  EXPECT_EQ(listedUnder(idOf(c)), (Chunks{ChunkCoord(0, 0), ChunkCoord(1, 0)}));
  c.move(pt(40, 16), fx(90));
  EXPECT_EQ(listedUnder(idOf(c)), Chunks{ChunkCoord(1, 0)});
  EXPECT_FALSE(surface.rebuild.belts || surface.rebuild.beams || surface.rebuild.monorails);
}

// A car is listed under the chunks of the circle round it; removing it must
// take it out of all of them, or a later entity of the same id would be
// found there.
TEST_F(IndexingTest, DestroyedCarLeavesNoIdBehind) {
  Entity c = surface.create(car);
  c.move(pt(31, 31), fx(0));
  Id id = idOf(c);
  ASSERT_EQ(listedUnder(id).size(), 4u);
  c.remove();
  surface.updateRemoving();
  EXPECT_TRUE(listedUnder(id).empty());

  Entity later = surface.create(id, block);
  later.move(pt(200.5, 200.5), fx(0));
  EXPECT_TRUE(SurfaceTest::ids(surface.queryEntities(box(28, 28, 36, 36))).empty());
}

// A new entity has never held the cell at the origin; placing it must not
// clear that cell from under the belt standing there.
TEST_F(IndexingTest, FirstMoveLeavesTheOriginCellAlone) {
  Entity there = surface.create(belt);
  there.move(pt(0.5, 0.5), fx(0));
  ASSERT_EQ(cellHolder(0.5, 0.5), idOf(there));
  Entity b = surface.create(belt);
  b.move(pt(5.5, 0.5), fx(0));
  EXPECT_EQ(cellHolder(0.5, 0.5), idOf(there));
  EXPECT_EQ(listedUnder(idOf(there)), (Chunks{ChunkCoord(0, 0)}));
}

TEST_F(IndexingTest, UnindexTwiceTakesNothingMore) {
  Entity a = surface.create(belt);
  a.move(pt(3.5, 3.5), fx(0));
  a.unindex();
  // Another belt takes the cell meanwhile.
  Entity b = surface.create(belt);
  b.move(pt(3.5, 3.5), fx(0));
  a.unindex();
  EXPECT_EQ(cellHolder(3.5, 3.5), idOf(b));
}

TEST_F(IndexingTest, RemoveTwiceMarksOnce) {
  Entity a = surface.create(block);
  a.remove();
  a.remove();
  EXPECT_EQ(a.hentity->state, Removing);
  EXPECT_EQ(surface.removing.size(), 1u);
}

TEST_F(IndexingTest, TowerGetsRailsOnlyToExtantLinks) {
  Entity a = surface.create(tower);
  Entity b = surface.create(tower);
  Entity c = surface.create(tower);
  b.move(pt(10.5, 0.5), fx(0));
  c.move(pt(0.5, 10.5), fx(0));
  c.remove();
  MonorailTowerRecord& r = *a.monorailTower().record;
  r.links = {idOf(b), idOf(c), 99};
  a.move(pt(0.5, 0.5), fx(90));
  EXPECT_EQ(std::vector<Id>(r.rails.keys().begin(), r.rails.keys().end()), std::vector<Id>{idOf(b)});
  EXPECT_EQ(r.rails.at(idOf(b)).origin, pt(0.5, 0.5));
  EXPECT_EQ(r.rails.at(idOf(b)).target, pt(10.5, 0.5));
  EXPECT_TRUE(surface.rebuild.monorails);
}

// What a query of the box half a unit round the panel finds covering the
// centre of a cell beside it: the neighbours as the cells' scan must find
// them.
std::vector<Id> queriedNeighbours(const Surface& s, const Entity& p) {
  std::vector<Id> out;
  const P2 pos = p.hentity->pos;
  const P2 probes[] = {pos + North, pos + South, pos + East, pos + West};
  for (Entity other : s.queryEntities(Shape(p.shape().boundingBox().grow(fixed(0.5))))) {
    if (other.hentity->id == p.hentity->id || other.spec().monorailCar.has) continue;
    Box b = other.shape().boundingBox();
    for (P2 q : probes)
      if (b.min.x < q.x && q.x < b.max.x && b.min.y < q.y && q.y < b.max.y) {
        out.push_back(other.hentity->id);
        break;
      }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Panels and buildings of every size placed, moved and destroyed at random
// across chunk borders, overlapping or not: after the edits each panel's
// neighbours are what a query round it finds, and one scan of every panel
// at once finds the same, looking at each building once for each chunk it
// is listed under and once for each cell its box covers.
TEST_F(IndexingTest, PanelsSeeWhatAQueryRoundThemFindsAfterEveryEdit) {
  prng rng(63);
  Spec* kinds[] = {&panel, &panel, &panel, &block, &crafter, &wide, &car, &splitter};
  std::vector<Entity> standing;
  auto somewhere = [&] { return P2(fixed(int(rng() % 48) - 24) + fixed(0.5), fixed(int(rng() % 48) - 24)); };
  auto panels = [&] {
    std::vector<ControlPanel> out;
    for (Entity& e : standing)
      if (e.spec().controlPanel.has) out.push_back(e.controlPanel());
    return out;
  };
  auto check = [&](int step) {
    for (ControlPanel& p : panels()) {
      const vset<uint32_t>& seen = p.record->adjacent;
      EXPECT_EQ(std::vector<Id>(seen.begin(), seen.end()), queriedNeighbours(surface, p)) << "step " << step;
    }
  };
  for (int step = 0; step < 600; step++) {
    uint64_t op = rng() % 4;
    if (op < 2 || standing.size() < 20) {
      Entity e = surface.create(*kinds[rng() % std::size(kinds)]);
      e.move(somewhere(), fixed(int(rng() % 4) * 90));
      standing.push_back(e);
    } else {
      size_t at = rng() % standing.size();
      if (op == 2) {
        standing[at].move(somewhere(), fixed(int(rng() % 4) * 90));
      } else {
        surface.destroy(standing[at]);
        standing.erase(standing.begin() + ptrdiff_t(at));
      }
    }
    if (step % 25 == 0) check(step);
  }
  check(600);

  std::vector<ControlPanel> all = panels();
  ASSERT_GT(all.size(), 20u);
  for (ControlPanel& p : all) p.record->adjacent.clear();
  uint64_t bound = 0;
  for (Entity& e : standing) {
    Box b = e.shape().boundingBox();
    auto across = [](fixed lo, fixed hi) { return uint64_t(((hi.raw_value() - 1) >> 16) - (lo.raw_value() >> 16) + 1); };
    uint64_t cells = across(b.min.x, b.max.x) * across(b.min.y, b.max.y);
    bound += listedUnder(idOf(e)).size() * (1 + cells);
  }
  uint64_t before = surface.indexes.panelScanVisits;
  scanAdjacent(surface, all);
  check(-1);
  EXPECT_LE(surface.indexes.panelScanVisits - before, bound);
}
