// What a panel's script learns of the buildings beside it and may change,
// and how number arguments become integers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "scripting/api-queries.h"
#include "world/building-fixture.h"

namespace {

// A panel on the single cell at (10.5, 10.5), around which each test places its own buildings. The
// queries take the panel and a building's id, so idOf turns an entity into the argument they
// expect.
struct ApiQueries : BuildingTest {
  static Id idOf(const Entity& e) { return e.hentity->id; }
  ControlPanel p;

  void SetUp() override {
    BuildingTest::SetUp();
    p = build(panel, pt(10.5, 10.5)).controlPanel();
  }
  // The snapshot is dropped before the base fixture takes the world down, so a test that stops
  // between take and apply leaves none behind.
  void TearDown() override {
    surface.panelView = NeighbourView{};
    BuildingTest::TearDown();
  }
};

TEST_F(ApiQueries, OnlyLiveExtantBuildingsBesideThePanelAreInspectable) {
  // The centre lies two cells away, but the outline reaches the cell from x 11 to 12. Being beside
  // the panel goes by cells covered, not by distance between centres.
  Entity crafterEast = build(assembler, pt(12.5, 10.5));   // covers the cell east
  Entity corner = build(block, pt(11.5, 11.5));            // diagonal only
  Entity belt = build(this->belt, pt(10.5, 9.5));          // north
  Entity passing = build(car, pt(9.5, 10.5));              // a car west
  Entity far = build(block, pt(30.5, 30.5));
  EXPECT_TRUE(inspectable(p, idOf(crafterEast)));
  EXPECT_FALSE(inspectable(p, idOf(corner)));
  EXPECT_FALSE(inspectable(p, idOf(passing)));
  EXPECT_FALSE(inspectable(p, idOf(far)));
  EXPECT_FALSE(inspectable(p, idOf(p)));
  EXPECT_FALSE(inspectable(p, 0));
  // The type comes back as a pointer that is null for a building the panel may not inspect, so it
  // is checked before being dereferenced.
  ASSERT_TRUE(entityType(p, idOf(belt)));
  EXPECT_EQ(*entityType(p, idOf(belt)), "belt");
  EXPECT_EQ(entityType(p, idOf(far)), nullptr);
  // The assembler still stands beside the panel, but once it is being removed each query answers
  // as if it were absent: null for type and state, no value for progress.
  crafterEast.hentity->state = Removing;
  EXPECT_EQ(entityType(p, idOf(crafterEast)), nullptr);
  EXPECT_EQ(entityState(p, idOf(crafterEast)), nullptr);
  EXPECT_FALSE(entityProgress(p, idOf(crafterEast)));
  crafterEast.hentity->state = Extant;
}

TEST_F(ApiQueries, StatesAreWordsByKind) {
  Entity c = build(assembler, pt(12.5, 10.5));
  Entity s = build(splitter, pt(10.5, 9.5));
  Entity m = build(miner, pt(10.5, 11.5));
  Entity t = build(tower, pt(9.5, 10.5));
  struct Case {
    std::function<void()> set;
    Id id;
    std::string word;
  };
  // Each setter writes the live record directly, so no tick has to run. A tower's car of 0 means
  // none; 99 reads as occupied although no car with that id was made here.
  const Case cases[] = {
      {[&] { c.crafter().record->state = CrafterRecord::Idle; }, idOf(c), "idle"},
      {[&] { c.crafter().record->state = CrafterRecord::Loading; }, idOf(c), "loading"},
      {[&] { c.crafter().record->state = CrafterRecord::Unloading; }, idOf(c), "unloading"},
      {[&] { c.crafter().record->state = CrafterRecord::Crafting; }, idOf(c), "crafting"},
      {[&] { m.miner().record->state = MinerRecord::Idle; }, idOf(m), "idle"},
      {[&] { m.miner().record->state = MinerRecord::Excavating; }, idOf(m), "excavating"},
      {[&] { m.miner().record->state = MinerRecord::Unloading; }, idOf(m), "unloading"},
      {[&] { t.monorailTower().record->car = 0; }, idOf(t), "unoccupied"},
      {[&] { t.monorailTower().record->car = 99; }, idOf(t), "occupied"},
      {[&] { s.beltSplitter().record->mode = BeltSplitterRecord::RoundRobin; }, idOf(s), "round-robin"},
      {[&] { s.beltSplitter().record->mode = BeltSplitterRecord::Overflow; }, idOf(s), "overflow"},
  };
  for (const Case& k : cases) {
    k.set();
    const char* word = entityState(p, k.id);
    ASSERT_TRUE(word) << k.word;
    EXPECT_EQ(word, k.word);
  }
  Entity b = build(block, pt(10.5, 30.5));
  // The four sides are already taken, so a block twenty cells south is entered as adjacent by
  // hand. The query goes by this set and does not measure the distance again.
  p.record->adjacent.insert(idOf(b));
  EXPECT_STREQ(entityState(p, idOf(b)), "stateless");
  // A value outside the known states throws instead of yielding some word.
  c.crafter().record->state = CrafterRecord::State(9);
  EXPECT_THROW(entityState(p, idOf(c)), std::runtime_error);
  c.crafter().record->state = CrafterRecord::Idle;
}

TEST_F(ApiQueries, ProgressAndContentsOfACrafter) {
  Entity c = build(assembler, pt(12.5, 10.5));
  CrafterRecord& r = *c.crafter().record;
  r.state = CrafterRecord::Crafting;
  r.ticksTarget = 4;
  r.ticksProgress = 1;
  // One tick done of four gives 1 / 4 = 0.25.
  EXPECT_EQ(entityProgress(p, idOf(c)), fx(0.25));
  r.io.inputs.insert(Handle<Item>(&ore)).count = 3;
  r.io.regen();
  ASSERT_EQ(entityContents(p, idOf(c)).size(), 1u);
  EXPECT_EQ(entityContents(p, idOf(c))[0].count, 3);
  // An id that belongs to no neighbour gives an empty list, not an error.
  EXPECT_TRUE(entityContents(p, 12345).empty());
}

TEST_F(ApiQueries, MonorailCarsOfATowerBesideThePanel) {
  Entity t = build(tower, pt(9.5, 10.5));
  Entity c = build(assembler, pt(12.5, 10.5));
  t.monorailTower().record->maxShipments = 3;
  EXPECT_EQ(monorailCars(p, idOf(t)), 3);
  EXPECT_EQ(monorailCars(p, idOf(c)), 0);
  // Negative limits are raised to zero, so -4 is stored as 0.
  setMonorailCars(p, idOf(t), -4);
  EXPECT_EQ(t.monorailTower().record->maxShipments, 0);
  setMonorailCars(p, idOf(t), 6);
  EXPECT_EQ(monorailCars(p, idOf(t)), 6);
  setMonorailCars(p, idOf(c), 2);  // no tower: nothing happens
  Entity farTower = build(tower, pt(40.5, 40.5));
  setMonorailCars(p, idOf(farTower), 5);
  // The setter ignores a tower that is not beside the panel, which keeps the limit of 1 it was
  // built with.
  EXPECT_EQ(farTower.monorailTower().record->maxShipments, 1);
}

TEST_F(ApiQueries, DuringATickTowersAndBeltsAreReadFromTheViewAndChangedAfterIt) {
  Entity t = build(tower, pt(9.5, 10.5));
  Entity b = build(belt, pt(10.5, 9.5));
  b.belt().record->item = Handle<Item>(&ore);
  game->singleStacks.insert(Handle<Item>(&ore)).count = 1;
  p.record->script = "watcher.lua";
  // From here until apply, queries answer from this copy of the tower and belt, and writes wait in
  // it.
  surface.panelView.take(surface);
  // What the other threads change meanwhile is not seen.
  t.monorailTower().record->car = 5;
  b.belt().record->item = {};
  EXPECT_STREQ(entityState(p, idOf(t)), "unoccupied");
  ASSERT_EQ(entityContents(p, idOf(b)).size(), 1u);
  EXPECT_EQ(entityContents(p, idOf(b))[0].item, Handle<Item>(&ore));
  // A change shows at once to the scripts and reaches the tower after the join.
  setMonorailCars(p, idOf(t), 4);
  EXPECT_EQ(monorailCars(p, idOf(t)), 4);
  EXPECT_EQ(t.monorailTower().record->maxShipments, 1);
  // Applying writes the waiting limit of 4 to the tower and ends the use of the copy, so the next
  // reads see the live car 5 and the emptied belt.
  surface.panelView.apply(surface);
  EXPECT_EQ(t.monorailTower().record->maxShipments, 4);
  EXPECT_STREQ(entityState(p, idOf(t)), "occupied");
  EXPECT_TRUE(entityContents(p, idOf(b)).empty());
  game->singleStacks.clear();
}

TEST_F(ApiQueries, CapacitiesFollowTheUpgradesAndTheItemsStackSize) {
  ore.stackSize = 50;
  game->itemRedirect["ore"] = &ore;
  // The increments count stacks: 10 stacks of 50 make 500 for a warehouse, 2 of 50 make 100 for a
  // monorail. An unknown name holds 0.
  game->increments.warehouseCapacity = 10;
  game->increments.monorailCapacity = 2;
  EXPECT_EQ(warehouseCapacity(*game, "ore"), 500);
  EXPECT_EQ(monorailCapacity(*game, "ore"), 100);
  EXPECT_EQ(warehouseCapacity(*game, "no such item"), 0);
  game->increments = Increments{};
}

TEST(ApiNumbers, TruncateTowardZeroAndClampAtTheBounds) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    int32_t i32;
    uint32_t low32;
  };
  // Both drop the fraction, and NaN becomes 0. The first then clamps to the signed range, while
  // the second keeps the low 32 bits: 4294967303 clamps to 2147483647 but wraps to 7, and -2
  // becomes 0xFFFFFFFE.
  const Case cases[] = {
      {2.9, 2, 2},
      {-2.9, -2, 0xFFFFFFFEu},
      {0.0, 0, 0},
      {NAN, 0, 0},
      {4278190335.0, std::numeric_limits<int32_t>::max(), 4278190335u},
      {4294967296.0 + 7, std::numeric_limits<int32_t>::max(), 7},
      {-1e300, std::numeric_limits<int32_t>::min(), 0},
      {inf, std::numeric_limits<int32_t>::max(), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncInt32(c.in), c.i32) << c.in;
    EXPECT_EQ(truncLow32(c.in), c.low32) << c.in;
  }
}

}  // namespace
