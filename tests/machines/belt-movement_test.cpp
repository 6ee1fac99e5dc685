#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machines/belt-fixture.h"

using BeltMovement = BeltTest;
using Ids = std::vector<Id>;

constexpr int64_t step = 6554;  // the default belt speed, raw

TEST_F(BeltMovement, AStraightLineCarriesAnItemToItsEndAtTenTicksABelt) {
  run(10, 0, 0, S, 5);
  rebuild();
  carry(10, ore);
  rec(10).delay = 2;
  tick(9);
  EXPECT_EQ(rec(10).offset.raw_value(), 9 * step);
  EXPECT_EQ(rec(10).delay, 0);
  EXPECT_EQ(surface.find(10).belt().payload(), P2(fixed(0.5), fixed::from_raw_value(32768 + 9 * step)));
  tick();
  EXPECT_FALSE(rec(10).item);
  EXPECT_TRUE(holds(11, ore));
  EXPECT_EQ(rec(11).offset, fixed(0));
  EXPECT_EQ(rec(11).feeder, 0u);
  tick(30);
  EXPECT_TRUE(holds(14, ore));
  // Nothing ahead: the item stays on the last belt's centre.
  tick(25);
  EXPECT_TRUE(holds(14, ore));
  EXPECT_EQ(rec(14).offset, fixed(0));
  EXPECT_EQ(surface.find(14).belt().payload(), pt(0.5, 4.5));
}

TEST_F(BeltMovement, EvenlySpacedItemsAdvanceTogether) {
  run(10, 0, 0, E, 5);
  rebuild();
  carry(10, ore);
  carry(11, plate);
  carry(12, gear);
  tick(10);
  EXPECT_FALSE(rec(10).item);
  EXPECT_TRUE(holds(11, ore) && holds(12, plate) && holds(13, gear));
}

TEST_F(BeltMovement, AnItemUnderWayFallsOffWhenTheBeltAheadGoesAndWaitsOtherwise) {
  run(10, 0, 0, E, 2);
  run(20, 0, 5, E, 2);
  rebuild();
  carry(10, ore);
  carry(20, plate);
  tick(3);
  surface.find(11).remove();  // a belt being removed counts as missing
  surface.find(21).remove();
  rec(20).offset = fixed(0);
  tick();
  EXPECT_FALSE(rec(10).item);
  EXPECT_EQ(rec(10).offset, fixed(0));
  EXPECT_TRUE(holds(20, plate));
  EXPECT_EQ(rec(20).offset, fixed(0));
}

TEST_F(BeltMovement, TwoFeedersTakeTurnsThroughTheClaim) {
  run(10, 0, 0, S, 3);  // 10 feeds 11 from behind
  lay(20, 1, 1, W);     // into 11's side
  rebuild();
  carry(10, ore);
  carry(20, plate);
  tick(5);
  EXPECT_EQ(rec(11).feeder, 10u);  // 10 moves first: its segment comes first
  EXPECT_EQ(rec(20).offset, fixed(0));
  tick(5);
  EXPECT_TRUE(holds(11, ore));
  EXPECT_TRUE(holds(20, plate));
  tick(10);
  EXPECT_TRUE(holds(12, ore));
  EXPECT_TRUE(holds(11, plate));
}

TEST_F(BeltMovement, BeltsFacingEachOtherNeverExchange) {
  lay(10, 0, 0, S);
  lay(11, 0, 1, N);
  rebuild();
  carry(10, ore);
  carry(11, plate);
  rec(10).next = 11;
  rec(11).next = 10;
  tick(30);
  EXPECT_TRUE(holds(10, ore) && holds(11, plate));
  EXPECT_EQ(rec(10).offset, fixed(0));
  EXPECT_EQ(rec(11).offset, fixed(0));
  EXPECT_EQ(rec(10).feeder + rec(11).feeder, 0u);
}

TEST_F(BeltMovement, ALauncherThrowsFourTimesAsFastToItsCatcher) {
  lay(10, 0, 0, S, &launcher);
  lay(11, 0, 3, S, &catcher);
  rebuild();
  carry(10, ore);
  tick(7);
  EXPECT_EQ(rec(10).next, 11u);
  EXPECT_EQ(rec(10).offset.raw_value(), 7 * 4 * step);
  tick();
  EXPECT_FALSE(rec(10).item);
  EXPECT_TRUE(holds(11, ore));

  // A catcher holding an item at its centre turns an unclaimed throw back.
  carry(10, plate);
  tick(5);
  EXPECT_TRUE(holds(10, plate));
  EXPECT_EQ(rec(10).offset, fixed(0));
}

TEST_F(BeltMovement, WithoutACatcherAnItemWaitsAndOneInFlightIsLost) {
  lay(10, 0, 0, S, &launcher);
  lay(20, 5, 0, S, &launcher);
  lay(21, 5, 4, S, &catcher);
  rebuild();
  carry(10, ore);
  carry(20, plate);
  tick(2);
  EXPECT_TRUE(holds(10, ore));
  EXPECT_EQ(rec(10).offset, fixed(0));
  EXPECT_GT(rec(20).offset, fixed(0));
  surface.find(21).remove();
  tick();
  EXPECT_FALSE(rec(20).item);
  tick(20);
  EXPECT_TRUE(holds(10, ore));
}

// The throw is worked out once per pass: a catcher moved on makes it longer,
// and one that went is never aimed at, even if the launcher still names it.
TEST_F(BeltMovement, AThrowFollowsItsCatcherWhenItMovesOrGoes) {
  lay(10, 0, 0, S, &launcher);
  lay(11, 0, 3, S, &catcher);
  rebuild();
  carry(10, ore);
  tick(8);
  EXPECT_TRUE(holds(11, ore));

  rec(11).item = Handle<Item>();
  surface.find(11).move(pt(0.5, 5.5), fixed(0));
  carry(10, plate);
  tick(12);
  EXPECT_EQ(launch(10).catcher, 11u);
  EXPECT_EQ(rec(10).offset.raw_value(), 12 * 4 * step);
  tick();
  EXPECT_TRUE(holds(11, plate));

  surface.destroy(surface.find(11));
  rebuild();
  launch(10).catcher = 11;
  carry(10, gear);
  tick(3);
  EXPECT_TRUE(holds(10, gear));
  EXPECT_EQ(rec(10).next, 0u);
  EXPECT_EQ(rec(10).offset, fixed(0));
}

// A launcher's claim on its catcher ends with the launcher: removed, turned
// or moved away mid-throw, it leaves the catcher to the belt at its side.
// Once the removed launcher's id has gone to another building, a new
// launcher on its cell throws to the catcher as the first did.
TEST_F(BeltMovement, AClaimEndsWithTheLauncherThatMadeIt) {
  enum Edit { Removed, Turned, Moved };
  for (Edit edit : {Removed, Turned, Moved}) {
    SCOPED_TRACE(edit);
    int x = 10 * int(edit);
    Id id = 100 + 10 * Id(edit);
    Id thrower = id, catching = id + 1, side = id + 2;
    lay(thrower, x, 0, S, &launcher);
    lay(catching, x, 3, S, &catcher);
    lay(side, x + 1, 3, W);
    rebuild();
    carry(thrower, ore);
    tick(3);
    ASSERT_EQ(rec(catching).feeder, thrower);
    carry(side, plate);

    Entity l = surface.find(thrower);
    if (edit == Removed) surface.destroy(l);
    if (edit == Turned) l.rotate();
    if (edit == Moved) l.move(pt(x + 5.5, 0.5), fixed(S));
    tick();
    EXPECT_NE(rec(catching).feeder, thrower);
    tick(10);
    EXPECT_TRUE(holds(catching, plate));

    if (edit != Removed) continue;
    surface.create(thrower, warehouseSpec);
    rec(catching).item = Handle<Item>();
    Id again = id + 3;
    lay(again, x, 0, S, &launcher);
    carry(again, gear);
    tick(8);
    EXPECT_TRUE(holds(catching, gear));
  }
}

// A throw keeps its claim through a rebuild of the catcher's belts, the
// full one of a load included: the belt at the catcher's side, which moves
// first, waits as it would have without the rebuild.
TEST_F(BeltMovement, AThrowKeepsItsClaimThroughARebuild) {
  lay(11, 0, 3, S, &catcher);
  lay(12, 1, 3, W);
  lay(20, 0, 0, S, &launcher);
  rebuild();
  carry(20, ore);
  tick();
  carry(12, plate);
  tick(2);
  ASSERT_EQ(rec(11).feeder, 20u);
  surface.rebuildBelts();
  EXPECT_EQ(rec(11).feeder, 20u);
  tick(5);
  EXPECT_TRUE(holds(11, ore));
  EXPECT_TRUE(holds(12, plate));
}

// A splitter at (0, 0) heading south, its outputs emptied every tick as if
// taken away, a new item put on it whenever it is empty.
struct SplitterRun : BeltTest {
  static constexpr Id straight = 30, right = 31, left = 32;

  void SetUp() override {
    BeltTest::SetUp();
    lay(20, 0, 0, S, &splitter);
    lay(straight, 0, 1, S);
    lay(right, -1, 0, W);
    lay(left, 1, 0, E);
    rebuild();
    BeltSplitterRecord& sp = split(20);
    sp.leftAllow = sp.straightAllow = sp.rightAllow = true;
  }

  // The outputs the items left by, with the items, in order.
  struct Out {
    Id output;
    Handle<Item> item;
    bool operator==(const Out&) const = default;
  };
  std::vector<Out> feed(std::vector<Item*> items, int ticks, Ids keep = {}) {
    std::vector<Out> out;
    size_t next = 0;
    for (int t = 0; t < ticks; ++t) {
      if (!rec(20).item && next < items.size()) carry(20, *items[next++]);
      tick();
      for (Id o : {straight, right, left}) {
        if (!rec(o).item || std::find(keep.begin(), keep.end(), o) != keep.end()) continue;
        out.push_back({o, rec(o).item});
        rec(o).item = Handle<Item>();
      }
    }
    return out;
  }
  std::vector<Id> outputs(const std::vector<Out>& outs) {
    std::vector<Id> ids;
    for (const Out& o : outs) ids.push_back(o.output);
    return ids;
  }
};

TEST_F(SplitterRun, RoundRobinSendsConsecutiveItemsThroughConsecutiveOutputs) {
  EXPECT_EQ(outputs(feed({&ore, &ore, &ore, &ore}, 40)), (Ids{straight, right, left, straight}));
  split(20).rightAllow = false;
  EXPECT_EQ(outputs(feed({&ore, &ore, &ore}, 30)), (Ids{left, straight, left}));
}

TEST_F(SplitterRun, AFilteredOutputTakesEveryItemOfItsKindAndNoOther) {
  split(20).left = Handle<Item>(&gear);
  std::vector<Out> outs = feed({&gear, &ore, &gear, &ore, &ore, &gear, &ore}, 70);
  ASSERT_EQ(outs.size(), 7u);
  for (const Out& o : outs) EXPECT_EQ(o.output == left, o.item == Handle<Item>(&gear));

  // With the filtered output full, its items wait on the splitter's centre.
  carry(left, plate);
  EXPECT_TRUE(feed({&gear}, 15, {left}).empty());
  EXPECT_TRUE(holds(20, gear));
  EXPECT_EQ(rec(20).offset, fixed(0));
}

TEST_F(SplitterRun, RoundRobinWithEveryOutputFullHoldsTheItem) {
  for (Id o : {straight, right, left}) carry(o, plate);
  carry(20, ore);
  int robin = split(20).robin;
  tick();
  EXPECT_EQ(split(20).robin, robin);  // three steps round three outputs
  EXPECT_EQ(rec(20).offset, fixed(0));
  rec(right).item = Handle<Item>();
  tick(10);
  EXPECT_TRUE(holds(right, ore));
}

TEST_F(SplitterRun, OverflowGoesStraightAndAlternatesSidesWhenStraightIsFull) {
  split(20).mode = BeltSplitterRecord::Overflow;
  EXPECT_EQ(outputs(feed({&ore, &ore, &ore}, 30)), (Ids{straight, straight, straight}));
  carry(straight, plate);
  EXPECT_EQ(outputs(feed({&ore, &ore, &ore, &ore}, 40, {straight})), (Ids{right, left, right, left}));
}

TEST_F(BeltMovement, AFasterBeltSpeedTakesEffectNextTick) {
  run(10, 0, 0, S, 2);
  rebuild();
  carry(10, ore);
  tick();
  surface.game.increments.beltSpeed = fixed::from_raw_value(2 * step);
  tick();
  EXPECT_EQ(rec(10).offset.raw_value(), 3 * step);
}
