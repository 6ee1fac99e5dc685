#include <gtest/gtest.h>

#include "content/game.h"
#include "world/machine-fixture.h"

// Machines trading with their belts, observed through where items end up.
struct IOStep : MachineTest {
  // A 3 x 3 machine centred on cell (x, y).
  Entity machine(Id id, Spec& spec, int x, int y) { return make(id, spec, pt(x + 0.5, y + 0.5)); }

  // Gives a machine of any trading kind items to send, and a belt to send them to.
  void giveOut(Entity e, Item& item, Id belt) {
    const Spec& s = e.spec();
    if (s.miner.has) {
      e.miner().record->stack = st(item, 5);
      e.miner().record->exporters.insert(belt);
    } else if (s.warehouse.has) {
      put(e.warehouse().record->stacks, item, 5);
      e.warehouse().record->exporters.insert(belt);
    } else {
      bool isCrafter = s.crafter.has;
      InputOutput& io = isCrafter ? e.crafter().record->io : e.monorailTower().record->io;
      put(io.outputs, item, 5);
      io.regen();
      (isCrafter ? e.crafter().record->exporters : e.monorailTower().record->exporters).insert(belt);
    }
  }
};

TEST_F(IOStep, KindsServeASharedBeltInTheirOrder) {
  struct Case {
    Spec* first;
    Spec* then;
  };
  for (Case c : {Case{&minerSpec, &crafter}, Case{&crafter, &towerSpec}, Case{&towerSpec, &warehouseSpec}}) {
    // The later kind has the lower id, so the order is the kinds', not the ids'.
    Entity late = machine(10, *c.then, 0, 4);
    Entity early = machine(30, *c.first, 0, 0);
    Entity b = beltAt(50, 0, 2, 0);
    giveOut(early, ore, 50);
    giveOut(late, plate, 50);
    surface.updateIO();
    EXPECT_EQ(itemOn(b), Handle<Item>(&ore)) << c.first->name;
    EXPECT_EQ(countIn(late.containing(), plate), 5);
    EXPECT_EQ(countIn(early.containing(), ore), c.first->miner.has ? 0 : 4);
    TearDown();
    SetUp();
  }
  EXPECT_EQ(ore.production.total, 2u);  // counted by the miner and the crafter, not the tower
}

TEST_F(IOStep, AWarehouseGivesBeforeItTakes) {
  Entity w = machine(10, warehouseSpec, 0, 0);
  Entity in = beltAt(20, 0, 2, 180);
  Entity out = beltAt(21, 0, -2, 180);
  WarehouseRecord& wr = *w.warehouse().record;
  wr.importers.insert(20);
  wr.exporters.insert(21);
  load(in, ore);

  surface.updateIO();
  EXPECT_FALSE(itemOn(in));
  EXPECT_FALSE(itemOn(out));
  EXPECT_EQ(countIn(wr.stacks.span(), ore), 1);

  surface.updateIO();
  EXPECT_EQ(itemOn(out), Handle<Item>(&ore));
  EXPECT_TRUE(wr.stacks.empty());
}

TEST_F(IOStep, AWarehouseStopsTakingAnItemAtItsCapacity) {
  Entity w = machine(10, warehouseSpec, 0, 0);
  Entity in = beltAt(20, 0, 2, 180);
  Entity out = beltAt(21, 0, -2, 180);
  WarehouseRecord& wr = *w.warehouse().record;
  wr.importers.insert(20);
  wr.exporters.insert(21);
  put(wr.stacks, ore, 500);  // 10 stacks of 50
  load(in, ore);
  load(out, plate);  // full: nothing goes out this tick

  surface.updateIO();
  EXPECT_EQ(itemOn(in), Handle<Item>(&ore));
  EXPECT_EQ(countIn(wr.stacks.span(), ore), 500);

  // It keeps exporting, and then takes the next one.
  out.belt().record->item = Handle<Item>();
  surface.updateIO();
  EXPECT_EQ(itemOn(out), Handle<Item>(&ore));
  EXPECT_FALSE(itemOn(in));
  EXPECT_EQ(countIn(wr.stacks.span(), ore), 500);
}

TEST_F(IOStep, ATowerTakesOneItemPerBeltUpToItsLimit) {
  Entity t = machine(10, towerSpec, 0, 0);
  Entity a = beltAt(20, 0, 2, 180);
  Entity b = beltAt(21, 2, 0, 90);
  Entity c = beltAt(22, -2, 0, 270);
  MonorailTowerRecord& tr = *t.monorailTower().record;
  for (Id id : {20, 21, 22}) tr.importers.insert(id);
  load(a, plate);
  load(b, plate);
  load(c, ore);
  put(tr.io.inputs, ore, 50);  // a stack of 50 at capacity 1
  tr.io.regen();

  surface.updateIO();
  EXPECT_FALSE(itemOn(a));
  EXPECT_FALSE(itemOn(b));
  EXPECT_EQ(itemOn(c), Handle<Item>(&ore));
  EXPECT_EQ(countIn(tr.io.inputs.span(), plate), 2);
  EXPECT_EQ(countIn(tr.io.view.containing.span(), plate), 2);
}

TEST_F(IOStep, SplittersTradeOnlyThroughTheirFiltersAndOutputs) {
  Entity w = machine(10, warehouseSpec, 0, 0);
  WarehouseRecord& wr = *w.warehouse().record;
  put(wr.stacks, ore, 5);
  put(wr.stacks, plate, 5);
  put(wr.stacks, gear, 5);
  // An exporter filtering plates only: offered plates although ore comes first.
  Entity out = beltAt(20, 0, -2, 180, &splitter);
  BeltSplitterRecord& filter = *out.beltSplitter().record;
  filter.left = Handle<Item>(&plate);
  filter.right = Handle<Item>(&plate);
  wr.exporters.insert(20);
  // An importer beside the warehouse whose allowed output points elsewhere.
  Entity in = beltAt(21, 2, 1, 0, &splitter);
  in.beltSplitter().record->straightAllow = true;
  in.beltSplitter().record->leftAllow = false;
  wr.importers.insert(21);
  load(in, gear);

  surface.updateIO();
  EXPECT_EQ(itemOn(out), Handle<Item>(&plate));
  EXPECT_EQ(itemOn(in), Handle<Item>(&gear));

  // Once the output that points in is allowed, the item goes in.
  in.beltSplitter().record->rightAllow = true;
  surface.updateIO();
  EXPECT_FALSE(itemOn(in));
  EXPECT_EQ(countIn(wr.stacks.span(), gear), 6);
}

TEST_F(IOStep, ACrafterSendsOutputsAndTakesWhatItRequests) {
  Entity c = machine(10, crafter, 0, 0);
  Entity in = beltAt(20, 0, 2, 180);
  Entity in2 = beltAt(21, 2, 0, 90);
  Entity out = beltAt(22, 0, -2, 180);
  CrafterRecord& cr = *c.crafter().record;
  cr.importers.insert(20);
  cr.importers.insert(21);
  cr.exporters.insert(22);
  put(cr.io.levels, ore, 2);
  put(cr.io.outputs, plate, 2);
  cr.io.regen();
  load(in, ore);
  load(in2, gear);  // not asked for: stays

  surface.updateIO();
  EXPECT_EQ(itemOn(out), Handle<Item>(&plate));
  EXPECT_FALSE(itemOn(in));
  EXPECT_EQ(itemOn(in2), Handle<Item>(&gear));
  EXPECT_EQ(countIn(cr.io.inputs.span(), ore), 1);
  EXPECT_EQ(countIn(cr.io.view.requesting.span(), ore), 1);
  EXPECT_EQ(countIn(cr.io.outputs.span(), plate), 1);
  EXPECT_EQ(plate.production.total, 1u);
  EXPECT_EQ(ore.consumption.total, 1u);
}

TEST_F(IOStep, MachinesMarkedForRemovalDoNotTrade) {
  Entity m = machine(30, minerSpec, 0, 0);
  Entity c = machine(10, crafter, 10, 0);
  Entity t = machine(40, towerSpec, 20, 0);
  Entity w = machine(5, warehouseSpec, 30, 0);
  Entity bm = beltAt(50, 0, -2, 180);
  Entity bc = beltAt(51, 10, -2, 180);
  Entity bt = beltAt(52, 20, -2, 180);
  Entity bw = beltAt(53, 30, -2, 180);
  Id belt = 50;
  for (Entity e : {m, c, t, w}) giveOut(e, ore, belt++);
  for (Entity e : {m, c, t, w}) e.hentity->state = Removing;

  surface.updateIO();
  for (Entity b : {bm, bc, bt, bw}) EXPECT_FALSE(itemOn(b)) << b.hentity->id;

  // A belt marked for removal is passed over too.
  m.hentity->state = Extant;
  bm.hentity->state = Removing;
  surface.updateIO();
  EXPECT_FALSE(itemOn(bm));
}
