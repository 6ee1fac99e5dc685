// Loading, dispatching and moving monorail cars in whole ticks.

#include <span>
#include <vector>

#include "monorail-fixture.h"

namespace {

std::vector<Id> carIds(const Surface& s) {
  std::vector<Id> out;
  for (Id id : s.pools.monorailCars.keys()) out.push_back(id);
  return out;
}

TEST_F(MonorailTest, ATowerLoadsOnlyInTheTickOfItsIdModuloSixty) {
  tower(0, 40);  // so that the sender's id is not the first
  MonorailTower a = tower(0, 0, east, "a", "b"), b = tower(20, 0, east, "b");
  ASSERT_TRUE(a.link(b));
  fill(a, 50);
  for (int i = 0; i < 60 && s.pools.monorailCars.empty(); i++) g.update();
  ASSERT_EQ(s.pools.monorailCars.size(), 1u);
  EXPECT_EQ(g.tick % 60, idOf(a) % 60);
  MonorailCar c = s.find(carIds(s).front()).monorailCar();
  EXPECT_EQ(c.record->controller, idOf(a));
  EXPECT_EQ(c.record->deliver, idOf(b));
  EXPECT_EQ(c.stack().item, ice);
  EXPECT_EQ(c.stack().count, 50);
  EXPECT_TRUE(a.record->io.inputs.empty());
  EXPECT_TRUE(b.record->shipments.has(idOf(c)));
}

TEST_F(MonorailTest, OnlyFullLoadsGoUnlessSendIsSet) {
  MonorailTower a = tower(0, 0, east, "a", "b"), b = tower(20, 0, east, "b");
  ASSERT_TRUE(a.link(b));
  fill(a, 49);
  run(61);
  EXPECT_TRUE(s.pools.monorailCars.empty());
  a.record->send = true;
  run(60);
  ASSERT_EQ(s.pools.monorailCars.size(), 1u);
  EXPECT_FALSE(a.record->send);
  EXPECT_EQ(s.find(carIds(s).front()).monorailCar().stack().count, 49);
}

TEST_F(MonorailTest, TheLargerFullStackGoesAloneAndAtMostOneLoad) {
  MonorailTower a = tower(0, 0, east, "a", "b"), b = tower(20, 0, east, "b");
  ASSERT_TRUE(a.link(b));
  Handle<Item> dirt = g.findItem("dirt");
  ASSERT_NE(dirt->stackSize, 120);
  a.record->io.inputs.insert(ice).count = 120;
  a.record->io.inputs.insert(dirt).count = dirt->stackSize;
  a.record->io.regen();
  run(60);
  ASSERT_EQ(s.pools.monorailCars.size(), 1u);
  Stack cargo = s.find(carIds(s).front()).monorailCar().stack();
  Handle<Item> larger = 120 > dirt->stackSize ? ice : dirt;
  EXPECT_EQ(cargo.item, larger);
  EXPECT_EQ(cargo.count, larger == ice ? 50 : dirt->stackSize);
}

TEST_F(MonorailTest, NoCarsWithoutATargetOrAnOpenReachableTower) {
  MonorailTower a = tower(0, 0, east, "a"), b = tower(20, 0, east, "b"), c = tower(40, 0, east, "c");
  ASSERT_TRUE(a.link(b));
  fill(a, 50);
  run(60);  // no target
  a.record->target = "nowhere";
  run(60);
  a.record->target = "c";  // not reachable
  run(60);
  a.record->target = "b";
  b.record->maxShipments = 0;  // full
  run(60);
  EXPECT_TRUE(s.pools.monorailCars.empty());
  EXPECT_EQ(Stack::find(a.record->io.inputs.span(), ice).count, 50);
  (void)c;
}

TEST_F(MonorailTest, TheTargetFewerHopsAwayGetsTheCar) {
  // Links by hand: loading looks at routes, not rails.
  MonorailTower a = tower(0, 0, east, "a", "t");
  MonorailTower near = tower(60, 60, east, "t");  // one hop, far away
  MonorailTower relay = tower(5, 0, east);
  MonorailTower far = tower(10, 0, east, "t");  // two hops, close by
  a.record->links.insert(idOf(relay));
  relay.record->links.insert(idOf(far));
  a.record->links.insert(idOf(near));
  fill(a, 50);
  run(60);
  ASSERT_EQ(s.pools.monorailCars.size(), 1u);
  EXPECT_EQ(s.find(carIds(s).front()).monorailCar().record->deliver, idOf(near));
  EXPECT_EQ(near.record->shipments.size(), 1u);
  EXPECT_TRUE(far.record->shipments.empty());
}

TEST_F(MonorailTest, MaxShipmentsOneLetsOneCarAtATimeBeBoundForATower) {
  MonorailTower a1 = tower(0, 0, east, "a1", "t"), a2 = tower(0, 10, east, "a2", "t");
  MonorailTower t = tower(60, 60, east, "t");
  a1.record->links.insert(idOf(t));
  a2.record->links.insert(idOf(t));
  fill(a1, 50);
  fill(a2, 50);
  run(60);
  EXPECT_EQ(s.pools.monorailCars.size(), 1u);
  EXPECT_EQ(t.record->shipments.size(), 1u);
  t.record->maxShipments = 2;
  run(60);
  EXPECT_EQ(s.pools.monorailCars.size(), 2u);
  EXPECT_EQ(t.record->shipments.size(), 2u);
}

TEST_F(MonorailTest, ACarWithoutARouteGoesOnTheEighteenHundredAndFirstTry) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  MonorailCar c = carAt(a, idOf(b));
  Id car = idOf(c);
  run(1800);
  ASSERT_TRUE(s.find(car));
  EXPECT_EQ(c.record->orphaned, 1800u);
  run(1);
  EXPECT_FALSE(s.find(car));
  EXPECT_EQ(a.record->car, 0u);
  run(1);
  EXPECT_TRUE(b.record->shipments.empty());
}

TEST_F(MonorailTest, ARouteFoundInBetweenResetsTheOrphanCount) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  MonorailCar c = carAt(a, idOf(b));
  run(100);
  EXPECT_EQ(c.record->orphaned, 100u);
  ASSERT_TRUE(a.link(b));
  run(1);
  EXPECT_EQ(c.record->orphaned, 0u);
  EXPECT_EQ(a.record->feeding, idOf(b));
}

TEST_F(MonorailTest, ACarDrivesAlongTheRailAndUnloadsAtItsDestination) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  ASSERT_TRUE(a.link(b));
  MonorailCar c = carAt(a, idOf(b), 50);
  Id car = idOf(c);
  run(1);
  // Dispatched and moved one step in the same tick.
  EXPECT_EQ(a.record->feeding, idOf(b));
  EXPECT_EQ(b.record->feeder, idOf(a));
  EXPECT_EQ(c.hentity->pos.x, g.increments.monorailSpeed);
  EXPECT_NEAR(double(c.hentity->pos.y), 0, 0.001);
  // The heading turns South onto the way travelled: East is -90.
  EXPECT_NEAR(double(c.hentity->dir), -90, 0.1);
  fixed last = c.hentity->pos.x;
  int ticks = 1;
  while (s.find(car) && ticks < 200) {
    run(1);
    ticks++;
    if (s.find(car)) {
      EXPECT_GE(c.hentity->pos.x, last);
      last = c.hentity->pos.x;
    }
  }
  EXPECT_FALSE(s.find(car));
  EXPECT_NEAR(ticks, 101, 1);  // 20 units at 0.2, then the unloading tick
  EXPECT_EQ(received(b), 50);
  EXPECT_EQ(a.record->car, 0u);
  EXPECT_EQ(b.record->car, 0u);
  EXPECT_EQ(b.record->feeder, 0u);
  EXPECT_TRUE(b.record->shipments.empty());
}

TEST_F(MonorailTest, AnArrivingCarWaitsWhileItsItemIsStillThere) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  ASSERT_TRUE(a.link(b));
  b.record->io.outputs.insert(ice).count = 1;
  b.record->io.regen();
  MonorailCar c = carAt(a, idOf(b), 50);
  run(150);
  ASSERT_TRUE(s.find(idOf(c)));
  EXPECT_EQ(b.record->car, idOf(c));
  EXPECT_EQ(c.hentity->pos, b.hentity->pos);
  EXPECT_EQ(received(b), 1);
  Stack::remove(b.record->io.outputs, {ice, 1});
  run(1);
  EXPECT_FALSE(s.find(idOf(c)));
  EXPECT_EQ(received(b), 50);
}

TEST_F(MonorailTest, ACarPassesARelayAndRollsOnThroughIt) {
  MonorailTower a = tower(0, 0), relay = tower(20, 0), b = tower(40, 0);
  ASSERT_TRUE(a.link(relay));
  ASSERT_TRUE(relay.link(b));
  MonorailCar c = carAt(a, idOf(b), 50);
  Id car = idOf(c);
  int ticks = 0;
  bool passed = false;
  while (s.find(car) && ticks < 400) {
    run(1);
    ticks++;
    if (relay.record->car == car) passed = true;
  }
  EXPECT_TRUE(passed);
  EXPECT_EQ(received(b), 50);
  EXPECT_LT(ticks, 220);
}

TEST_F(MonorailTest, ACarBoundForABackedUpTowerIsPulledBackUntilItClears) {
  MonorailTower a = tower(0, 0), b = tower(20, 0), c = tower(40, 0);
  ASSERT_TRUE(a.link(b));
  ASSERT_TRUE(b.link(c));
  // b holds a car that cannot unload while b's item is still there.
  b.record->io.outputs.insert(ice).count = 1;
  b.record->io.regen();
  MonorailCar waiting = carAt(b, idOf(b), 5);
  MonorailCar moving = carAt(a, idOf(c), 50);
  run(5);
  EXPECT_EQ(moving.hentity->pos, a.hentity->pos);
  EXPECT_EQ(a.record->feeding, 0u);
  EXPECT_EQ(b.record->feeder, 0u);
  Stack::remove(b.record->io.outputs, {ice, 1});
  run(2);  // b unloads; then a's car leaves
  EXPECT_FALSE(s.find(idOf(waiting)));
  EXPECT_EQ(a.record->feeding, idOf(b));
  EXPECT_NE(moving.hentity->pos, a.hentity->pos);
}

// A car at a junction whose next tower is busy looks for a way round it by
// traffic, at most once a minute and only where there is a choice.
TEST_F(MonorailTest, AtABusyJunctionACarTakesTheWayRoundOnceAMinute) {
  enum Block { Nothing, HeldCar, Reserved };
  struct Case {
    const char* what;
    Block block;
    bool fork;          // the junction links to both towers, not only the first
    int reroutedAgo;    // ticks since the car last looked, 0 for never
    bool viaOther;      // the car leaves towards the other tower
    bool waits;         // the car stays on the junction
    bool looks;         // the car searched by traffic in this tick
  } cases[] = {
      {"next tower free", Nothing, true, 0, false, false, false},
      {"next tower holds a car", HeldCar, true, 0, true, false, true},
      {"next tower reserved: traffic cannot help", Reserved, true, 0, false, true, true},
      {"no fork to choose", HeldCar, false, 0, false, true, false},
      {"looked 59 ticks ago", HeldCar, true, 59, false, true, false},
      {"looked 60 ticks ago", HeldCar, true, 60, true, false, true},
  };
  run(120);  // so that "never looked" is more than a minute ago
  double y = 0;
  for (const Case& c : cases) {
    y += 100;
    // j forks to a and b, both of which lead on to d.
    MonorailTower j = tower(0, y), a = tower(20, y - 8), b = tower(20, y + 8), d = tower(40, y);
    ASSERT_TRUE(a.link(d) && b.link(d)) << c.what;
    ASSERT_TRUE(j.link(a)) << c.what;
    ASSERT_TRUE(!c.fork || j.link(b)) << c.what;
    std::span<const Id> route = j.findRoute(idOf(d), MonorailTower::Direct);
    ASSERT_EQ(route.size(), 2u) << c.what;
    MonorailTower first = towerOf(s, route[0]), other = route[0] == idOf(a) ? b : a;
    if (!c.fork) {
      ASSERT_EQ(idOf(first), idOf(a));
    }

    if (c.block == HeldCar) {
      // A car that cannot unload while the tower still holds its item.
      first.record->io.outputs.insert(ice).count = 1;
      first.record->io.regen();
      carAt(first, idOf(first), 5);
    }
    if (c.block == Reserved) {
      MonorailTower from = tower(0, y + 40);
      from.record->links.insert(idOf(first));
      from.record->feeding = idOf(first);
      first.record->feeder = idOf(from);
    }
    MonorailCar car = carAt(j, idOf(d), 50);
    uint64_t looked = c.reroutedAgo ? g.tick + 1 - uint64_t(c.reroutedAgo) : 0;
    car.record->reroute = looked;
    run(1);

    Id expected = c.waits ? 0 : c.viaOther ? idOf(other) : idOf(first);
    EXPECT_EQ(j.record->feeding, expected) << c.what;
    EXPECT_EQ(car.record->reroute, c.looks ? g.tick : looked) << c.what;
    EXPECT_EQ(car.hentity->pos == j.hentity->pos, c.waits) << c.what;
  }
}

TEST_F(MonorailTest, DropRemovesTheHeldCarAndClearsItself) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  MonorailCar c = carAt(a, idOf(b));
  a.record->drop = true;
  run(1);
  EXPECT_FALSE(s.find(idOf(c)));
  EXPECT_FALSE(a.record->drop);
  EXPECT_EQ(a.record->car, 0u);
}

TEST_F(MonorailTest, RemovingATowerRemovesItsCarsAndTheCarsBoundForIt) {
  MonorailTower a = tower(0, 0), b = tower(20, 0), c = tower(40, 0), d = tower(60, 0);
  MonorailCar held = carAt(a, idOf(d));    // a goes: its car goes with it
  MonorailCar bound = carAt(b, idOf(c));   // c goes: the car bound for it goes
  Id heldId = idOf(held), boundId = idOf(bound);
  a.remove();
  c.remove();
  run(1);  // the towers go at the end of this tick
  run(1);  // the car step and the tidying see them gone
  EXPECT_FALSE(s.find(heldId));
  EXPECT_FALSE(s.find(boundId));
  EXPECT_EQ(b.record->car, 0u);
}

TEST_F(MonorailTest, ACarWhoseDestinationIdWentToAnotherKindIsRemoved) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  MonorailCar c = carAt(a, idOf(b));
  Id dest = idOf(b);
  s.destroy(b);
  s.pools.limbo.erase(dest);
  s.create(dest, g.getSpec("belt")).move(P2(fixed(5.5), fixed(30.5)), fixed(0));
  run(1);
  EXPECT_FALSE(s.find(idOf(c)));
  EXPECT_EQ(a.record->car, 0u);
}

TEST_F(MonorailTest, AStepWhoseRailIsGoneBlocksWithoutMakingARail) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  ASSERT_TRUE(a.link(b));
  MonorailCar c = carAt(a, idOf(b), 50);
  // The route is cached with the rail in place; then the rail goes as for a
  // link to a tower that was not Extant at the last relink.
  ASSERT_FALSE(a.findRoute(idOf(b), MonorailTower::Direct).empty());
  a.record->rails.erase(idOf(b));
  run(3);
  EXPECT_FALSE(a.record->rails.has(idOf(b)));
  EXPECT_EQ(a.record->feeding, 0u);
  EXPECT_EQ(b.record->feeder, 0u);
  EXPECT_EQ(c.hentity->pos, a.hentity->pos);
  EXPECT_EQ(c.record->orphaned, 0u);
}

// From a new world: a tower fed by hand sends a car to the other, which
// receives the load, and the car is gone.
TEST(MonorailWorld, ACarCarriesALoadBetweenTowersOfANewWorld) {
  Game& g = newGame();
  g.create();
  Surface& s = g.surface;
  s.chunkJobs.clear();  // the rest of the moon plays no part here
  Spec& towerSpec = g.getSpec("monorail_tower");
  Handle<Item> ice = g.findItem("ice");
  auto place = [&](double x, const char* name, const char* target) {
    Entity e = s.create(towerSpec);
    e.move(P2(fixed(x), fixed(-20)), fixed(east));
    MonorailTower t = e.monorailTower();
    t.record->name = name;
    t.record->target = target;
    return t;
  };
  MonorailTower a = place(-24, "mine", "depot"), b = place(0, "depot", "");
  ASSERT_TRUE(a.link(b));
  a.record->io.inputs.insert(ice).count = 100;
  a.record->io.regen();

  // b's receiving inventory is emptied by hand, as an exporter would.
  uint64_t started = g.tick;
  size_t mostCars = 0;
  int delivered = 0;
  while (delivered < 100 && g.tick < started + 600) {
    g.update();
    mostCars = std::max(mostCars, s.pools.monorailCars.size());
    delivered += Stack::remove(b.record->io.outputs, {ice, 100}).count;
    b.record->io.regen();
  }
  EXPECT_EQ(delivered, 100);
  EXPECT_EQ(mostCars, 1u);  // one car at a time, as b takes one shipment
  EXPECT_TRUE(a.record->io.inputs.empty());
  g.update();
  EXPECT_TRUE(s.pools.monorailCars.empty());
}

// Fifty cars under way while job A and the belt pass read the world.
TEST(MonorailTick, FiftyCarsMoveBesideTheOtherJobs) {
  Game& g = newGame();
  Surface& s = g.surface;
  Spec& towerSpec = g.getSpec("monorail_tower");
  Handle<Item> ice = g.findItem("ice");
  std::vector<MonorailTower> senders;
  for (int row = 0; row < 50; row++) {
    std::string name = "r" + std::to_string(row);
    auto place = [&](int x) {
      Entity e = s.create(towerSpec);
      e.move(P2(fixed(x), fixed(-20 - 8 * row)), fixed(east));
      return e.monorailTower();
    };
    MonorailTower a = place(-30), b = place(-6);
    a.record->target = b.record->name = name;
    ASSERT_TRUE(a.link(b));
    a.record->io.inputs.insert(ice).count = 100;
    a.record->io.regen();
    senders.push_back(a);
  }
  auto readWorld = [&] {
    int64_t n = 0;
    for (Entity e : s.queryEntities(Shape(Box(P2(fixed(-64), fixed(-500)), P2(fixed(64), fixed(0))))))
      n += e.hentity->pos.x.raw_value() % 1000 + e.hentity->id;
    return n;
  };
  int64_t readsA = 0, readsBelts = 0;
  s.hooks.jobA = [&] { readsA += readWorld(); };
  s.hooks.belts = [&] { readsBelts += readWorld(); };
  for (int t = 0; t < 100; t++) g.update();
  ASSERT_EQ(s.pools.monorailCars.size(), 50u);
  size_t underway = 0;
  for (MonorailTower a : senders)
    if (MonorailCar c = s.find(a.record->car).monorailCar(); c.hentity->pos != a.hentity->pos) underway++;
  EXPECT_EQ(underway, 50u);
  for (int t = 0; t < 60; t++) g.update();
  s.hooks = {};
  EXPECT_EQ(readsA, readsBelts);
  EXPECT_LT(s.pools.monorailCars.size(), 50u);  // the first have arrived
}

}  // namespace

namespace {

// Scripts run in job A beside the monorail job: a limit they set waits
// until the jobs are over and the monorail job sees it the next tick.
TEST_F(MonorailTest, AScriptsMaxShipmentsTakesEffectBetweenTicks) {
  MonorailTower a = tower(0, 0), b = tower(20, 0);
  std::vector<int32_t> seenByB;
  s.hooks.jobA = [&] {
    if (g.tick == 1) s.panelView.setMaxShipments(s, idOf(b), 3);
    if (g.tick == 2) s.panelView.setMaxShipments(s, idOf(b), 0);
  };
  s.hooks.jobB = [&] { seenByB.push_back(b.record->maxShipments); };
  run(3);
  s.hooks = {};
  EXPECT_EQ(seenByB, (std::vector<int32_t>{1, 3, 0}));
  // Between ticks the change is made at once.
  s.panelView.setMaxShipments(s, idOf(b), 2);
  EXPECT_EQ(b.record->maxShipments, 2);
  EXPECT_EQ(a.record->maxShipments, 1);
}

}  // namespace
