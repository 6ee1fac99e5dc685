// A save writes its text straight from the records: its heap allocations
// stay a handful however many buildings the world holds.

#include <gtest/gtest.h>

#include <cstdint>

#include "alloc-counter.h"
#include "busy-world.h"
#include "content/game.h"
#include "reference-factory.h"
#include "save-folder.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

struct SaveAllocations : SaveFolder {};

uint64_t allocationsOfASave(Game& g) {
  ::testing::internal::CaptureStdout();
  uint64_t before = heapAllocations.load();
  bool saved = !g.save().empty();
  uint64_t made = heapAllocations.load() - before;
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(saved);
  return made;
}

TEST_F(SaveAllocations, AreAFewAndDoNotGrowWithTheWorld) {
  Game& g = smallGame(400);
  buildBusyWorld(g);
  uint64_t small = allocationsOfASave(g);

  // Modules in rows below the busy world's corner, each about a hundred
  // buildings with their records.
  for (int y = 1; y <= 8; y++)
    for (int x = -5; x <= 3; x++) g.surface.chunkAt(ChunkCoord(int16_t(x), int16_t(y)));
  Handle<Surface> hs(&g.surface);
  Plan module = reference::modulePlan(g);
  size_t placed = 0;
  for (int row = 0; row < 12; row++)
    for (int col = 0; col < 4; col++) {
      P2 at(fixed(-150 + col * reference::moduleWidth), fixed(60 + row * reference::moduleHeight));
      if (!module.fits(hs, at)) continue;
      Plan copy = module;
      copy.place(hs, at);
      placed++;
    }
  ASSERT_GE(placed * module.members.size(), 2000u);
  for (int t = 0; t < 3; t++) g.update();
  uint64_t big = allocationsOfASave(g);

  EXPECT_LT(small, 200u);
  EXPECT_LT(big, 200u);
}

}  // namespace
