// A scripted player starts a new world and meets the goals one by one with
// nothing but the building and settings moves a person has.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
#include "content/new-game.h"
#include "content/spec.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "persistence/save-folder.h"
#include "play/player.h"
#include "reference-factory.h"

namespace {

using play::Player;
using play::Rect;

// A world whose sites lie fairly close round the hub.
constexpr int64_t worldSeed = 43;

// Ticks until the current goal is met or the budget runs out; the tick it
// was met at, or 0.
uint64_t until(Game& g, size_t goal, uint64_t budget) {
  for (uint64_t t = 0; t < budget; t++) {
    g.update();
    if (g.current > goal) return g.tick;
  }
  return 0;
}

nlohmann::json recipe(const char* spec, const char* name) {
  return {{"spec", spec}, {"crafter", {{"recipe", name}}}};
}

// The player's factory, goal by goal. Each step builds on the last and
// takes down only the belts to the hub that the next goal no longer wants.
struct Factory {
  Game& g;
  Player p;
  // Where everything stands, as the player remembers it.
  struct Layout {
    Rect hub;
    Rect ice1, machine1, washer1, dump1, ice2, cannister, chem1, dump2, weapon, washer2, biowaste, chem2, computer;
    play::Line iceToHub, machineToHub, cleanToHub, oilToHub, thioToHub, weaponCleanToHub, circuitToHub;
  } at;

  Factory() : g(reference::newWorld(worldSeed)), p(g) { at.hub = play::around(g.surface.find(1).hentity->pos, 11); }
  // The same factory and player going on in another game, a loaded one.
  Factory(Game& game, const Factory& before) : g(game), p(game, before.p), at(before.at) {}

  Rect site(std::optional<Rect> r) {
    EXPECT_TRUE(r);
    return r.value_or(Rect{});
  }
  play::Line line(Rect from, Rect to, const std::string& item = "") {
    std::optional<play::Line> l = p.belt(from, to, item);
    EXPECT_TRUE(l) << "no belt way for " << item << " from " << from.x0 << "," << from.y0 << " to " << to.x0 << ","
                   << to.y0;
    return l.value_or(play::Line{});
  }
  void lit(Rect r, Beam b) { EXPECT_TRUE(p.light(r, b)) << "no beam of " << beamName(b); }
  // Takes lines down and lets the tick clear them away.
  void removeLines(std::initializer_list<const play::Line*> lines) {
    for (const play::Line* l : lines) p.remove(*l);
    g.update();
  }

  // A miner on the nearest free site of the ore, lit by its colour.
  Rect ore(const char* item, P2 near, Beam beam) {
    Rect r = site(p.mine(item, near));
    lit(r, beam);
    return r;
  }
  // A crafter as near the hub as there is room, set to the recipe and lit.
  Rect crafter(const char* spec, int side, const char* recipeName, Beam beam) {
    Rect r = p.spot(at.hub.centre(), side);
    p.machine(spec, r, recipe(spec, recipeName));
    lit(r, beam);
    return r;
  }

  // Samples: ice and machine ore dug and carried to the hub.
  void goal0() {
    at.ice1 = site(p.mine("ice", P2()));
    at.machine1 = site(p.mine("machine", P2()));
    lit(at.ice1, Beam::Blue);
    lit(at.machine1, Beam::Red);
    at.iceToHub = line(at.ice1, at.hub);
    at.machineToHub = line(at.machine1, at.hub);
  }

  // Washing: both ores into a washer; clean machines to the hub, dirt to a dump.
  void goal1() {
    removeLines({&at.iceToHub, &at.machineToHub});
    at.washer1 = crafter("washer", 5, "machine_washing", Beam::Green);
    line(at.machine1, at.washer1);
    line(at.ice1, at.washer1);
    at.dump1 = site(p.pit(at.washer1.centre()));
    at.cleanToHub = line(at.washer1, at.hub, "machine_clean");
    line(at.washer1, at.dump1, "dirt");
  }

  // Fluids: canisters and ice into a chemical plant; oil and solution to the hub.
  void goal2() {
    at.ice2 = site(p.mine("ice", at.hub.centre()));
    at.cannister = site(p.mine("cannister", at.hub.centre()));
    lit(at.ice2, Beam::Blue);
    lit(at.cannister, Beam::Cyan);
    at.chem1 = crafter("chemplant", 6, "fluids1", Beam::Yellow);
    line(at.ice2, at.chem1);
    line(at.cannister, at.chem1);
    at.dump2 = site(p.pit(at.chem1.centre()));
    at.oilToHub = line(at.chem1, at.hub, "fraudulin_oil");
    at.thioToHub = line(at.chem1, at.hub, "thiotimoline_solution");
    line(at.chem1, at.dump2, "sludge");
  }

  // Washing II: weapons cleaned with the solution, circuits grown from
  // bio-waste and oil.
  void goal3() {
    removeLines({&at.oilToHub, &at.thioToHub});
    at.weapon = ore("weapon", at.chem1.centre(), Beam::Green);
    at.washer2 = crafter("washer", 5, "weapon_cleaning", Beam::Red);
    line(at.weapon, at.washer2);
    line(at.chem1, at.washer2, "thiotimoline_solution");
    at.weaponCleanToHub = line(at.washer2, at.hub, "weapon_clean");
    line(at.washer2, at.dump2, "dirt");

    at.biowaste = ore("biowaste", at.chem1.centre(), Beam::Magenta);
    at.chem2 = crafter("chemplant", 6, "bio1", Beam::Cyan);
    line(at.biowaste, at.chem2);
    line(at.chem1, at.chem2, "fraudulin_oil");
    at.circuitToHub = line(at.chem2, at.hub, "organic_circuit");
    line(at.chem2, at.dump2, "dirt");
    line(at.chem2, at.dump2, "sludge");
  }

  // Training I: the three cleaned and grown parts into a computer under a
  // magenta beam, its candles to the hub.
  void goal4() {
    removeLines({&at.cleanToHub, &at.weaponCleanToHub, &at.circuitToHub});
    // Every crystal near enough is taken: the magenta beam of the bio-waste
    // miner goes on to the computer.
    at.computer = site(p.extend("computer", 5, recipe("computer", "ai_training"), Beam::Magenta));
    line(at.washer1, at.computer, "machine_clean");
    line(at.washer2, at.computer, "weapon_clean");
    line(at.chem2, at.computer, "organic_circuit");
    line(at.computer, at.hub);
  }
};

// What the factory is doing, for a goal that was not met.
void report(Game& g) {
  Surface& s = g.surface;
  for (Id id : s.pools.crafters.keys()) {
    Crafter c = s.find(id).crafter();
    std::printf("crafter %u %s state %u powered %d progress %u/%u in", id, c.recipe()->name.c_str(),
                unsigned(c.record->state), c.powered(), c.record->ticksProgress, c.record->ticksTarget);
    for (const Stack& st : c.record->io.inputs) std::printf(" %s:%d", st.item->name.c_str(), st.count);
    std::printf(" out");
    for (const Stack& st : c.record->io.outputs) std::printf(" %s:%d", st.item->name.c_str(), st.count);
    std::printf(" importers %zu exporters %zu\n", c.record->importers.size(), c.record->exporters.size());
  }
  for (Id id : s.pools.miners.keys()) {
    Miner m = s.find(id).miner();
    std::printf("miner %u %s state %u beams %x stack %d exporters %zu\n", id,
                m.site().item ? m.site().item->name.c_str() : "-", unsigned(m.record->state),
                unsigned(m.beams().mask), m.record->stack.count, m.record->exporters.size());
  }
  for (const Stack& st : s.pools.sinks.find(1)->io.inputs) std::printf("hub %s:%d\n", st.item->name.c_str(), st.count);
}

// What reaching a goal must have unlocked.
void checkUnlocks(const Game& g, size_t goal) {
  const Goal& done = g.goals[goal];
  EXPECT_TRUE(done.met) << done.name;
  for (Handle<Recipe> r : done.recipes) EXPECT_FALSE(r->locked) << done.name << ": " << r->name;
  for (Handle<Spec> s : done.specs) EXPECT_FALSE(s->locked) << done.name << ": " << s->name;
  EXPECT_EQ(g.current, goal + 1);
}

// The player's steps, one per goal, and the ticks each may take at most:
// 205,000 in all for the uninterrupted run, some 125,000 used.
using Step = void (Factory::*)();
constexpr Step steps[] = {&Factory::goal0, &Factory::goal1, &Factory::goal2, &Factory::goal3, &Factory::goal4};
constexpr uint64_t budget[] = {20000, 30000, 40000, 25000, 90000};
// The save is taken once this goal is met and played on from in a new game.
constexpr size_t savedAfter = 3;

// Builds for each goal from `first` on and plays until it is met; the tick of each.
std::vector<uint64_t> play(Factory& run, size_t first, const std::function<void(size_t)>& met = {}) {
  std::vector<uint64_t> ticks;
  for (size_t goal = first; goal < std::size(steps); goal++) {
    (run.*steps[goal])();
    EXPECT_FALSE(testing::Test::HasFailure()) << "building for goal " << goal;
    if (testing::Test::HasFailure()) break;
    uint64_t t = until(run.g, goal, budget[goal]);
    std::printf("goal %zu \"%s\" met at tick %llu\n", goal, run.g.goals[goal].name.c_str(), (unsigned long long)t);
    if (t == 0) report(run.g);
    EXPECT_NE(t, 0u) << run.g.goals[goal].name << " not met within " << budget[goal] << " ticks";
    if (t == 0) break;
    checkUnlocks(run.g, goal);
    ticks.push_back(t);
    if (met) met(goal);
  }
  return ticks;
}

// Saves go to a per-user folder of the test's own.
using PlayThroughTest = SaveFolder;

TEST_F(PlayThroughTest, NewWorldMeetsTheGoalsInOrderAndASaveGoesOnAlike) {
  std::vector<uint8_t> saved;
  std::unique_ptr<Factory> atSave;
  std::vector<uint64_t> ticks;
  {
    Factory run;
    ticks = play(run, 0, [&](size_t goal) {
      if (goal != savedAfter) return;
      ::testing::internal::CaptureStdout();
      saved = run.g.save();
      ::testing::internal::GetCapturedStdout();
      atSave = std::make_unique<Factory>(run.g, run);
    });
    ASSERT_EQ(ticks.size(), std::size(steps));
    // Training II asks for 1000 AGI candles, 1000 crypto wallets and 1000
    // knife missiles: some 40,000 AI candles down the chains (about 20 per
    // AGI candle; wallets and missiles come one run in five, each run eating
    // a candle and junk that only more candles make), eighty times Training
    // I, which takes this factory about 70,000 ticks. Not a run for a test;
    // the goal after it wants nano missiles, which no goal's recipes make.
    std::printf("stopped before goal %zu \"%s\": some 40000 AI candles, eighty times Training I\n",
                std::size(steps), run.g.goal().name.c_str());
    EXPECT_EQ(run.g.goal().name, "Training II");
  }

  // The save, loaded into a new game, meets the later goals at the same ticks.
  ASSERT_FALSE(saved.empty());
  {
    std::ofstream(game->path(), std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
  }
  Game& loaded = newGame();
  ::testing::internal::CaptureStdout();
  bool ok = loaded.load();
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << said;
  EXPECT_EQ(loaded.current, savedAfter + 1);
  Factory resumed(loaded, *atSave);
  atSave.reset();
  std::vector<uint64_t> after = play(resumed, savedAfter + 1);
  EXPECT_EQ(after, std::vector<uint64_t>(ticks.begin() + savedAfter + 1, ticks.end()));
}

}  // namespace
