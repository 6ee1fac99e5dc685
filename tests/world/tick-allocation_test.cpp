// A steady tick of a busy world asks nothing of the heap.

#include <gtest/gtest.h>

#include "alloc-counter.h"
#include "reference-factory.h"

namespace {

TEST(TickAllocations, NoneInAHundredTicksOfABusyFactory) {
  Game& g = reference::newWorld(1700000000, 200);
  reference::Factory f = reference::buildFactory(g, 1000);
  ASSERT_GT(f.modules, 5u);
  Surface& s = g.surface;
  for (int t = 0; t < 200; t++) g.update();
  ASSERT_GT(reference::loadedBelts(s), f.belts.size() / 4);

  uint64_t state = reference::beltState(s);
  uint64_t before = heapAllocations.load();
  for (int t = 0; t < 100; t++) g.update();
  uint64_t made = heapAllocations.load() - before;

  EXPECT_EQ(made, 0u);
  EXPECT_NE(reference::beltState(s), state) << "the items stood still";
  game.reset();
}

}  // namespace
