/*
 * Checks the geometry that ties a belt to its neighbours and what machines make of it. The first
 * tests turn a position and heading into the cells a belt takes from and hands to; later ones use
 * the same rule to decide which belts a miner or warehouse trades with. Each test builds its own
 * small layout in the fixture's surface, then reads results from the records that the handles
 * point to. The last test covers what a crafter drops when its recipe is set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "world/machine-fixture.h"

using BeltCells = MachineTest;

// Copies the cells into a vector so that a test compares their order and number as well as their
// values.
static std::vector<CellCoord> cells(const minivec<CellCoord, 3>& v) { return {v.begin(), v.end()}; }

TEST_F(BeltCells, CellsAroundABeltFollowItsHeading) {
  Belt b = beltAt(10, 3, 4, 0).belt();
  EXPECT_EQ(b.cellCoord(), CellCoord(3, 4));
  EXPECT_EQ(b.deliverCellCoord(), CellCoord(3, 5));
  EXPECT_EQ(b.deliver(), pt(3.5, 5.5));
  EXPECT_EQ(b.collect(), pt(3.5, 3.5));
  // The order is behind, right, left. Heading 0 runs toward +y, so right is (2, 4) and left is (4,
  // 4).
  EXPECT_EQ(cells(b.feederCells()), (std::vector<CellCoord>{{3, 3}, {2, 4}, {4, 4}}));
  EXPECT_EQ(cells(b.feedingCells()), (std::vector<CellCoord>{{3, 5}}));

  // For a splitter the side cells are outputs: it takes only from behind and hands out straight,
  // right, left.
  Belt s = beltAt(11, 3, 4, 0, &splitter).belt();
  EXPECT_EQ(cells(s.feederCells()), (std::vector<CellCoord>{{3, 3}}));
  EXPECT_EQ(cells(s.feedingCells()), (std::vector<CellCoord>{{3, 5}, {2, 4}, {4, 4}}));

  EXPECT_TRUE(beltAt(12, 6, 4, 0, &launcher).belt().feedingCells().empty());
}

TEST_F(BeltCells, DirectionsRoundToWholeDegreesBeforeTheQuadrant) {
  struct Case {
    double dir;
    CellCoord deliver;
  };
  Id id = 10;
  // 315 still falls in the quadrant that delivers toward +x, and -90 lands there too.
  for (Case c : {Case{44.6, {0, 1}}, Case{45.5, {0, 1}}, Case{90, {-1, 0}}, Case{180, {0, -1}}, Case{315, {1, 0}},
                 Case{-90, {1, 0}}}) {
    Belt b = beltAt(id, int(id), 0, c.dir).belt();
    // Each belt stands in the column of its id, so the expected offset is shifted: belt 12 at 90
    // degrees delivers to (11, 0).
    CellCoord want(c.deliver.x + int(id), c.deliver.y);
    EXPECT_EQ(b.deliverCellCoord(), want) << c.dir;
    ++id;
  }
}

TEST_F(BeltCells, RemoveTakesOnlyTheBeltsOwnItem) {
  Belt b = beltAt(10, 0, 0, 0).belt();
  load(b, ore, 4);
  b.record->offset = fixed(0.5);
  // A different item, a zero count and an empty stack each take nothing and leave the ore in
  // place.
  for (Stack wrong : {st(plate, 1), st(ore, 0), Stack{}}) EXPECT_FALSE(b.remove(wrong).item);
  EXPECT_EQ(itemOn(b), Handle<Item>(&ore));
  Stack taken = b.remove(st(ore, 3));
  EXPECT_EQ(taken.item, Handle<Item>(&ore));
  // A belt holds a single item, so asking for 3 yields 1. Taking it resets the offset but leaves
  // the delay.
  EXPECT_EQ(taken.count, 1);
  EXPECT_FALSE(itemOn(b));
  EXPECT_EQ(b.record->offset, fixed(0));
  EXPECT_EQ(b.record->delay, 4);
}

TEST_F(BeltCells, SplitterFiltersAreDistinctStraightRightLeft) {
  BeltSplitter s = beltAt(10, 0, 0, 0, &splitter).beltSplitter();
  EXPECT_TRUE(s.filters().empty());
  s.record->left = s.record->right = s.record->straight = Handle<Item>(&ore);
  EXPECT_EQ(s.filters().size(), 1u);
  s.record->left = Handle<Item>(&gear);
  s.record->straight = Handle<Item>();
  s.record->right = Handle<Item>(&plate);
  EXPECT_EQ(s.left(), Handle<Item>(&gear));
  EXPECT_FALSE(s.straight());
  EXPECT_EQ(s.right(), Handle<Item>(&plate));
  // The unset straight filter is skipped, so right's plate comes before left's gear.
  auto f = s.filters();
  EXPECT_EQ(std::vector<Handle<Item>>(f.begin(), f.end()),
            (std::vector<Handle<Item>>{Handle<Item>(&plate), Handle<Item>(&gear)}));
}

TEST_F(BeltCells, ASplitterDeliversIntoABoxOnlyThroughAnAllowedOutput) {
  // Heading south at (0, 0): straight (0, 1), right (-1, 0), left (1, 0).
  BeltSplitter s = beltAt(10, 0, 0, 0, &splitter).beltSplitter();
  // The output centres are (0.5, 1.5), (-0.5, 0.5) and (1.5, 0.5). Each box contains one; the
  // first has the other two on its corners.
  Box straight(pt(-0.5, 0.5), pt(1.5, 2)), right(pt(-2, -0.5), pt(0, 1)), left(pt(1, 0), pt(2, 1));
  for (const Box& b : {straight, right, left}) EXPECT_FALSE(s.deliveringTo(b));
  s.record->straightAllow = true;
  EXPECT_TRUE(s.deliveringTo(straight));
  EXPECT_FALSE(s.deliveringTo(right));
  s.record->rightAllow = s.record->leftAllow = true;
  EXPECT_TRUE(s.deliveringTo(right));
  EXPECT_TRUE(s.deliveringTo(left));
  // The cell centre must lie strictly inside.
  EXPECT_FALSE(s.deliveringTo(Box(pt(1.5, 0), pt(2, 1))));
}

TEST_F(BeltCells, QueryBeltsYieldsTheBeltsInTheCellsUnderAShapeRowByRow) {
  beltAt(10, 1, 1, 0);
  beltAt(11, 0, 1, 0);
  beltAt(12, 1, 0, 0);
  beltAt(13, 5, 5, 0);
  make(14, crafter, pt(0.5, 0.5));
  setCell(CellCoord(0, 0), 14);  // something that is not a belt
  Entity gone = beltAt(15, 0, -1, 0);
  gone.hentity->state = Removing;  // still a belt to the query
  std::vector<Id> got;
  for (Belt b : surface.queryBelts(box(-0.5, -1.5, 1.5, 1.5))) {
    EXPECT_TRUE(b.record);
    got.push_back(b.hentity->id);
  }
  // Rows go by rising y, then rising x: (0, -1), (1, 0), (0, 1), (1, 1). Belt 13 lies outside the
  // box.
  EXPECT_EQ(got, (std::vector<Id>{15, 12, 11, 10}));
}

// --- the machines' own scans and settings ------------------------------------------------

TEST_F(BeltCells, AMinerExportsToTheBeltsTakingFromInsideIt) {
  Miner m = make(10, minerSpec, pt(0.5, 0.5)).miner();
  beltAt(20, 0, -2, 180);  // points away, its back cell inside
  beltAt(21, 0, 2, 180);   // points into the miner
  // Its back cell (1, 0) is inside the miner, so only the Removing state keeps it out.
  Entity gone = beltAt(22, 2, 0, 270);
  gone.hentity->state = Removing;
  // An id left from before must vanish, since the scan replaces the set rather than adding to it.
  m.record->exporters.insert(99);
  m.scanIO();
  EXPECT_EQ(std::vector<Id>(m.record->exporters.begin(), m.record->exporters.end()), (std::vector<Id>{20}));
}

TEST_F(BeltCells, AWarehouseSortsItsBeltsIntoImportersAndExporters) {
  Warehouse w = make(10, warehouseSpec, pt(0.5, 0.5)).warehouse();
  beltAt(20, 0, 2, 180);                 // into it
  beltAt(21, 0, -2, 180);                // out of it
  beltAt(22, -2, 0, 0);                  // past it
  beltAt(23, 2, 1, 270, &splitter);  // back cell inside: an exporter
  // Its right output cell (1, -1) is inside, which is enough to import even though no output has
  // been allowed.
  beltAt(24, 2, -1, 0, &splitter);   // back cell outside: an importer
  w.scanIO();
  EXPECT_EQ(std::vector<Id>(w.record->importers.begin(), w.record->importers.end()), (std::vector<Id>{20, 24}));
  EXPECT_EQ(std::vector<Id>(w.record->exporters.begin(), w.record->exporters.end()), (std::vector<Id>{21, 23}));
}

TEST_F(BeltCells, SettingARecipeEmptiesTheCrafter) {
  Crafter c = make(10, crafter, pt(0.5, 0.5)).crafter();
  CrafterRecord& r = *c.record;
  put(r.io.inputs, ore, 3);
  put(r.io.outputs, plate, 2);
  put(r.io.levels, ore, 4);
  r.io.promised.push_back(Claim{3, st(ore, 1)});
  r.io.claimed.push_back(Claim{3, st(plate, 1)});
  r.io.regen();
  r.state = CrafterRecord::Crafting;
  r.ticksProgress = 5;
  r.ticksTarget = 9;
  r.productivity = fixed(0.5);
  Recipe recipe;
  c.recipe(Handle<Recipe>(&recipe));
  EXPECT_EQ(c.recipe(), Handle<Recipe>(&recipe));
  EXPECT_TRUE(r.io.inputs.empty() && r.io.outputs.empty() && r.io.levels.empty());
  EXPECT_TRUE(r.io.promised.empty() && r.io.claimed.empty());
  EXPECT_TRUE(r.io.view.providing.empty() && r.io.view.requesting.empty() && r.io.view.containing.empty());
  EXPECT_EQ(r.state, CrafterRecord::Idle);
  EXPECT_EQ(r.ticksProgress, 0u);
  EXPECT_EQ(r.ticksTarget, 0u);
  // Productivity survives the change, unlike the progress and target.
  EXPECT_EQ(r.productivity, fixed(0.5));
  // An empty handle is accepted and leaves the crafter without a recipe.
  c.recipe(Handle<Recipe>());
  EXPECT_FALSE(c.recipe());
}
