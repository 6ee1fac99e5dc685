#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "machines/belt-fixture.h"

using BeltSegments = BeltTest;
using Ids = std::vector<Id>;
using Order = std::vector<Ids>;

// Heading of a belt by where it delivers: 0 south, 90 west, 180 north, 270 east.

static Ids list(const minivec<Id, 3>& v) { return Ids(v.begin(), v.end()); }

TEST_F(BeltSegments, NeighboursFollowTheCellRules) {
  lay(10, 0, 0, S);
  lay(11, 0, -1, S);                // behind
  lay(12, 1, 0, W);                 // into its left side
  lay(13, 0, 1, S);                 // ahead
  lay(20, 5, 0, S, &splitter);
  lay(21, 6, 0, W);                 // into the splitter's side
  lay(22, 5, -1, S, &launcher);     // a launcher behind the splitter
  Belt b = surface.find(10).belt();
  EXPECT_EQ(list(b.feeders()), (Ids{11, 12}));
  EXPECT_EQ(list(b.feeding()), (Ids{13}));
  Belt s = surface.find(20).belt();
  EXPECT_TRUE(s.feeders().empty());
  EXPECT_TRUE(surface.find(22).belt().feeding().empty());

  // A belt being removed drops out of the lists but is still on its cell.
  surface.find(11).remove();
  EXPECT_EQ(list(b.feeders()), (Ids{12}));
  EXPECT_EQ(surface.beltAt(CellCoord(0, -1)).hentity->id, 11u);
  EXPECT_FALSE(surface.beltAt(CellCoord(3, 3)));
  make(30, crafter, pt(10.5, 10.5));
  setCell(CellCoord(10, 10), 30);
  EXPECT_FALSE(surface.beltAt(CellCoord(10, 10)));
}

TEST_F(BeltSegments, PayloadIsDrawnTowardsNextWhileNextLives) {
  lay(10, 0, 0, E);
  lay(11, 1, 0, E);
  Belt b = surface.find(10).belt();
  carry(10, ore, 0.25);
  EXPECT_EQ(b.payload(), pt(0.5, 0.5));  // next is 0
  rec(10).next = 11;
  EXPECT_EQ(b.payload(), pt(0.75, 0.5));
  rec(10).next = 77;  // a free slot
  EXPECT_EQ(b.payload(), pt(0.5, 0.5));
}

TEST_F(BeltSegments, AStraightLineIsOneSegmentHeadFirst) {
  run(10, 0, 0, S, 5);
  rebuild();
  EXPECT_FALSE(surface.rebuild.belts);
  EXPECT_EQ(order(), (Order{{14, 13, 12, 11, 10}}));
  const BeltSegment& seg = *rec(10).segment;
  EXPECT_EQ(seg.box.min, pt(0, 0));
  EXPECT_EQ(seg.box.max, pt(1, 5));
  for (Id id = 10; id < 14; ++id) EXPECT_EQ(rec(id).next, id + 1);
  EXPECT_EQ(rec(14).next, 0u);
}

TEST_F(BeltSegments, TheSegmentAfterACornerComesFirst) {
  run(10, 0, 0, S, 3);  // (0,0)..(0,2) south
  run(20, 0, 3, E, 3);  // (0,3)..(2,3) east
  rebuild();
  EXPECT_EQ(order(), (Order{{22, 21, 20}, {12, 11, 10}}));
  EXPECT_EQ(rec(12).next, 20u);
  const BeltSegment& up = *rec(10).segment;
  EXPECT_TRUE(up.feeding.has(rec(20).segment));
  EXPECT_TRUE(rec(20).segment->feeders.has(rec(10).segment));
}

TEST_F(BeltSegments, ASideFeederHeadsItsOwnSegmentAfterTheOneItFeeds) {
  run(10, 0, 0, S, 4);
  run(20, 3, 1, W, 3);  // (3,1)..(1,1) into the side of belt 11
  rebuild();
  EXPECT_EQ(order(), (Order{{13, 12, 11, 10}, {22, 21, 20}}));
  EXPECT_EQ(rec(22).next, 11u);
}

TEST_F(BeltSegments, ASplitterHeadsTheRunBehindItAndFeedsItsOutputs) {
  run(10, 0, 0, S, 2);                   // into the splitter from behind
  lay(20, 0, 2, S, &splitter);
  lay(30, 0, 3, S);                      // straight
  lay(31, -1, 2, W);                     // right
  lay(32, 1, 2, W);                      // left, pointing back: no output link
  rebuild();
  EXPECT_EQ(idsOf(20), (Ids{20, 11, 10}));
  BeltSplitterRecord& sp = split(20);
  EXPECT_EQ(sp.straightId, 30u);
  EXPECT_EQ(sp.rightId, 31u);
  EXPECT_EQ(sp.leftId, 32u);  // the cell's belt, whatever its heading
  Order o = order();
  auto at = [&](Id head) { return std::find(o.begin(), o.end(), idsOf(head)) - o.begin(); };
  EXPECT_LT(at(30), at(20));
  EXPECT_LT(at(31), at(20));
  EXPECT_EQ(rec(20).segment->feeding.size(), 2u);
}

TEST_F(BeltSegments, ARingIsEnteredAtItsLowestHeadAndMarkedAsALoop) {
  lay(10, 0, 0, E);
  lay(11, 1, 0, S);
  lay(12, 1, 1, W);
  lay(13, 0, 1, N);
  rebuild();
  EXPECT_EQ(order(), (Order{{10}, {13}, {12}, {11}}));
  EXPECT_TRUE(rec(10).segment->cycle);
  EXPECT_FALSE(rec(13).segment->cycle);
}

TEST_F(BeltSegments, LaunchersFindTheNearestCatcherStraightAhead) {
  lay(10, 0, 0, S, &launcher);
  lay(11, 0, 7, S, &catcher);   // seven ahead: too far
  lay(12, 1, 3, S, &catcher);   // one to the side
  lay(13, 0, 5, N, &catcher);   // heading does not matter
  lay(14, 0, 3, S);             // not a catcher
  rebuild();
  EXPECT_EQ(launch(10).catcher, 13u);
  lay(15, 0, 2, E, &catcher);
  rebuild();
  EXPECT_EQ(launch(10).catcher, 15u);

  // Pointing east, along the other axis.
  lay(20, 20, 0, E, &launcher);
  lay(21, 26, 0, S, &catcher);
  lay(22, 27, 0, S, &catcher);
  rebuild();
  EXPECT_EQ(launch(20).catcher, 21u);
  EXPECT_EQ(rec(20).next, 0u);  // the movement sets it
}

TEST_F(BeltSegments, PlacingABeltFloodsTheWholeConnectedNetwork) {
  run(10, 0, 0, S, 3);
  run(20, 0, 3, E, 3);
  run(40, 10, 0, S, 3);  // apart
  rebuild();
  lay(30, -1, 3, E);  // behind the corner's run, beside the first run's head
  rebuild();
  Ids affected = surface.rebuild.beltsAffected;
  std::sort(affected.begin(), affected.end());
  EXPECT_EQ(affected, (Ids{10, 11, 12, 20, 21, 22, 30}));
  // The untouched line keeps its place at the front.
  EXPECT_EQ(order().front(), (Ids{42, 41, 40}));
  EXPECT_EQ(idsOf(20), (Ids{22, 21, 20, 30}));
}

// What the rebuild decided, as ids, for comparing two rebuilds.
struct Layout {
  std::map<Id, Ids> segmentOf;
  std::map<Id, Id> next, feeder;
  std::map<Id, Ids> feedsHeads;
  Order order;
  bool operator==(const Layout&) const = default;
};

static Layout layout(BeltTest& t, const Ids& belts) {
  Layout out;
  for (Id id : belts) {
    BeltRecord& r = t.rec(id);
    out.segmentOf[id] = r.segment->ids;
    out.next[id] = r.next;
    out.feeder[id] = r.feeder;
    for (const Handle<BeltSegment>& f : r.segment->feeding) out.feedsHeads[id].push_back(f->ids.front());
    std::sort(out.feedsHeads[id].begin(), out.feedsHeads[id].end());
  }
  out.order = t.order();
  return out;
}

TEST_F(BeltSegments, AnIncrementalRebuildMatchesAFullOne) {
  // A loop through a splitter, with side feeders and a tail, built up one
  // belt at a time.
  Ids all;
  auto add = [&](Id id, int x, int y, double dir, Spec* spec = nullptr) {
    lay(id, x, y, dir, spec);
    all.push_back(id);
    rebuild();
  };
  add(10, 0, 0, E);
  add(11, 1, 0, E);
  add(12, 2, 0, S, &splitter);
  add(13, 2, 1, S);
  add(14, 2, 2, W);
  add(15, 1, 2, W);
  add(16, 0, 2, N);
  add(17, 0, 1, N);  // into the side of 10, closing the loop
  add(18, 3, 0, E);  // the splitter's left output
  add(19, 4, 0, E);
  add(20, 4, 3, N);
  add(21, 4, 2, N);
  add(22, 4, 1, N);  // into the side of 19
  rec(13).feeder = 23;  // a claim the next belt will hold
  rec(19).feeder = 99;  // a stale one
  add(23, 1, 1, E);  // into the side of 13
  Layout incremental = layout(*this, all);
  surface.rebuildBelts();
  Layout full = layout(*this, all);
  EXPECT_EQ(incremental.segmentOf, full.segmentOf);
  EXPECT_EQ(incremental.next, full.next);
  EXPECT_EQ(incremental.feeder, full.feeder);
  EXPECT_EQ(incremental.feedsHeads, full.feedsHeads);
  EXPECT_EQ(incremental.order, full.order);
  EXPECT_EQ(full.feeder[13], 23u);
  EXPECT_EQ(full.feeder[19], 0u);
}

TEST_F(BeltSegments, ARemovedClaimantLosesItsClaimAtTheNextRebuild) {
  run(10, 0, 0, S, 2);
  lay(20, 1, 1, W);  // into the side of 11
  rebuild();
  rec(11).feeder = 20;
  Entity gone = surface.find(20);
  gone.remove();
  surface.updateRemoving();
  rebuild();
  EXPECT_EQ(rec(11).feeder, 0u);
}

TEST_F(BeltSegments, ABeltRemovedAcrossRebuildsLeavesNoStaleSegment) {
  run(10, 0, 0, S, 3);
  rebuild();
  surface.find(11).remove();
  lay(20, 1, 2, W);  // a change in the same network floods it
  rebuild();
  EXPECT_FALSE(rec(11).segment);
  EXPECT_EQ(idsOf(12), (Ids{12}));
  EXPECT_EQ(idsOf(10), (Ids{10}));
  surface.rebuildBelts();  // frees every old segment
  surface.updateRemoving();
  rebuild();
  EXPECT_EQ(order().size(), 3u);
}

TEST_F(BeltSegments, MachinesNearARebuildLookAtTheirBeltsAgain) {
  Entity w = make(50, warehouseSpec, pt(0.5, 0.5));
  w.index();
  EXPECT_TRUE(w.warehouse().record->importers.empty());
  // The warehouse is not indexed again; the rebuild's rescan finds the belt.
  Entity b = surface.create(60, belt);
  b.hentity->pos = pt(0.5, 2.5);
  b.hentity->dir = fixed(N);
  setCell(CellCoord(0, 2), 60);
  surface.rebuild.beltsChanged.insert(60);
  surface.rebuild.belts = true;
  rebuild();
  EXPECT_TRUE(w.warehouse().record->importers.has(60));
}

// The order rule as written: passes over the segments in head order, each
// placing the segments whose downstream segments are all placed, a loop
// entered at the first open segment when a pass places nothing.
static Order passOrder(std::vector<const BeltSegment*> fresh) {
  std::sort(fresh.begin(), fresh.end(), [](auto* a, auto* b) { return a->ids.front() < b->ids.front(); });
  std::vector<const BeltSegment*> placed;
  auto isPlaced = [&](const BeltSegment* s) { return std::find(placed.begin(), placed.end(), s) != placed.end(); };
  while (placed.size() < fresh.size()) {
    bool any = false;
    for (const BeltSegment* s : fresh) {
      if (isPlaced(s)) continue;
      bool ready = true;
      for (const Handle<BeltSegment>& f : s->feeding) ready = ready && isPlaced(f.ptr);
      if (ready) {
        placed.push_back(s);
        any = true;
      }
    }
    if (any) continue;
    for (const BeltSegment* s : fresh)
      if (!isPlaced(s)) {
        placed.push_back(s);
        break;
      }
  }
  Order out;
  for (const BeltSegment* s : placed) out.push_back(s->ids);
  return out;
}

TEST_F(BeltSegments, TheOrderFollowsThePassRuleOnAnyLayout) {
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    prng rng(seed);
    Id id = 10;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        uint64_t r = rng();
        if (r % 5 == 0) continue;
        lay(id++, x, y, double((r >> 8) % 4) * 90, (r >> 16) % 7 == 0 ? &splitter : nullptr);
      }
    surface.rebuildBelts();
    std::vector<const BeltSegment*> all;
    for (const BeltSegment& s : surface.indexes.beltSegments) all.push_back(&s);
    EXPECT_EQ(order(), passOrder(all)) << seed;
    EXPECT_GT(order().size(), 20u);
    // Every belt is in exactly one segment.
    size_t belts = 0;
    for (const Ids& ids : order()) belts += ids.size();
    EXPECT_EQ(belts, size_t(id - 10));
    TearDown();
  }
}
