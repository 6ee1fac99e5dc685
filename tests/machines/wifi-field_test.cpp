// A wide field of wifi towers with a panel beside each: the rebuild from
// nothing tests each tower and panel against the towers round it, not
// against every tower, and a tower placed later is linked by testing those
// round it alone. Tested pairwise, the field takes some 1.35 billion tests
// and tens of seconds under the sanitizers.

#include <gtest/gtest.h>

#include <ctime>

#include "world/machine-fixture.h"

namespace {

double processorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct WideField : MachineTest {
  static constexpr int side = 170, spacing = 12;  // 28,900 towers, each with some 80 in reach

  WideField() { wifiSpec.wifiTower.range = fixed(60); }

  void TearDown() override {
    surface.indexes.wifiNetworks.clear();
    MachineTest::TearDown();
  }

  Entity towerAt(Id id, int x, int y) { return make(id, wifiSpec, pt(x + 0.5, y + 0.5)); }
};

TEST_F(WideField, TowersAndPanelsAreTestedOnlyAgainstTheTowersRoundThem) {
  Id id = 1;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      towerAt(id++, x * spacing, y * spacing);
      make(id++, panel, pt(x * spacing + 5.5, y * spacing + 3.5));
    }
  const uint64_t placed = uint64_t(side) * side * 2;
  uint64_t& tests = surface.indexes.wifiField.pairTests;
  tests = 0;
  double start = processorSeconds();
  surface.rebuildWifi();
  double took = processorSeconds() - start;
  EXPECT_EQ(surface.indexes.wifiNetworks.size(), 1u);
  // A tower in the middle reaches the towers of 81 lattice points round it.
  const Id middle = Id((side / 2 * side + side / 2) * 2 + 1);
  EXPECT_EQ(wifiLinks(surface, middle).size(), 80u);
  // Buckets 32 units square hold some seven towers: a tower's links are
  // counted and then made from the buckets round its own, and a panel's
  // tower found from those round it, some 700 tests a tower and panel.
  // Pairwise they take 1.25 billion.
  EXPECT_LT(tests, placed * 1000);
  EXPECT_LT(took, 10.0) << "processor seconds";

  // One more tower, in the middle of the field, and a panel beside it.
  tests = 0;
  towerAt(id, side / 2 * spacing + 6, side / 2 * spacing + 6);
  make(id + 1, panel, pt(side / 2 * spacing + 8.5, side / 2 * spacing + 6.5));
  start = processorSeconds();
  surface.rebuildWifi();
  took = processorSeconds() - start;
  EXPECT_EQ(wifiLinks(surface, id).size(), 80u);
  EXPECT_EQ(surface.find(id + 1).controlPanel().record->tower, id);
  EXPECT_LT(tests, 2'000u);
  EXPECT_LT(took, 1.0) << "processor seconds";
}

}  // namespace
