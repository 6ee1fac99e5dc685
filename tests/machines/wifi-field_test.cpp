// A wide field of wifi towers with a panel beside each: the rebuild from
// nothing tests each tower and panel against the towers round it, not
// against every tower, and a tower placed later is linked by testing those
// round it alone. Tested pairwise, the field takes some 1.35 billion tests
// and tens of seconds under the sanitizers. A packed field, each tower in
// reach of hundreds, is grouped with fewer tests than it has towers.

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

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
  // Buckets 32 units square hold some seven towers: a pair of buckets
  // partly in reach is tested tower by tower until its towers are joined,
  // and a panel's tower found from the rings of buckets round it, some 20
  // tests a tower and panel. Pairwise they take 1.25 billion.
  EXPECT_LT(tests, placed * 100);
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

struct PackedField : MachineTest {
  static constexpr int side = 100;  // 10,000 towers two units apart

  PackedField() { wifiSpec.wifiTower.range = fixed(20); }

  void TearDown() override {
    surface.indexes.wifiNetworks.clear();
    MachineTest::TearDown();
  }

  std::vector<size_t> networkSizes() {
    std::vector<size_t> out;
    for (const WifiNetwork& n : surface.indexes.wifiNetworks) out.push_back(n.towers.size());
    return out;
  }
};

TEST_F(PackedField, IsGroupedByBucketsAndSplitOnlyWhereItComesApart) {
  Id id = 1;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) make(id++, wifiSpec, pt(2 * x + 1, 2 * y + 1));
  // Off the east edge, a tower in reach of the field and one in reach of
  // that one alone.
  const Id bridge = id++, lone = id++;
  make(bridge, wifiSpec, pt(2 * side + 15, side + 1));
  make(lone, wifiSpec, pt(2 * side + 33, side + 1));
  uint64_t& tests = surface.indexes.wifiField.pairTests;
  tests = 0;
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side + 2}));
  // Some 1.5 million pairs link; buckets wholly in reach of each other
  // join without a test, and the few towers tested are those of the edge.
  const Id middle = Id(side / 2 * side + side / 2 + 1);
  EXPECT_GT(wifiLinks(surface, middle).size(), 250u);
  EXPECT_EQ(wifiLinks(surface, lone), std::vector<Id>{bridge});
  EXPECT_LT(tests, 1'000u);

  // A tower out of the middle: the rest still link, found by searching
  // round it, not by grouping the field again.
  tests = 0;
  surface.find(middle).remove();
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side + 1}));
  EXPECT_LT(tests, 20'000u);

  // The bridge goes: the lone tower is a network of its own, found as
  // soon as its search runs out.
  tests = 0;
  surface.find(bridge).remove();
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side - 1, 1}));
  EXPECT_EQ(surface.indexes.wifiNetworks[1].towers.front(), lone);
  EXPECT_EQ(surface.find(lone).wifiTower().record->network, Handle<WifiNetwork>(&surface.indexes.wifiNetworks[1]));
  EXPECT_LT(tests, 5'000u);

  // Back, and out again with no tests allowed to the search: the network
  // is grouped afresh, to the same.
  const Id back = id++;
  make(back, wifiSpec, pt(2 * side + 15, side + 1));
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side + 1}));
  surface.indexes.wifiField.searchTests = 0;
  surface.find(back).remove();
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side - 1, 1}));
  EXPECT_EQ(surface.indexes.wifiNetworks[1].towers.front(), lone);
}

TEST_F(PackedField, BlocksJoinedByOneTowerComeApartForTestsByTheCellNotByTheTower) {
  // Two blocks 30 apart, out of each other's reach, and a tower halfway
  // that reaches the edge of each.
  const int across = side / 2, width = 2 * across + 30;
  Id id = 1;
  for (int block = 0; block < 2; block++)
    for (int y = 0; y < side; y++)
      for (int x = 0; x < across; x++) make(id++, wifiSpec, pt(block * width + 2 * x + 1, 2 * y + 1));
  const Id bridge = id;
  make(bridge, wifiSpec, pt(2 * across + 14, side));
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * side + 1}));

  // Each block is searched through whole before either is known apart,
  // which tower by tower would take some 300 tests a tower.
  uint64_t& tests = surface.indexes.wifiField.pairTests;
  tests = 0;
  surface.find(bridge).remove();
  surface.rebuildWifi();
  EXPECT_EQ(networkSizes(), (std::vector<size_t>{size_t(side) * across, size_t(side) * across}));
  EXPECT_EQ(surface.indexes.wifiNetworks[1].towers.front(), Id(side * across + 1));
  EXPECT_LT(tests, 20'000u);
}

}  // namespace
