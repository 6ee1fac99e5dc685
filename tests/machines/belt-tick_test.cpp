// Belts placed in a new game and moved by whole ticks: the rebuild before
// the IO phase and the belt pass beside the crew's jobs.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "foundation/rng.h"
#include "world/surface.h"

TEST(BeltTick, PlacedBeltsCarryAnItemAndALauncherThrowsIt) {
  Game& g = newGame();
  Surface& s = g.surface;
  Spec& belt = g.getSpec("belt");
  // Five belts heading south from (20, 0), a launcher after them and a
  // catcher three cells beyond the launcher.
  Id first = 0, last = 0;
  for (int y = 0; y < 5; ++y) {
    Entity e = s.create(belt);
    e.move(P2(fixed(20.5), fixed(y) + fixed(0.5)), fixed(0));
    (y == 0 ? first : last) = e.hentity->id;
  }
  Entity launcher = s.create(g.getSpec("belt-launcher"));
  launcher.move(P2(fixed(20.5), fixed(5.5)), fixed(0));
  Entity catcher = s.create(g.getSpec("belt-catcher"));
  catcher.move(P2(fixed(20.5), fixed(8.5)), fixed(0));

  Item& ore = *g.items.vals().begin();
  EXPECT_TRUE(s.find(first).insert(Stack{Handle<Item>(&ore), 1}).empty());
  g.update();
  EXPECT_FALSE(s.rebuild.belts);
  ASSERT_EQ(s.indexes.beltSegmentOrder.size(), 2u);
  // The run behind the launcher heads its segment.
  EXPECT_EQ(s.find(last).belt().record->segment->ids.size(), 6u);
  EXPECT_EQ(s.find(launcher.hentity->id).beltLauncher().record->catcher, catcher.hentity->id);

  // Ten ticks a belt to the launcher, eight in the air.
  int ticks = 1;
  while (ticks < 100 && !s.find(catcher.hentity->id).belt().record->item) {
    g.update();
    ++ticks;
  }
  EXPECT_EQ(s.find(catcher.hentity->id).belt().record->item, Handle<Item>(&ore));
  EXPECT_EQ(ticks, 58);
}

namespace {

// Sixty-four rings of belts round a new game's origin, loaded at random:
// some with a splitter sending items up a spur, which feeds the ring above
// into its side where there is one, and some with a launcher throwing
// items over a gap to a catcher. Placed the same way for the same seed.
Game& ringsWorld(uint64_t seed) {
  Game& g = newGame(0);
  Surface& s = g.surface;
  prng rng(seed);
  Handle<Item> items[] = {g.findItem("ice"), g.findItem("machine"), g.findItem("dirt")};
  auto put = [&](const char* spec, int x, int y, int dir) {
    Entity e = s.create(g.getSpec(spec));
    e.move(P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)), fixed(dir));
    if (choose(rng, 5) < 3) e.belt().record->item = items[choose(rng, 3)];
    return e;
  };
  constexpr int rings = 64, across = 8, apart = 40;
  int width[rings], height[rings];
  for (int k = 0; k < rings; k++) {
    width[k] = 10 + int(choose(rng, 12));
    height[k] = 8 + int(choose(rng, 12));
  }
  for (int k = 0; k < rings; k++) {
    int x0 = -200 + (k % across) * apart, y0 = -200 + (k / across) * apart, w = width[k], h = height[k];
    // Top row east, right side south, bottom row west, left side north.
    for (int x = x0; x < x0 + w; x++) {
      if (k % 4 != 1 || x != x0 + 3) {
        put("belt", x, y0, 270);
        continue;
      }
      BeltSplitterRecord& sp = *put("belt-splitter", x, y0, 270).beltSplitter().record;
      sp.mode = k % 8 == 1 ? BeltSplitterRecord::Overflow : BeltSplitterRecord::RoundRobin;
      sp.leftAllow = sp.straightAllow = true;
      // Up to the bottom row of the ring above, or four belts into nothing.
      int top = k >= across ? y0 - apart + height[k - across] + 1 : y0 - 4;
      for (int y = y0 - 1; y >= top; y--) put("belt", x, y, 180);
    }
    for (int y = y0; y < y0 + h; y++) put("belt", x0 + w, y, 0);
    for (int x = x0 + w; x > x0; x--) {
      bool thrown = k % 4 == 2;
      if (thrown && x == x0 + w - 2)
        put("belt-launcher", x, y0 + h, 90);
      else if (thrown && (x == x0 + w - 3 || x == x0 + w - 4))
        continue;  // the gap
      else
        put(thrown && x == x0 + w - 5 ? "belt-catcher" : "belt", x, y0 + h, 90);
    }
    for (int y = y0 + h; y > y0; y--) put("belt", x0, y, 180);
  }
  s.rebuildBelts();
  return g;
}

// Where every belt's item is and how far it went.
uint64_t beltHash(const Surface& s) {
  uint64_t h = 1469598103934665603ull;
  for (auto [id, r] : const_cast<Surface&>(s).pools.belts.each()) {
    uint64_t v = uint64_t(id) * 1000003u ^ uint64_t(r.offset.raw_value()) ^ (uint64_t(r.item ? r.item->id : 0) << 40) ^
                 (uint64_t(r.feeder) << 20) ^ uint64_t(r.next) << 48;
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

}  // namespace

TEST(BeltTick, NetworksMovedOnSeveralThreadsMatchOneWalkInSegmentOrder) {
  constexpr int passes = 300;
  std::vector<uint64_t> walked;
  {
    Surface& s = ringsWorld(7).surface;
    for (int t = 0; t < passes; t++) {
      for (const Handle<BeltSegment>& seg : s.indexes.beltSegmentOrder)
        for (Id id : seg->ids)
          if (Entity e = s.find(id); e && e.spec().belt.has) e.belt().update();
      walked.push_back(beltHash(s));
    }
  }
  Surface& s = ringsWorld(7).surface;
  ASSERT_GT(s.pools.belts.size(), 3000u);
  for (int t = 0; t < passes; t++) {
    s.openBeltPass();
    ASSERT_GT(s.indexes.beltPassChunks.size(), 3u);
    std::thread a([&] { s.helpBelts(); }), b([&] { s.helpBelts(); });
    s.updateBelts();
    a.join();
    b.join();
    ASSERT_EQ(beltHash(s), walked[size_t(t)]) << "pass " << t;
  }
  // The rings kept moving to the end.
  EXPECT_NE(walked[passes - 1], walked[passes - 2]);
  game.reset();
}

// A save may hold a belt at an id near the pool's capacity beside low ones:
// the pass must be sized by the belts it moves, never by the ids.
TEST(BeltTick, ABeltAtTheHighestIdMovesWithTheOthers) {
  Game& g = newGame();
  Surface& s = g.surface;
  Spec& belt = g.getSpec("belt");
  const Id far = Id(decltype(s.pools.entities)::capacity - 1);
  Entity low = s.create(belt);
  low.move(P2(fixed(20.5), fixed(0.5)), fixed(0));
  Entity high = s.create(far, belt);
  high.move(P2(fixed(20.5), fixed(1.5)), fixed(0));
  Item& ore = *g.items.vals().begin();
  EXPECT_TRUE(low.insert(Stack{Handle<Item>(&ore), 1}).empty());
  int ticks = 0;
  while (ticks < 100 && !s.find(far).belt().record->item) {
    g.update();
    ++ticks;
  }
  EXPECT_EQ(s.find(far).belt().record->item, Handle<Item>(&ore));
  EXPECT_LT(ticks, 100);
}
