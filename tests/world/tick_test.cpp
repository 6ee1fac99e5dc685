// The tick drivers: phase order, the scheduled log, chunk jobs, autosave,
// the goal check, and the deferred edits of the parallel part.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "content/game.h"
#include "content/new-game.h"
#include "content/item.h"
#include "content/spec.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "scripting/api-queries.h"
#include "world/sound.h"
#include "world/surface.h"

namespace {

Game& gameWithCrew(size_t threads) {
  game = std::make_unique<Game>(threads);
  game->init();
  return *game;
}

// Collects names from several threads.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> names;
  void operator()(std::string_view name) {
    std::lock_guard lock(mutex);
    names.emplace_back(name);
  }
  size_t at(std::string_view name) const {
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
  }
};

TEST(TickPhases, RunInTheirOrderAroundTheParallelPart) {
  Game& g = newGame();
  Surface& s = g.surface;
  Recorder rec;
  s.hooks.phase = [&](std::string_view p) { rec(p); };
  s.hooks.jobA = [&] { rec("jobA"); };
  s.hooks.jobB = [&] { rec("jobB"); };
  s.hooks.belts = [&] { rec("beltsHook"); };
  g.update();

  std::vector<std::string> tickThread;
  for (auto& n : rec.names)
    if (n != "jobA" && n != "jobB") tickThread.push_back(n);
  std::vector<std::string> rebuilds = {"rebuildBelts", "rebuildBeams", "rebuildMonorails", "rebuildWifi",
                                       "rebuildCables"};
  std::vector<std::string> want = {"limbo", "chunkJobs"};
  want.insert(want.end(), rebuilds.begin(), rebuilds.end());
  for (auto n : {"chunks", "wifiNetworks", "cableNetworks", "io", "fork", "belts", "beltsHook", "join",
                 "deferred", "removing"})
    want.push_back(n);
  want.insert(want.end(), rebuilds.begin(), rebuilds.end());
  EXPECT_EQ(tickThread, want);

  // Both jobs ran inside the parallel part.
  for (auto job : {"jobA", "jobB"}) {
    EXPECT_GT(rec.at(job), rec.at("fork"));
    EXPECT_LT(rec.at(job), rec.at("deferred"));
  }
  // Every update series moved on by one tick; no render series did.
  s.stats.eachUpdate([](TimeSeries<uint64_t>& series) { EXPECT_EQ(series.tick, 1u); });
  s.stats.eachRender([](TimeSeries<uint64_t>& series) { EXPECT_EQ(series.tick, 0u); });
}

TEST(TickPhases, RebuildFlagsAreHandledBeforeTheJobsAndAgainAfterRemoval) {
  Game& g = newGame();
  Surface& s = g.surface;
  s.rebuild.monorails = true;
  s.indexes.monorailRoutes[3][4] = {3, 4};
  bool routesDroppedBeforeJobs = false;
  s.hooks.jobB = [&] { routesDroppedBeforeJobs = s.indexes.monorailRoutes.empty() && !s.rebuild.monorails; };
  // Raised during the parallel part: picked up by the second round.
  s.hooks.belts = [&] { s.rebuild.beams = s.rebuild.wifi = s.rebuild.cables = s.rebuild.belts = true; };
  g.update();
  EXPECT_TRUE(routesDroppedBeforeJobs);
  EXPECT_FALSE(s.rebuild.belts || s.rebuild.beams || s.rebuild.monorails || s.rebuild.wifi || s.rebuild.cables);
}

TEST(TickPhases, AnErrorInTheBeltPassStillWaitsForBothJobs) {
  Game& g = newGame();
  Surface& s = g.surface;
  std::atomic<int> finished = 0;
  auto slowJob = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished++;
  };
  s.hooks.jobA = slowJob;
  s.hooks.jobB = slowJob;
  s.hooks.belts = [] { throw std::runtime_error("belt"); };
  EXPECT_THROW(g.update(), std::runtime_error);
  EXPECT_EQ(finished, 2);
}

TEST(TickPhases, SignalsSentLastTickBecomeReadable) {
  Game& g = newGame();
  Surface& s = g.surface;
  s.indexes.wifiNetworks.emplace_back().nextSignals["iron"] = 3;
  s.indexes.cableNetworks.emplace_back().nextSignals["copper"] = 5;
  g.update();
  EXPECT_EQ(*s.indexes.wifiNetworks[0].signals.find("iron"), 3);
  EXPECT_TRUE(s.indexes.wifiNetworks[0].nextSignals.empty());
  EXPECT_EQ(*s.indexes.cableNetworks[0].signals.find("copper"), 5);
  g.update();
  EXPECT_TRUE(s.indexes.wifiNetworks[0].signals.empty());
}

TEST(TickLog, DueLinesMoveAtTheirTickInTheirOrder) {
  Game& g = newGame();
  g.log = {{5, "old"}};
  // Many lines due together, so an unstable sort would be caught reordering them.
  for (int i = 0; i < 100; i++) g.logAt.push_back({uint64_t(i % 2 ? 120 : 121), std::to_string(i)});
  g.logAt.push_back({130, "later"});
  g.tick = 118;

  g.update();
  ASSERT_EQ(g.log.size(), 1u);

  g.update();  // tick 120
  ASSERT_EQ(g.log.size(), 51u);
  for (int i = 0; i < 50; i++) {
    EXPECT_EQ(g.log[1 + i].stamp, 120u);
    EXPECT_EQ(g.log[1 + i].text, std::to_string(2 * i + 1));
  }
  ASSERT_EQ(g.logAt.size(), 51u);
  EXPECT_EQ(g.logAt.front().text, "0");

  // Lines written in between with the same stamp keep their place too.
  g.log.push_back({121, "written"});
  g.update();  // tick 121
  ASSERT_EQ(g.log.size(), 102u);
  EXPECT_EQ(g.log[51].text, "written");
  for (int i = 0; i < 50; i++) EXPECT_EQ(g.log[52 + i].text, std::to_string(2 * i));
  ASSERT_EQ(g.logAt.size(), 1u);
  EXPECT_EQ(g.logAt.front().text, "later");
}

TEST(TickChunkJobs, FourChunksATickOldestFirst) {
  Game& g = newGame();
  Surface& s = g.surface;
  std::vector<ChunkCoord> queued = {{5, 5}, {-3, 2}, {7, -1}, {0, 9}, {2, 2}};
  s.chunkJobs = queued;
  g.update();
  for (int i = 0; i < 4; i++) EXPECT_TRUE(s.pools.chunks.has(queued[i]));
  EXPECT_FALSE(s.pools.chunks.has(queued[4]));
  ASSERT_EQ(s.chunkJobs.size(), 1u);
  EXPECT_EQ(s.chunkJobs[0], queued[4]);
  g.update();
  EXPECT_TRUE(s.pools.chunks.has(queued[4]));
  EXPECT_TRUE(s.chunkJobs.empty());
}

TEST(TickAutosave, EveryEighteenThousandTicksNeverAtZero) {
  Game& g = newGame();
  g.autosaved = 7;  // stands for "not saved by these ticks"
  struct Case {
    uint64_t before;
    uint64_t autosaved;
  };
  for (Case c : {Case{0, 7}, Case{17998, 7}, Case{17999, 18000}, Case{18000, 18000}, Case{35999, 36000},
                 Case{36000, 36000}}) {
    g.tick = c.before;
    g.update();
    EXPECT_EQ(g.tick, c.before + 1);
    EXPECT_EQ(g.autosaved, c.autosaved) << "tick " << g.tick;
  }
  // A counter that wraps round to 0 does not save.
  g.autosaved = 7;
  g.tick = std::numeric_limits<uint64_t>::max();
  g.update();
  EXPECT_EQ(g.tick, 0u);
  EXPECT_EQ(g.autosaved, 7u);
}

// The first goal that wants something, made current.
size_t goalWithStacks(Game& g) {
  for (size_t i = 0; i < g.goals.size(); i++)
    if (!g.goals[i].stacks.empty()) {
      g.toGoal(i);
      return i;
    }
  ADD_FAILURE() << "no goal wants anything";
  return 0;
}

TEST(TickGoal, MetAtSpeedFourResetsSpeedAndTakesTheStacksOut) {
  Game& g = newGame();
  Surface& s = g.surface;
  s.create(1, g.getSpec("hub"));
  size_t first = goalWithStacks(g);
  SinkRecord& sink = *s.pools.sinks.find(1);
  std::vector<Stack> wanted = g.goal().stacks;

  // One short of the first wanted stack: nothing happens.
  for (const Stack& w : wanted) sink.io.inputs.insert(w.item).count = w.count;
  sink.io.inputs.insert(wanted[0].item).count -= 1;
  g.speed = 4;
  g.update();
  EXPECT_EQ(g.current, first);
  EXPECT_EQ(g.speed, 4);

  // Everything plus two extra of the first item: met; the extra stays.
  sink.io.inputs.insert(wanted[0].item).count += 3;
  sink.io.levels.insert(wanted[0].item).count = wanted[0].count + 10;
  g.update();
  EXPECT_EQ(g.current, first + 1);
  EXPECT_TRUE(g.goals[first].met);
  EXPECT_EQ(g.speed, 1);
  ASSERT_EQ(sink.io.inputs.size(), 1u);
  EXPECT_EQ(sink.io.inputs.begin()->item, wanted[0].item);
  EXPECT_EQ(sink.io.inputs.begin()->count, 2);
  // The hub asks again for its levels less what it holds.
  ASSERT_EQ(sink.io.view.requesting.size(), 1u);
  EXPECT_EQ(sink.io.view.requesting.begin()->count, wanted[0].count + 8);
}

TEST(TickGoal, WorldWithoutAHubSkipsTheCheck) {
  Game& g = newGame();
  Surface& s = g.surface;
  // A goal that wants nothing would be met by any check that ran.
  g.goals[g.current].stacks.clear();
  size_t current = g.current;
  g.speed = 4;

  EXPECT_NO_THROW(g.update());  // no entity 1 at all
  Spec block;
  block.name = "block";
  block.select = Shape(Box(P2(fixed(-1), fixed(-1)), P2(fixed(1), fixed(1))));
  s.create(1, block);
  EXPECT_NO_THROW(g.update());  // entity 1 without a sink record
  EXPECT_EQ(g.current, current);
  EXPECT_EQ(g.speed, 4);
}

TEST(TickGoal, GoalWantingNothingIsMetByTheFirstCheck) {
  Game& g = newGame();
  g.surface.create(1, g.getSpec("hub"));
  size_t current = g.current;
  g.goals[current].stacks.clear();
  g.update();
  EXPECT_EQ(g.current, current + 1);
}

TEST(TickGoal, MeetingAGoalPlaysTheGoalSoundOnce) {
  static std::vector<size_t> played;
  played.clear();
  soundPlayer = [](size_t i) { played.push_back(i); };
  sounds.GoalMet = 3;
  Game& g = newGame();
  g.surface.create(1, g.getSpec("hub"));
  goalWithStacks(g);
  g.update();  // the hub holds nothing: no sound
  EXPECT_TRUE(played.empty());
  g.goals[g.current].stacks.clear();
  g.update();
  EXPECT_EQ(played, std::vector<size_t>{3});

  // Not loaded: nothing plays.
  sounds.GoalMet = 0;
  g.goals[g.current].stacks.clear();
  g.update();
  EXPECT_EQ(played.size(), 1u);
  soundPlayer = nullptr;
}

// --- deferred edits of the parallel part ------------------------------------

struct TickDeferred : ::testing::Test {
  Game& g = newGame();
  Surface& s = g.surface;
  Spec block;
  Spec& car = g.getSpec("monorail_car");

  TickDeferred() {
    block.name = "block";
    block.select = Shape(Box(P2(fixed(-0.5), fixed(-0.5)), P2(fixed(0.5), fixed(0.5))));
  }
};

TEST_F(TickDeferred, CreationTakesTheIdCreateWouldGive) {
  for (Id id : {1u, 2u, 3u, 5u}) s.create(id, block);
  s.pools.limbo[4] = 10;
  EXPECT_EQ(s.createLater(car), 6u);
  EXPECT_EQ(s.createLater(car), 7u);
  // Not made until the queue is applied.
  EXPECT_FALSE(s.find(6));
  s.applyDeferred();
  EXPECT_TRUE(s.find(6));
  EXPECT_TRUE(s.find(7));
  EXPECT_EQ(s.createLater(car), 8u);
  s.applyDeferred();

  // Past a full page: the next pages' first slots, one after another.
  for (Id id = 9; id < 64; id++) s.create(id, block);
  EXPECT_EQ(s.createLater(car), 64u);
  EXPECT_EQ(s.createLater(car), 65u);
  s.applyDeferred();
  EXPECT_EQ(s.create(block).hentity->id, 66u);
  EXPECT_TRUE((s.deferred.edits.empty() && s.deferred.reserved.empty()));
}

TEST_F(TickDeferred, EditsApplyInOrderAfterTheJoin) {
  s.create(1, block).move(P2(), fixed(0));
  Id made = 0;
  std::vector<bool> seenDuringTick;
  s.hooks.jobB = [&] {
    made = s.createLater(car, [](Entity e) { e.hentity->pos = P2(fixed(40), fixed(40)); });
    s.moveLater(made, P2(fixed(70), fixed(3)), fixed(90));
    s.removeLater(1);
  };
  // The others see the world as it was at the fork.
  s.hooks.belts = [&] { seenDuringTick = {bool(s.find(2)), s.find(1).hentity->state == Removing}; };
  g.update();
  s.hooks = {};

  EXPECT_EQ(made, 2u);
  EXPECT_EQ(seenDuringTick, (std::vector<bool>{false, false}));
  Entity e = s.find(made);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.hentity->pos, P2(fixed(70), fixed(3)));
  EXPECT_EQ(e.hentity->dir, fixed(90));
  // Indexed where it stands.
  EXPECT_TRUE(s.indexes.entities[(ChunkCoord{2, 0})].has(made));
  // The removal was marked before the removal phase of the same tick.
  EXPECT_FALSE(s.find(1));
  EXPECT_TRUE(s.pools.limbo.has(1));
}

TEST_F(TickDeferred, JobBChurnsCarsWhileTheOthersRead) {
  for (Id id = 1; id <= 20; id++) s.create(id, block).move(P2(fixed(int(id) * 3), fixed(0)), fixed(0));
  std::vector<Id> cars;
  uint64_t readsA = 0, readsBelts = 0;
  auto readWorld = [&] {
    uint64_t n = 0;
    for (Id id : s.pools.entities.indicesUsed())
      if (Entity e = s.find(id)) n += uint64_t(e.hentity->pos.x.raw_value() & 0xff);
    for (Entity e : s.queryEntities(Shape(Box(P2(fixed(-100), fixed(-100)), P2(fixed(100), fixed(100))))))
      n += e.hentity->id;
    return n;
  };
  s.hooks.jobA = [&] { readsA += readWorld(); };
  s.hooks.belts = [&] { readsBelts += readWorld(); };
  // Cars go when their tower does; this one stays.
  Id holder = s.create(g.getSpec("monorail_tower")).hentity->id;
  auto held = [holder](Entity e) { e.monorailCar().record->controller = holder; };
  s.hooks.jobB = [&] {
    // Make two cars, drive the rest, drop the oldest beyond eight.
    for (int i = 0; i < 2; i++) cars.push_back(s.createLater(car, held));
    for (size_t i = 0; i + 2 < cars.size(); i++)
      if (Entity e = s.find(cars[i])) s.moveLater(cars[i], e.hentity->pos + P2(fixed(1), fixed(0)), fixed(0));
    while (cars.size() > 8) {
      s.removeLater(cars.front());
      cars.erase(cars.begin());
    }
  };
  for (int t = 0; t < 100; t++) g.update();
  s.hooks = {};

  EXPECT_GT(readsA, 0u);
  EXPECT_EQ(readsA, readsBelts);
  EXPECT_EQ(s.pools.monorailCars.size(), 8u);
  for (Id id : cars) EXPECT_TRUE(s.find(id)) << id;
}

// --- same world, any crew ----------------------------------------------------

struct Snapshot {
  std::vector<std::tuple<Id, std::string, int64_t, int64_t, int64_t, uint32_t>> entities;
  std::vector<std::tuple<std::string, unsigned long long, unsigned long long>> items;
  std::vector<int> stock;  // what each sending tower has left, then what arrived
  std::vector<ChunkCoord> chunks;
  std::vector<std::tuple<uint32_t, std::string>> panels;  // colour and latest log line
  bool operator==(const Snapshot&) const = default;
};

Snapshot runWorld(size_t threads) {
  Game& g = gameWithCrew(threads);
  g.seed = 42;
  Surface& s = g.surface;
  s.seed = 42;
  s.rng = prng(42);
  s.create(1, g.getSpec("hub")).move(P2(), fixed(0));
  Spec& car = g.getSpec("monorail_car");
  // Scripted panels talking over cables in pairs and over no wifi, and one
  // beside a tower that reads it and sets its car limit.
  g.controlPanelAPI.scripts["talk.lua"] = ControlPanelAPI::Script{R"(
function main()
  local heard = api.lan_recv("n") + api.wifi_recv("n")
  api.lan_send("n", api.id() + api.tick() % 7)
  api.color(heard)
  if api.tick() % 50 == 0 then print(heard, api.tick()) end
end)", 1, false};
  g.controlPanelAPI.scripts["watch.lua"] = ControlPanelAPI::Script{R"(
function main()
  for _, id in ipairs(api.entities_adjacent()) do
    local n = api.monorail_cars(id)
    for _, c in pairs(api.entity_contents(id)) do n = n + c end
    api.monorail_cars(id, (n + api.tick()) % 4)
    api.color(n + 1)
  end
end)", 1, false};
  std::vector<ControlPanel> talkers;
  for (int i = 0; i < 30; i++) {
    ControlPanel p = s.create(g.getSpec("control_panel")).controlPanel();
    p.move(P2(fixed(10 + i % 6 * 3), fixed(10 + i / 6 * 3)), fixed(0));
    p.record->script = "talk.lua";
    if (i % 2) p.link(talkers.back());
    talkers.push_back(p);
  }
  // Machines too, so the IO step has records to walk.
  for (int i = 0; i < 10; i++)
    s.create(g.getSpec(i % 2 ? "washer" : "warehouse")).move(P2(fixed(-40 - i * 8), fixed(30)), fixed(0));
  // A monorail tower with a panel beside it, which sets its car limit.
  Entity tower = s.create(g.getSpec("monorail_tower"));
  tower.move(P2(fixed(-40), fixed(60)), fixed(0));
  ControlPanel watcher = s.create(g.getSpec("control_panel")).controlPanel();
  watcher.move(tower.hentity->pos + P2(fixed(2.5), fixed(0.5)), fixed(0));
  watcher.record->script = "watch.lua";
  const Id towerId = tower.hentity->id;
  EXPECT_TRUE(watcher.record->adjacent.has(towerId));
  s.chunkJobs = {{3, 3}, {3, 4}, {4, 3}, {-5, 0}, {0, -5}, {6, 6}};
  Item& ore = *g.items.vals().begin();
  Item& seenByB = *std::next(g.items.vals().begin());

  // Monorail: rows of sender, relay and receiver; every sender sends to
  // "dest", which only its own row's receiver is reachable by.
  Spec& towerSpec = g.getSpec("monorail_tower");
  Handle<Item> ice = g.findItem("ice");
  std::vector<MonorailTower> senders, receivers;
  for (int row = 0; row < 6; row++) {
    auto place = [&](int x, const char* name, const char* target) {
      Entity e = s.create(towerSpec);
      e.move(P2(fixed(x), fixed(-20 - 8 * row)), fixed(270));
      MonorailTower t = e.monorailTower();
      t.record->name = name;
      t.record->target = target;
      return t;
    };
    MonorailTower a = place(-30, "send", "dest"), relay = place(-6, "", ""), b = place(18, "dest", "");
    a.link(relay);
    relay.link(b);
    b.record->maxShipments = 2;
    a.record->io.inputs.insert(ice).count = 1000;
    a.record->io.regen();
    senders.push_back(a);
    receivers.push_back(b);
  }
  int arrived = 0;

  // Cars go when their tower does; this one stays.
  Id holder = s.create(towerSpec).hentity->id;
  auto held = [holder](Entity e) { e.monorailCar().record->controller = holder; };
  std::vector<Id> cars;
  auto census = [&] {
    int64_t n = 0;
    for (Entity e : s.queryEntities(Shape(Box(P2(fixed(-64), fixed(-64)), P2(fixed(64), fixed(64))))))
      n += int64_t(e.hentity->id) * 7 + e.hentity->pos.x.raw_value() % 1000;
    return n;
  };
  s.hooks.jobA = [&] {
    // Reads the world while job B queues, and draws from the world's generator.
    ore.production.add((unsigned long long)(census() + int64_t(s.rng() % 3)));
    // What a panel's script would do: read its tower and change it.
    ore.production.add((unsigned long long)(monorailCars(watcher, towerId) + entityContents(watcher, towerId).size()));
    setMonorailCars(watcher, towerId, int32_t(s.rng() % 5));
  };
  s.hooks.belts = [&] { ore.consumption.add((unsigned long long)census()); };
  s.hooks.jobB = [&] {
    // The receivers' inventories belong to job B during the tick.
    for (MonorailTower b : receivers) {
      arrived += Stack::remove(b.record->io.outputs, {ice, 1000}).count;
      b.record->io.regen();
    }
    // The panel's change of the previous tick, whichever thread ran it.
    seenByB.production.add((unsigned long long)tower.monorailTower().record->maxShipments);
    cars.push_back(s.createLater(car, [&](Entity e) {
      e.hentity->pos = P2(fixed(-20), fixed(int(g.tick % 40)));
      held(e);
    }));
    for (Id id : cars)
      if (Entity e = s.find(id)) s.moveLater(id, e.hentity->pos + P2(fixed(0.5), fixed(0)), e.hentity->dir);
    while (cars.size() > 12) {
      s.removeLater(cars.front());
      cars.erase(cars.begin());
    }
  };
  for (int t = 0; t < 2000; t++) g.update();
  s.hooks = {};

  Snapshot snap;
  for (Id id : s.pools.entities.indicesUsed()) {
    const EntityRecord& r = s.pools.entities[id];
    snap.entities.emplace_back(id, r.spec ? r.spec->name : "", r.pos.x.raw_value(), r.pos.y.raw_value(),
                               r.dir.raw_value(), uint32_t(r.state));
  }
  for (const Item& item : g.items.vals())
    snap.items.emplace_back(item.name, item.production.total, item.consumption.total);
  for (ChunkCoord c : s.pools.chunks.keys()) snap.chunks.push_back(c);
  for (auto [id, p] : s.pools.controlPanels.each())
    snap.panels.emplace_back(p.color, p.log.empty() ? "" : p.log.back().text);
  for (MonorailTower a : senders) snap.stock.push_back(Stack::find(a.record->io.inputs.span(), ice).count);
  snap.stock.push_back(arrived);
  return snap;
}

TEST(TickDeterminism, SameWorldWhateverTheCrewSize) {
  Snapshot one = runWorld(1);
  Snapshot two = runWorld(2);
  Snapshot four = runWorld(4);
  Snapshot eight = runWorld(8);
  EXPECT_GT(two.entities.size(), 43u);
  EXPECT_EQ(two.chunks.size(), 6u);
  // Loads went and arrived, more than one per row.
  EXPECT_GE(two.stock.back(), 6 * 2 * 50);
  // The scripts ran to the end: they heard each other and logged lately.
  ASSERT_EQ(two.panels.size(), 31u);
  for (const auto& [color, line] : two.panels) EXPECT_NE(color, 0u);
  EXPECT_EQ(std::get<1>(two.panels.front()).substr(std::get<1>(two.panels.front()).find(' ') + 1), "2000");
  EXPECT_TRUE(two == one);
  EXPECT_TRUE(two == four);
  EXPECT_TRUE(two == eight);
}

}  // namespace

// --- a new world and a reload (both share their crater work with the crew) ---

namespace {

TEST(NewWorldThreads, CreateSchedulesTheIntroPlacesTheHubAndQueuesTheMoon) {
  Game& g = newGame();
  Surface& s = g.surface;
  g.create();

  EXPECT_EQ(g.creating.total, 5u);
  EXPECT_EQ(g.creating.stage, 5u);

  std::vector<uint64_t> stamps;
  for (const Message& m : g.logAt) stamps.push_back(m.stamp);
  EXPECT_EQ(stamps, (std::vector<uint64_t>{120, 180, 240, 360, 480, 600, 660, 720, 840, 960, 1080, 1140}));
  EXPECT_EQ(g.logAt[0].text, "Location: Skubalon IV");
  EXPECT_EQ(g.logAt[1].text, "");
  EXPECT_EQ(g.logAt[3].text, "- Old Empire waste facility (type 3b; a tallow-fern)");
  EXPECT_EQ(g.logAt[10].text, "- Deliver all resources requested by the Hub");

  Entity hub = s.find(1);
  ASSERT_TRUE(hub);
  EXPECT_EQ(hub.spec().name, "hub");
  // Asked for at the origin; the 11-wide hub snaps to the centre of cell (0, 0).
  EXPECT_EQ(hub.hentity->pos, P2(fixed(0.5), fixed(0.5)));
  EXPECT_EQ(hub.hentity->dir, fixed(0));
  EXPECT_TRUE(s.pools.hub);
  EXPECT_TRUE(s.pools.sinks.has(1));
  EXPECT_TRUE(s.indexes.entities[(ChunkCoord{0, 0})].has(1));

  std::vector<ChunkCoord> origin = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
  for (ChunkCoord c : origin) {
    EXPECT_TRUE(s.pools.chunks.has(c));
    EXPECT_EQ(std::count(s.chunkJobs.begin(), s.chunkJobs.end(), c), 0);
  }
  EXPECT_EQ(s.pools.chunks.size(), 4u);
  EXPECT_GT(s.chunkJobs.size(), 3000u);
  EXPECT_FALSE(s.craters.empty());
  ASSERT_FALSE(g.log.empty());
  EXPECT_EQ(g.log.back().text, "Scanning...");

  // The first ticks take the queue four at a time and bring the intro in on time.
  g.speed = 1;
  for (int t = 0; t < 120; t++) g.update();
  EXPECT_EQ(s.pools.chunks.size(), 4u + 4 * 120);
  ASSERT_EQ(g.log.size(), 2u);
  EXPECT_EQ(g.log.back().text, "Location: Skubalon IV");
}

TEST(NewWorldThreads, UnknownSpecNameThrows) {
  Game& g = newGame();
  try {
    g.getSpec("no such building");
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("unknown spec no such building\n", 0), 0u);
  }
  EXPECT_EQ(&g.getSpec("controlPanel"), &g.getSpec("control_panel"));
}

TEST(NewWorldThreads, LoadedRegeneratesIndexesAndRebuildsInEightStages) {
  Game& g = newGame();
  Surface& s = g.surface;
  s.generateCraters();
  std::vector<ChunkCoord> saved = {{0, 0}, {-3, 1}, {2, -2}};
  for (ChunkCoord c : saved) s.chunkAt(c);
  std::vector<Circle> craters = s.craters;
  std::vector<std::array<Terrain, 1024>> terrain;
  for (ChunkCoord c : saved) terrain.push_back(s.pools.chunks.find(c)->terrain);

  // What a load restores: the seed, the chunks (their ground not), the entities at their ids.
  s.craters.clear();
  s.rebuild.chunks.clear();
  for (ChunkCoord c : saved) s.pools.chunks.find(c)->terrain.fill(Terrain::Scar);
  s.create(1, g.getSpec("hub")).hentity->pos = P2();
  Entity panel = s.create(5, g.getSpec("control_panel"));
  panel.hentity->pos = P2(fixed(-90.5), fixed(40.5));
  s.rebuild.monorails = true;
  s.indexes.monorailRoutes[2][3] = {2, 3};
  g.loading.stage = 8;  // the reader's own stages

  s.loaded();

  EXPECT_EQ(g.loading.stage, 16u);
  ASSERT_EQ(s.craters.size(), craters.size());
  EXPECT_TRUE(std::equal(s.craters.begin(), s.craters.end(), craters.begin(), [](const Circle& a, const Circle& b) {
    return a._c == b._c && a._r == b._r;
  }));
  for (size_t i = 0; i < saved.size(); i++) {
    Chunk* chunk = s.pools.chunks.find(saved[i]);
    EXPECT_TRUE(chunk->terrain == terrain[i]);
    EXPECT_TRUE(s.rebuild.chunks.has(Handle<Chunk>(chunk)));
  }
  EXPECT_TRUE(s.indexes.entities[(ChunkCoord{0, 0})].has(1));
  EXPECT_TRUE(s.indexes.entities[(ChunkCoord{-3, 1})].has(5));
  EXPECT_FALSE(s.rebuild.belts || s.rebuild.beams || s.rebuild.monorails || s.rebuild.wifi || s.rebuild.cables);
  EXPECT_TRUE(s.indexes.monorailRoutes.empty());
  EXPECT_FALSE(s.chunkJobs.empty());
  EXPECT_EQ(g.log.back().text, "Scanning...");
}

}  // namespace
