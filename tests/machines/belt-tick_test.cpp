// Belts placed in a new game and moved by whole ticks: the rebuild before
// the IO phase and the belt pass beside the crew's jobs.

#include <gtest/gtest.h>

#include "content/game.h"
#include "content/item.h"
#include "content/new-game.h"
#include "content/spec.h"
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
