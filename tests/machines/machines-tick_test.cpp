// Crafters and dumps inside whole ticks: items come in during the IO phase,
// the work happens in the crew's job, and outputs leave in the next IO phase.

#include <gtest/gtest.h>

#include "content/game.h"
#include "content/new-game.h"
#include "world/surface.h"

namespace {

Shape square(double half) { return Shape(Box(P2(fixed(-half), fixed(-half)), P2(fixed(half), fixed(half)))); }

TEST(MachinesTick, ACrafterTakesWorksAndSendsAcrossTicks) {
  Game& g = newGame();
  Surface& s = g.surface;
  Handle<Item> ice = g.findItem("ice"), dirt = g.findItem("dirt");
  ASSERT_TRUE(ice && dirt);
  Spec crafter, belt;
  crafter.name = "test-crafter";
  crafter.crafter.has = true;
  crafter.select = square(1.5);
  belt.name = "test-belt";
  belt.belt.has = true;
  belt.select = square(0.5);
  Recipe wash;
  wash.inputs = {{ice, 1}};
  wash.outputs = {{dirt, 1}};
  wash.ticks = 3;

  auto place = [&](Spec& spec, double x, double y, double dir) {
    Entity e = s.create(spec);
    e.move(P2(fixed(x), fixed(y)), fixed(dir));
    return e;
  };
  // Into the crafter from the north, out of it to the south.
  Entity in = place(belt, 0.5, -1.5, 0);
  Entity out = place(belt, 0.5, 2.5, 0);
  Crafter c = place(crafter, 0.5, 0.5, 0).crafter();
  ASSERT_TRUE(c.record->importers.has(in.hentity->id));
  ASSERT_TRUE(c.record->exporters.has(out.hentity->id));
  c.recipe(Handle<Recipe>(&wash));
  in.belt().record->item = ice;

  // Tick 1 sets the wanted levels, tick 2 takes the ice and starts the
  // batch, tick 4 finishes it, tick 5 sends the dirt out.
  s.update();
  EXPECT_EQ(in.belt().record->item, ice);
  for (int t = 2; t <= 4; t++) s.update();
  EXPECT_FALSE(in.belt().record->item);
  EXPECT_EQ(c.record->state, CrafterRecord::Loading);
  EXPECT_EQ(Stack::find(c.record->io.outputs.span(), dirt).count, 1);
  EXPECT_FALSE(out.belt().record->item);
  s.update();
  EXPECT_EQ(out.belt().record->item, dirt);
  EXPECT_EQ(dirt->production.total, 1u);
  EXPECT_EQ(ice->consumption.total, 1u);
}

TEST(MachinesTick, ADumpSwallowsWhatReachesIt) {
  Game& g = newGame();
  Surface& s = g.surface;
  Handle<Item> ice = g.findItem("ice");
  Spec belt;
  belt.name = "test-belt";
  belt.belt.has = true;
  belt.select = square(0.5);
  Entity d = s.create(g.getSpec("dump"));
  d.move(P2(fixed(20.5), fixed(0.5)), fixed(0));
  Entity in = s.create(belt);
  in.move(P2(fixed(20.5), fixed(-2.5)), fixed(0));
  in.belt().record->item = ice;
  in.belt().record->delay = 5;
  s.update();
  EXPECT_FALSE(in.belt().record->item);
  EXPECT_EQ(Stack::find(d.containing(), ice).count, 1);
}

} // namespace
