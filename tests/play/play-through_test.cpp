// A scripted player starts a new world and meets the goals one by one with
// nothing but the building and settings moves a person has.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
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
    std::vector<Rect> washers;  // the later lines' washers, machine then weapon
    std::vector<Rect> computers;  // the later candle lines'
    Rect dump3;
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
  // Where the newest of our beams of the colour's primaries end, or the
  // Training I computer when none do: a new secondary is mixed between them.
  P2 meeting(Beam colour) {
    std::vector<Beam> parts{colour};
    if (colour == Beam::Cyan) parts = {Beam::Green, Beam::Blue};
    if (colour == Beam::Magenta) parts = {Beam::Red, Beam::Blue};
    if (colour == Beam::Yellow) parts = {Beam::Red, Beam::Green};
    fixed x, y;
    int found = 0;
    for (Beam part : parts)
      for (auto it = p.ends.rbegin(); it != p.ends.rend(); ++it)
        if (std::get<2>(*it) == part) {
          x += fixed(std::get<0>(*it).x);
          y += fixed(std::get<0>(*it).y);
          found++;
          break;
        }
    if (found == 0) return at.computer.centre();
    return P2(x / fixed(found), y / fixed(found));
  }

  // A crafter set to the recipe and lit by carrying a beam of ours on; where
  // none of ours can reach a spot, one near the Training I computer, out in
  // the open, lit from crystals of its own.
  Rect extended(const char* spec, int side, const char* recipeName, Beam beam) {
    std::optional<Rect> r = p.extend(spec, side, recipe(spec, recipeName), beam);
    if (r) return *r;
    Rect open = p.spot(meeting(beam), side);
    p.machine(spec, open, recipe(spec, recipeName));
    EXPECT_TRUE(p.light(open, beam)) << "no " << beamName(beam) << " beam reaches a spot for " << recipeName;
    return open;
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

  // Training II starts with candles: Training I's line makes one a computer
  // run. Each more line is a fluids plant, a bio plant and a computer on the
  // beams already laid, fed by the excavators that are there; every second
  // line also wants a machine washer and a weapon washer, since a washer
  // runs twice as fast as a computer.
  void moreCandles(int lines) {
    // Out in the open the weapon excavator's green beam is split for the
    // yellow and cyan beams that the new plants want, and for washers.
    p.reuseBeams = true;
    for (int i = 0; i < 3; i++) EXPECT_TRUE(p.branch(Beam::Green)) << "no room to split a green beam";
    for (int i = 0; i < lines; i++) {
      if (i % 2 == 1) {
        at.washers.push_back(extended("washer", 5, "machine_washing", Beam::Green));
        line(at.machine1, at.washers.back());
        line(at.ice1, at.washers.back());
        line(at.washers.back(), at.dump1, "dirt");
        at.washers.push_back(extended("washer", 5, "weapon_cleaning", Beam::Red));
        line(at.weapon, at.washers.back());
        line(at.washers.back(), at.dump2, "dirt");
      }
      Rect machineWasher = at.washers.empty() ? at.washer1 : at.washers.end()[-2];
      Rect weaponWasher = at.washers.empty() ? at.washer2 : at.washers.end()[-1];
      Rect fluids = extended("chemplant", 6, "fluids1", Beam::Yellow);
      line(at.ice2, fluids);
      line(at.cannister, fluids);
      line(fluids, at.dump2, "sludge");
      line(fluids, weaponWasher, "thiotimoline_solution");
      Rect bio = extended("chemplant", 6, "bio1", Beam::Cyan);
      line(at.biowaste, bio);
      line(fluids, bio, "fraudulin_oil");
      line(bio, at.dump2, "dirt");
      line(bio, at.dump2, "sludge");
      Rect computer = extended("computer", 5, "ai_training", Beam::Magenta);
      line(machineWasher, computer, "machine_clean");
      line(weaponWasher, computer, "weapon_clean");
      line(bio, computer, "organic_circuit");
      line(computer, at.hub);
      at.computers.push_back(computer);
      if (testing::Test::HasFailure()) return;
    }
  }

  // A crafter on the beams of two colours: carried on from the first, then
  // the second's beam across it.
  Rect twoBeams(const char* spec, int side, const char* recipeName, Beam first, Beam second) {
    Rect r = extended(spec, side, recipeName, first);
    EXPECT_TRUE(p.relight(r, second)) << "no " << beamName(second) << " beam reaches " << recipeName;
    return r;
  }

  // Training II's parts, a line of each: plates and logic pulled from
  // candles, protomolecules grown on the plates' xenonite, the AGI computer,
  // and the classifiers sorting the junk for wallets and missiles. Candles
  // come from the candle lines beside their way to the hub.
  void firstOfEach() {
    Rect near = at.computers.back();
    at.dump3 = site(p.pit(near.centre()));
    Rect cleaner = extended("washer", 5, "machine_washing", Beam::Green);
    line(at.machine1, cleaner);
    line(at.ice1, cleaner);
    line(cleaner, at.dump1, "dirt");
    Rect fluidsA = extended("chemplant", 6, "fluids1", Beam::Yellow);
    Rect fluidsB = extended("chemplant", 6, "fluids1", Beam::Yellow);
    for (Rect f : {fluidsA, fluidsB}) {
      line(at.ice2, f);
      line(at.cannister, f);
      line(f, at.dump2, "sludge");
    }
    Rect weapons = extended("washer", 5, "weapon_cleaning", Beam::Red);
    line(at.weapon, weapons);
    line(fluidsB, weapons, "thiotimoline_solution");
    line(weapons, at.dump2, "dirt");

    Rect materials = twoBeams("disassembler", 7, "materials1", Beam::Red, Beam::Blue);
    line(cleaner, materials, "machine_clean");
    line(fluidsA, materials, "fraudulin_oil");
    line(at.computers[0], materials, "ai_candle");
    Rect electronics = twoBeams("disassembler", 7, "electronics1", Beam::Green, Beam::Blue);
    line(weapons, electronics, "weapon_clean");
    line(fluidsB, electronics, "fraudulin_oil");
    line(at.computers[1], electronics, "ai_candle");
    line(electronics, at.dump3, "organic_circuit");
    Rect bio = twoBeams("chemplant", 6, "bio2", Beam::Red, Beam::Green);
    line(at.biowaste, bio);
    line(fluidsA, bio, "thiotimoline_solution");
    line(materials, bio, "xenonite_sheet");
    line(at.computers[2], bio, "ai_candle");
    line(bio, at.dump3, "fraudulin_oil");
    line(bio, at.dump3, "sludge");

    Rect agi = twoBeams("computer", 5, "agi_training", Beam::Magenta, Beam::Yellow);
    line(materials, agi, "neutronium_plate");
    line(electronics, agi, "logic_pool");
    line(bio, agi, "protomolecule_cluster");
    line(at.computer, agi, "ai_candle");
    line(agi, at.hub);

    Rect sorter = extended("classifier", 6, "crypto_sorting", Beam::Yellow);
    line(at.computers[0], sorter, "ai_candle");
    line(fluidsB, sorter, "fraudulin_oil");
    line(materials, sorter, "junk");
    line(sorter, at.hub, "crypto_wallet");
    for (const char* waste : {"quantonium_blob", "protomolecule_cluster", "scrith_wire"}) line(sorter, at.dump3, waste);
    Rect munitions = twoBeams("classifier", 6, "munitions_recovery1", Beam::Red, Beam::Cyan);
    line(at.computers[1], munitions, "ai_candle");
    line(bio, munitions, "protomolecule_cluster");
    line(electronics, munitions, "junk");
    line(sorter, munitions, "junk");
    line(munitions, at.hub, "knife_missile");
    for (const char* waste : {"junk", "dradis_unit", "niling_dsink", "naquadah_chunk"}) line(munitions, at.dump3, waste);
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

// How many of the item the hub holds.
int held(Game& g, const char* item) {
  for (const Stack& st : g.surface.pools.sinks.find(1)->io.inputs)
    if (st.item->name == item) return st.count;
  return 0;
}

// Training II's first steps, played for a while each: candle lines beside
// Training I's, then a line of each part. What the hub gained: candles in
// the first, then AGI candles, crypto wallets and knife missiles.
constexpr int moreLines = 3;
constexpr uint64_t scaleTicks = 30000, partsTicks = 30000;
std::vector<int> trainingTwo(Factory& run) {
  run.moreCandles(moreLines);
  EXPECT_FALSE(testing::Test::HasFailure()) << "building more candle lines";
  if (testing::Test::HasFailure()) return {};
  int before = held(run.g, "ai_candle");
  for (uint64_t t = 0; t < scaleTicks; t++) run.g.update();
  std::vector<int> gained{held(run.g, "ai_candle") - before};
  std::printf("goal %zu \"%s\": %d candle lines made %d AI candles in %llu ticks\n", run.g.current,
              run.g.goal().name.c_str(), moreLines + 1, gained[0], (unsigned long long)scaleTicks);

  run.firstOfEach();
  EXPECT_FALSE(testing::Test::HasFailure()) << "building a line of each part";
  if (testing::Test::HasFailure()) return gained;
  for (uint64_t t = 0; t < partsTicks; t++) run.g.update();
  if (std::getenv("PLAY_REPORT")) report(run.g);
  for (const Stack& want : run.g.goal().stacks) {
    gained.push_back(held(run.g, want.item->name.c_str()));
    std::printf("  %d of %d %s by tick %llu\n", gained.back(), want.count, want.item->name.c_str(),
                (unsigned long long)run.g.tick);
  }
  return gained;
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

// Placeholder, unfinished: Training II's first steps past Training I, run
// only with PLAY_TRAINING_II set. The new plants cannot all be lit yet: the
// long beams laid so far fence the map into pieces no new beam can cross,
// so a bio plant finds no green and blue beams to mix its cyan from. The
// goal wants the beams kept short, a few branched combs per block of plants.
TEST_F(PlayThroughTest, TrainingTwoStartsWithMoreCandleLinesAndALineOfEachPart) {
  if (!std::getenv("PLAY_TRAINING_II")) GTEST_SKIP() << "unfinished: set PLAY_TRAINING_II to play it";
  Factory run;
  ASSERT_EQ(play(run, 0).size(), std::size(steps));
  std::vector<int> gained = trainingTwo(run);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(gained.size(), 4u);
  // Every candle line runs at its computer's pace, one candle in 120 ticks,
  // once its belts have filled.
  EXPECT_GT(gained[0], int(scaleTicks / 120) * (moreLines + 1) / 2);
  // Every part of the goal comes out of the chains.
  for (int n : std::span(gained).subspan(1)) EXPECT_GT(n, 0);
}

}  // namespace
