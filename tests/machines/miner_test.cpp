/*
 * Steps single miners by hand on one chunk whose mine site yields 5 ore a batch, and checks
 * progress, stack and state. Light is set directly with light(), and update() does the digging;
 * updateIO() is called apart, only where a belt is to take an item. Changes to the chunk's site
 * reach the miner through its own lookup, so tests edit the chunk and not the miner.
 */
#include <gtest/gtest.h>

#include "content/game.h"
#include "machines/work-fixture.h"

// Miners digging their site's ore while the right beam lights them.
struct MinerWork : WorkTest {
  Chunk* chunk = nullptr;

  // The base must build the surface first, since the chunk is placed in its pools. The pointer is
  // taken anew for every test.
  void SetUp() override {
    WorkTest::SetUp();
    ore.beam = Beam::Red;
    chunk = &surface.pools.chunks.emplace(ChunkCoord(0, 0), surface, ChunkCoord(0, 0));
    chunk->mineSite = MineSite{Handle<Item>(&ore), pt(5.5, 5.5), 5};
  }

  Miner dig(Id id = 10, P2 at = pt(5.5, 5.5)) { return make(id, litMiner, at).miner(); }
  static void run(Miner m, int ticks) {
    for (int i = 0; i < ticks; i++) m.update();
  }
};

TEST_F(MinerWork, DigsABatchEverySixtyLitTicksAndStopsAtTen) {
  Miner m = dig();
  light(m, {Beam::Red});
  run(m, 59);
  EXPECT_TRUE(m.record->stack.empty());
  EXPECT_EQ(m.record->progress, 59u);
  run(m, 1);
  EXPECT_EQ(m.record->stack.count, 5);
  EXPECT_EQ(m.record->stack.item, Handle<Item>(&ore));
  EXPECT_EQ(m.record->state, MinerRecord::Excavating);  // 5 held: straight back to work
  EXPECT_EQ(m.record->progress, 0u);
  run(m, 60);
  EXPECT_EQ(m.record->stack.count, 10);
  EXPECT_EQ(m.record->state, MinerRecord::Unloading);
  // At ten or more it stops digging, and waiting neither adds to the stack nor loses from it.
  run(m, 300);  // nobody takes any
  EXPECT_EQ(m.record->stack.count, 10);
  EXPECT_EQ(m.record->state, MinerRecord::Unloading);

  // A belt taking one item lets it dig again.
  Entity b = beltAt(20, 5, 3, 180);
  m.record->exporters.insert(20);
  m.updateIO();
  EXPECT_EQ(itemOn(b), Handle<Item>(&ore));
  EXPECT_EQ(m.record->stack.count, 9);
  // Nine held is under ten, so this one update both leaves Unloading and digs its first tick.
  m.update();
  EXPECT_EQ(m.record->state, MinerRecord::Excavating);
  EXPECT_EQ(m.record->progress, 1u);
}

TEST_F(MinerWork, AnyBeamStartsItButOnlyTheOresColourAdvancesIt) {
  Miner m = dig();
  run(m, 5);
  EXPECT_EQ(m.record->state, MinerRecord::Idle);
  light(m, {Beam::Green});
  run(m, 100);
  EXPECT_EQ(m.record->state, MinerRecord::Excavating);
  EXPECT_EQ(m.record->progress, 0u);

  light(m, {Beam::Green, Beam::Red});
  run(m, 30);
  light(m, {});  // the beam goes out mid-batch
  // Dark ticks neither count nor reset: 30 lit ticks before the gap and 30 after make one batch of
  // 60.
  run(m, 50);
  EXPECT_EQ(m.record->progress, 30u);
  light(m, {Beam::Red});
  run(m, 30);
  EXPECT_EQ(m.record->stack.count, 5);
}

TEST_F(MinerWork, WithoutAnOreSiteItStaysIdle) {
  chunk->mineSite = MineSite{};
  Miner m = dig();
  light(m, {Beam::Red, Beam::Green, Beam::Blue});
  run(m, 200);
  EXPECT_EQ(m.record->state, MinerRecord::Idle);
  EXPECT_TRUE(m.record->stack.empty());
  MineSite none = m.site();
  EXPECT_FALSE(none.item);
  EXPECT_EQ(none.rate, 1);
  EXPECT_EQ(none.pos, pt(0, 0));
}

TEST_F(MinerWork, TheBonusAddsToEveryBatch) {
  chunk->mineSite.rate = 7;
  surface.game.increments.minerBonus = 2;
  Miner m = dig();
  light(m, {Beam::Red});
  run(m, 60);
  // 7 + 2 = 9 is under ten, so it digs again and ends at 18: the limit is checked between batches
  // and does not cap the stack.
  EXPECT_EQ(m.record->stack.count, 9);
  run(m, 60);
  EXPECT_EQ(m.record->stack.count, 18);
}

TEST_F(MinerWork, ABatchOfAnotherOreReplacesTheStack) {
  // The site is read afresh each tick, wherever within the chunk it lies.
  chunk->mineSite.pos = pt(30.5, 30.5);
  Miner m = dig();
  // Three plates are under ten, so they do not stop the digging; the finished batch overwrites
  // them and they are lost.
  m.record->stack = st(plate, 3);
  light(m, {Beam::Red});
  run(m, 60);
  EXPECT_EQ(m.record->stack.item, Handle<Item>(&ore));
  EXPECT_EQ(m.record->stack.count, 5);
}

TEST_F(MinerWork, AMinerMarkedForRemovalDoesNothing) {
  Miner m = dig();
  light(m, {Beam::Red});
  m.hentity->state = Removing;
  run(m, 100);
  EXPECT_EQ(m.record->state, MinerRecord::Idle);
  EXPECT_EQ(m.record->progress, 0u);
}
