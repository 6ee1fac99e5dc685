#include <gtest/gtest.h>

#include <vector>

#include "content/game.h"
#include "machines/work-fixture.h"

// The hub and dumps taking items off the belts that end in them.
struct Intake : WorkTest {
  // The hub at the origin over cells -2..1 both ways, wanting 50 ore.
  Entity makeHub() {
    Entity h = make(1, hub, pt(0, 0));
    surface.game.goals.push_back(Goal{});
    surface.game.current = 0;
    surface.game.goal().stacks = {st(ore, 50), st(plate, 0)};
    return h;
  }
  Hub hubOf(Entity h) { return Hub{h, Handle<HubRecord>(surface.pools.hub.get())}; }
  static std::vector<Id> ids(const vset<Id>& s) { return {s.begin(), s.end()}; }
};

TEST_F(Intake, TheHubTakesGoalItemsAndAutomationItemsOnly) {
  gear.category = Item::Category::Automation;
  Entity h = makeHub();
  Entity fromNorth = beltAt(10, 0, -3, 0);  // into the hub
  Entity fromSouth = beltAt(11, -1, 2, 180);
  Entity fromEast = beltAt(12, 2, 0, 90);
  Entity past = beltAt(13, 2, 1, 0);       // runs along its side
  Entity empty = beltAt(14, -3, -1, 270);  // into it, carrying nothing
  load(fromNorth, ore, 3);                  // just put there: taken all the same
  load(fromSouth, gear);
  load(fromEast, plate);  // the goal asks for none
  load(past, ore);
  hubOf(h).updateIO();

  EXPECT_FALSE(itemOn(fromNorth));
  EXPECT_FALSE(itemOn(fromSouth));
  EXPECT_EQ(itemOn(fromEast), Handle<Item>(&plate));
  EXPECT_EQ(itemOn(past), Handle<Item>(&ore));
  EXPECT_EQ(countIn(h.containing(), ore), 1);
  EXPECT_EQ(countIn(h.containing(), gear), 1);
  EXPECT_EQ(countIn(h.containing(), plate), 0);
  EXPECT_EQ(ids(surface.pools.hub->importers), (std::vector<Id>{10, 11, 12, 14}));
  (void)empty;

  // One item per belt per tick; the unwanted one stays put.
  load(fromNorth, ore);
  fromSouth.hentity->state = Removing;
  load(fromSouth, ore);
  hubOf(h).updateIO();
  EXPECT_EQ(countIn(h.containing(), ore), 2);
  EXPECT_EQ(itemOn(fromSouth), Handle<Item>(&ore));
  EXPECT_EQ(itemOn(fromEast), Handle<Item>(&plate));
  EXPECT_EQ(ids(surface.pools.hub->importers), (std::vector<Id>{10, 12, 14}));
}

TEST_F(Intake, TheSurfaceStepTradesWithTheHubFirst) {
  Entity h = makeHub();
  Entity in = beltAt(10, 0, -3, 0);
  load(in, ore);
  surface.updateIO();
  EXPECT_FALSE(itemOn(in));
  EXPECT_EQ(countIn(h.containing(), ore), 1);
}

TEST_F(Intake, ADumpDestroysOneItemPerBeltEndingInIt) {
  Entity d = make(5, dumpSpec, pt(10.5, 0.5));  // cells 9..11
  Entity a = beltAt(10, 10, -2, 0);
  Entity b = beltAt(11, 12, 0, 90);
  Entity away = beltAt(12, 10, 2, 0);  // leaves from beside it
  load(a, gear, 4);
  load(b, plate);
  load(away, ore);
  surface.updateIO();
  EXPECT_FALSE(itemOn(a));
  EXPECT_FALSE(itemOn(b));
  EXPECT_EQ(a.belt().record->offset, fixed(0));
  EXPECT_EQ(itemOn(away), Handle<Item>(&ore));
  EXPECT_EQ(countIn(d.containing(), gear) + countIn(d.containing(), plate), 2);  // counted, never given back
  EXPECT_TRUE(d.providing().empty());

  d.hentity->state = Removing;
  load(a, gear);
  surface.updateIO();
  Dump{d, Handle<DumpRecord>(surface.pools.dumps.find(5))}.updateIO();
  EXPECT_EQ(itemOn(a), Handle<Item>(&gear));
}

TEST_F(Intake, ASinkKeepsEverythingAndNeverAsksForLessThanNothing) {
  Entity s = make(5, sinkSpec, pt(10.5, 0.5));
  SinkRecord& r = *s.sink().record;
  put(r.io.levels, ore, 5);
  r.io.regen();
  EXPECT_EQ(s.accepting(Handle<Item>(&ore)), 5);
  EXPECT_TRUE(s.insert(st(ore, 1000)).empty());
  EXPECT_TRUE(s.insert(st(gear, 7)).empty());
  EXPECT_EQ(countIn(s.containing(), ore), 1000);
  EXPECT_EQ(countIn(s.containing(), gear), 7);
  EXPECT_TRUE(s.requesting().empty());
}

TEST_F(Intake, AWarehouseListsItsStacksInItemOrder) {
  Warehouse w = make(5, warehouseSpec, pt(10.5, 0.5)).warehouse();
  put(w.record->stacks, gear, 2);
  put(w.record->stacks, ore, 7);
  std::vector<Handle<Item>> items;
  for (const Stack& s : w.stacks()) items.push_back(s.item);
  // Fields are laid out in declaration order, so ore sorts first.
  EXPECT_EQ(items, (std::vector<Handle<Item>>{Handle<Item>(&ore), Handle<Item>(&gear)}));
}
