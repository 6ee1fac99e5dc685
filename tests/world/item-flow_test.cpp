/*
 * Pins down how entities take, give up, report and ask for items, and how far along they say they
 * are. The tests work from plain stacks, through the views derived from an entity's inputs,
 * outputs and claims, to insert, remove, providing, requesting and accepting on whole entities.
 * They often write straight into records; views are derived data, so such writes are followed by
 * regen() before a view is read, while insert and remove bring the views up to date themselves.
 * Game-wide values such as the tick, the goals and the increments feed several results, so tests
 * set them first.
 */
#include <gtest/gtest.h>

#include "content/game.h"
#include "world/buffer.h"
#include "world/machine-fixture.h"

using ItemFlow = MachineTest;

// --- stacks and buffers --------------------------------------------------------

TEST_F(ItemFlow, StackFindTakesTheFirstPositiveStackOfTheItem) {
  // The ore entry with count 0 is skipped and the search stops at 7, never reaching 9. An absent
  // item and a null handle both give a stack without an item, so callers can test the item instead
  // of an iterator.
  std::vector<Stack> stacks{st(ore, 0), st(plate, 3), st(ore, 7), st(ore, 9)};
  EXPECT_EQ(Stack::find(stacks, Handle<Item>(&ore)).count, 7);
  EXPECT_EQ(Stack::find(stacks, Handle<Item>(&plate)).count, 3);
  EXPECT_FALSE(Stack::find(stacks, Handle<Item>(&gear)).item);
  EXPECT_FALSE(Stack::find(stacks, Handle<Item>()).item);
}

// What is taken is the smaller of held and wanted, and an entry that runs out is erased instead of
// staying at 0: 4 held less 10 wanted gives 4 and no entry, 10 less 3 gives 3 and leaves 7. A want
// of zero, of another item or of no item changes nothing.
TEST_F(ItemFlow, StackRemoveTakesUpToTheWantedCount) {
  struct Case {
    int held;
    Stack want;
    int taken;
    int left;  // -1: the entry is gone
  };
  for (Case c : {Case{4, st(ore, 10), 4, -1}, Case{10, st(ore, 3), 3, 7}, Case{5, st(ore, 5), 5, -1},
                 Case{5, st(ore, 0), 0, 5}, Case{5, st(plate, 2), 0, 5}, Case{5, Stack{{}, 2}, 0, 5}}) {
    kvset<Handle<Item>, Stack> bag;
    put(bag, ore, c.held);
    Stack taken = Stack::remove(bag, c.want);
    EXPECT_EQ(taken.count, c.taken) << c.held << " less " << c.want.count;
    if (c.taken) {
      EXPECT_EQ(taken.item, Handle<Item>(&ore));
    }
    if (c.left < 0)
      EXPECT_FALSE(bag.has(Handle<Item>(&ore)));
    else
      EXPECT_EQ(bag.find(Handle<Item>(&ore))->count, c.left);
  }
}

// Requesting is levels less promised less inputs: 10 - 3 - 2 = 5 ore. Providing is outputs less
// claimed, so 4 plates less 4 claimed leave no entry. Containing is inputs plus outputs, 2 + 1 = 3
// ore, and ignores claims: the 4 claimed plates still count.
TEST_F(ItemFlow, RegenDerivesTheThreeViews) {
  InputOutput io;
  put(io.levels, ore, 10);
  io.promised.push_back(Claim{7, st(ore, 3)});
  put(io.inputs, ore, 2);
  put(io.outputs, plate, 4);
  put(io.outputs, ore, 1);
  io.claimed.push_back(Claim{8, st(plate, 4)});
  io.claimed.push_back(Claim{8, st(gear, 1)});
  io.regen();
  EXPECT_EQ(io.view.requesting.size(), 1u);
  EXPECT_EQ(countIn(io.view.requesting.span(), ore), 5);
  EXPECT_EQ(io.view.providing.size(), 1u);  // plates all claimed, the gear claim drops out
  EXPECT_EQ(countIn(io.view.providing.span(), ore), 1);
  EXPECT_EQ(countIn(io.view.containing.span(), ore), 3);
  EXPECT_EQ(countIn(io.view.containing.span(), plate), 4);

  // put sets the count and does not add to it, so inputs are now 10 and the sum is 10 - 3 - 10 =
  // -3. A shortfall below zero must drop out of the view, not show up as a negative request.
  put(io.inputs, ore, 10);
  io.regen();
  EXPECT_TRUE(io.view.requesting.empty());
}

// --- insert and remove ------------------------------------------------------------

TEST_F(ItemFlow, AnEmptyBeltTakesOneItem) {
  Entity b = beltAt(10, 0, 0, 0);
  Stack rest = b.insert(st(ore, 5));
  EXPECT_EQ(rest.count, 4);
  EXPECT_EQ(rest.item, Handle<Item>(&ore));
  EXPECT_EQ(itemOn(b), Handle<Item>(&ore));
  EXPECT_EQ(b.belt().record->delay, 9);  // the start speed

  // An occupied belt hands the whole stack back and keeps its item.
  rest = b.insert(st(plate, 5));
  EXPECT_EQ(rest.count, 5);
  EXPECT_EQ(itemOn(b), Handle<Item>(&ore));

  Entity c = beltAt(11, 1, 0, 0);
  EXPECT_FALSE(c.insert(st(ore, 1)).item);  // all taken
  EXPECT_EQ(c.insert(st(plate, 0)).count, 0);
  EXPECT_EQ(itemOn(c), Handle<Item>(&ore));
}

TEST_F(ItemFlow, BeltDelayFollowsTheBeltSpeed) {
  struct Case {
    fixed speed;
    int delay;
  };
  Entity b = beltAt(10, 0, 0, 0);
  for (Case c : {Case{fixed::from_raw_value(6554), 9}, Case{fixed(0.125), 8}, Case{fixed(0.5), 2},
                 Case{fixed(0.75), 1}, Case{fixed(2), 1}}) {
    surface.game.increments.beltSpeed = c.speed;
    // The belt has to be emptied each round, since a full one would refuse the ore and keep the
    // previous delay.
    b.belt().record->item = Handle<Item>();
    b.insert(st(ore, 1));
    EXPECT_EQ(b.belt().record->delay, c.delay) << c.speed;
    EXPECT_EQ(b.belt().record->offset, fixed(0));
  }
}

// Warehouses and towers return everything offered through insert, so that call is no way to fill
// them.
TEST_F(ItemFlow, StoresKeepTheirOwnCounsel) {
  Entity w = make(10, warehouseSpec, pt(0, 0));
  Entity t = make(11, towerSpec, pt(10, 0));
  Entity c = make(12, crafter, pt(20, 0));
  EXPECT_EQ(w.insert(st(ore, 7)).count, 7);
  EXPECT_EQ(t.insert(st(ore, 7)).count, 7);
  EXPECT_TRUE(w.warehouse().record->stacks.empty());
  // A crafter takes everything, whatever its recipe asks for.
  EXPECT_FALSE(c.insert(st(ore, 7)).item);
  EXPECT_EQ(countIn(c.crafter().record->io.view.containing.span(), ore), 7);
}

// The level is a request, not a limit: after 4 of 10 the sink asks for 6, and it still swallows 20
// more, holding 24 and asking for nothing.
TEST_F(ItemFlow, ASinkTakesEverythingAndAsksForLess) {
  Entity s = make(10, sinkSpec, pt(0, 0));
  InputOnly& io = s.sink().record->io;
  put(io.levels, ore, 10);
  io.regen();
  EXPECT_EQ(s.requesting(Handle<Item>(&ore)), 10);
  EXPECT_FALSE(s.insert(st(ore, 4)).item);
  EXPECT_EQ(s.requesting(Handle<Item>(&ore)), 6);
  s.insert(st(ore, 20));
  EXPECT_TRUE(s.requesting().empty());
  EXPECT_EQ(countIn(s.containing(), ore), 24);
}

TEST_F(ItemFlow, RemoveTakesFromBeltsAndCrafterOutputsOnly) {
  Entity b = beltAt(10, 0, 0, 0);
  load(b, ore, 3);
  b.belt().record->offset = fixed(0.25);
  for (Stack wrong : {st(plate, 1), st(ore, 0), Stack{{}, 1}}) EXPECT_FALSE(b.remove(wrong).item);
  EXPECT_EQ(itemOn(b), Handle<Item>(&ore));
  // A belt holds a single item, so asking for 5 yields 1. Taking it resets the offset but leaves
  // the delay of 3, and that delay does not hold the removal back.
  Stack taken = b.remove(st(ore, 5));
  EXPECT_EQ(taken.count, 1);
  EXPECT_FALSE(itemOn(b));
  EXPECT_EQ(b.belt().record->offset, fixed(0));
  EXPECT_EQ(b.belt().record->delay, 3);

  Entity c = make(11, crafter, pt(10, 0));
  InputOutput& io = c.crafter().record->io;
  put(io.outputs, plate, 3);
  io.regen();
  EXPECT_EQ(c.remove(st(plate, 2)).count, 2);
  EXPECT_EQ(countIn(c.providing(), plate), 1);

  Entity w = make(12, warehouseSpec, pt(20, 0));
  put(w.warehouse().record->stacks, ore, 5);
  EXPECT_FALSE(w.remove(st(ore, 1)).item);
}

// --- what entities offer, want and take ----------------------------------------------

TEST_F(ItemFlow, ABeltOffersItsItemOnlyOnceItHasWaited) {
  // Until the delay reaches 0 the item shows in neither providing nor containing, although it is
  // already in the record.
  Entity b = beltAt(10, 0, 0, 0);
  EXPECT_TRUE(b.providing().empty());
  load(b, ore, 2);
  EXPECT_TRUE(b.providing().empty());
  EXPECT_TRUE(b.containing().empty());
  b.belt().record->delay = 0;
  std::span<const Stack> offer = b.providing();
  ASSERT_EQ(offer.size(), 1u);
  EXPECT_EQ(offer[0].item, Handle<Item>(&ore));
  EXPECT_EQ(offer[0].count, 1);
  // Straight out of the catalogue's single stacks: nothing is allocated.
  EXPECT_EQ(&offer[0], &*surface.game.singleStacks.find(Handle<Item>(&ore)));
}

TEST_F(ItemFlow, AcceptingByKind) {
  surface.game.increments.warehouseCapacity = 2;
  Entity b = beltAt(10, 0, 0, 0);
  Entity s = make(11, sinkSpec, pt(10, 0));
  Entity w = make(12, warehouseSpec, pt(20, 0));
  Entity c = make(13, crafter, pt(30, 0));
  Entity wifi = make(14, wifiSpec, pt(40, 0));
  Handle<Item> o(&ore), p(&plate);

  EXPECT_EQ(b.accepting(o), 1);
  load(b, plate);
  EXPECT_EQ(b.accepting(o), 0);

  // With no levels set a sink accepts one stack, 50 for ore; once it asks for plates, ore is
  // refused and only the requested 30 plates are accepted.
  EXPECT_EQ(s.accepting(o), 50);  // asks for nothing: a stack of anything
  put(s.sink().record->io.levels, plate, 30);
  s.sink().record->io.regen();
  EXPECT_EQ(s.accepting(o), 0);
  EXPECT_EQ(s.accepting(p), 30);

  put(w.warehouse().record->stacks, ore, 30);
  // Capacity is counted in stacks for each item separately: 2 x 50 - 30 = 70. Ore at its full 100
  // leaves the plates their own 2 x 100 = 200.
  EXPECT_EQ(w.accepting(o), 70);
  put(w.warehouse().record->stacks, ore, 100);
  EXPECT_EQ(w.accepting(o), 0);
  EXPECT_EQ(w.accepting(p), 200);

  // accepting follows the request, unlike a crafter's insert, which takes items nobody asked for.
  EXPECT_EQ(c.accepting(o), 0);
  put(c.crafter().record->io.levels, ore, 4);
  c.crafter().record->io.regen();
  EXPECT_EQ(c.accepting(o), 4);
  EXPECT_EQ(wifi.accepting(o), 0);
}

TEST_F(ItemFlow, ProgressByKind) {
  Entity c = make(10, crafter, pt(0, 0));
  CrafterRecord& cr = *c.crafter().record;
  cr.state = CrafterRecord::Loading;
  cr.ticksProgress = 30;
  cr.ticksTarget = 60;
  // Half the ticks are done, yet progress counts only while Crafting. Past the target, 90 of 60,
  // it is held at 1.
  EXPECT_EQ(c.progress(), fixed(0));
  cr.state = CrafterRecord::Crafting;
  EXPECT_EQ(c.progress(), fixed(0.5));
  cr.ticksProgress = 90;
  EXPECT_EQ(c.progress(), fixed(1));

  Entity m = make(11, minerSpec, pt(10, 0));
  MinerRecord& mr = *m.miner().record;
  mr.progress = 20;
  EXPECT_EQ(m.progress(), fixed(0));
  mr.state = MinerRecord::Excavating;
  EXPECT_EQ(m.progress(), fixed(20) / fixed(60));

  Entity d = make(12, dumpSpec, pt(20, 0));
  d.insert(st(ore, 23));
  // 23 items read as 0.3, which is the 3 left over after full tens, divided by 10.
  EXPECT_EQ(d.progress(), fixed(0.3));

  Entity w = make(13, wifiSpec, pt(30, 0));
  surface.game.tick = 125;
  // The tower's progress comes from the game tick alone: 125 mod 60 = 5.
  EXPECT_EQ(w.progress(), fixed(5) / fixed(60));
  surface.game.tick = 0;

  EXPECT_EQ(beltAt(14, 40, 0, 0).progress(), fixed(0));
}

TEST_F(ItemFlow, HubProgressIsTheDeliveredShareOfTheGoal) {
  Entity h = make(1, hub, pt(0, 0));
  surface.game.goals.push_back(Goal{});
  surface.game.current = surface.game.goals.size() - 1;
  surface.game.goal().stacks = {st(ore, 30), st(plate, 10)};
  h.insert(st(ore, 10));
  // The goal adds up to 30 + 10 = 40 items, so 10 ore make a quarter.
  EXPECT_EQ(h.progress(), fixed(0.25));
  // Gears are not in the goal but count all the same: 110 of 40 is capped at 1.
  h.insert(st(gear, 100));
  EXPECT_EQ(h.progress(), fixed(1));
  surface.game.goals.pop_back();
  surface.game.current = 0;
}

TEST_F(ItemFlow, BeamsReachOnlyPlasmaticEntitiesThroughTheCellsUnderThem) {
  auto light = [&](int x, int y, Beam b) {
    touched.push_back(CellCoord(x, y));
    const_cast<IndexCell*>(surface.indexCell(CellCoord(x, y)))->beams.set(b);
  };
  // A 2 x 2 entity over cells (0..1, 0..1), centred on (1, 1).
  light(0, 0, Beam::Red);
  light(1, 1, Beam::Blue);
  light(2, 1, Beam::Green);  // touches its edge only
  Entity p = make(10, plasmaSpec, pt(1, 1));
  BeamSet lit = p.beams();
  EXPECT_TRUE(lit.has(Beam::Red));
  EXPECT_TRUE(lit.has(Beam::Blue));
  EXPECT_FALSE(lit.has(Beam::Green));
  // The crafter covers the lit cell (0, 0) as well, but its spec is not plasmatic, so it reports
  // no beams.
  Entity c = make(11, crafter, pt(0.5, 0.5));
  EXPECT_EQ(c.beams().mask, 0);
}

// --- belts round a building -------------------------------------------------------------

TEST_F(ItemFlow, ScanFindsTheBeltsDeliveringAndCollecting) {
  // A 3 x 3 crafter over cells -1..1.
  Entity c = make(10, crafter, pt(0.5, 0.5));
  beltAt(20, 0, 2, 180);                 // points north into the crafter
  beltAt(21, 0, -2, 180);                // points away, its back cell inside
  beltAt(22, 2, 0, 0);                   // runs past the side
  beltAt(23, -2, 0, 0, &splitter);   // a splitter going south: back cell outside
  beltAt(24, 0, 3, 180);                 // too far away to be seen
  beltAt(25, 2, 1, 270, &splitter);  // going east: back cell inside
  vset<Id> importers, exporters;
  // A leftover id shows that scanIO replaces what the sets held: 99 must not survive into the
  // exporters.
  exporters.insert(99);
  c.scanIO(importers, exporters);
  EXPECT_EQ(std::vector<Id>(importers.begin(), importers.end()), (std::vector<Id>{20, 23}));
  EXPECT_EQ(std::vector<Id>(exporters.begin(), exporters.end()), (std::vector<Id>{21, 25}));
}
