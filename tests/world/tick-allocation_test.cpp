// A steady tick of a busy world asks nothing of the heap.

#include <gtest/gtest.h>

#include "alloc-counter.h"
#include "reference-factory.h"

namespace {

TEST(TickAllocations, NoneInAHundredTicksOfABusyFactory) {
  Game& g = reference::newWorld(1700000000, 200);
  reference::Factory f = reference::buildFactory(g, 1000, {.panels = 16});
  ASSERT_GT(f.modules, 5u);
  Surface& s = g.surface;
  for (int t = 0; t < 200; t++) g.update();
  ASSERT_GT(reference::loadedBelts(s), f.belts.size() / 4);

  // The factory runs in cycles that can divide 100 ticks, so movement is
  // checked tick by tick rather than between the ends.
  uint64_t state = reference::beltState(s);
  int moved = 0;
  uint64_t before = heapAllocations.load();
  for (int t = 0; t < 100; t++) {
    g.update();
    uint64_t now = reference::beltState(s);
    moved += now != state;
    state = now;
  }
  uint64_t made = heapAllocations.load() - before;

  EXPECT_EQ(made, 0u);
  EXPECT_EQ(moved, 100) << "the items stood still";
  game.reset();
}

}  // namespace
