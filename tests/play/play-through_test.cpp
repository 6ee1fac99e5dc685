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
using play::Cell;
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

  // Training II's candle comb: blocks side by side, each a column of the
  // candle chain's crafters beside a bus belt running south. Every crafter
  // hands what it makes down a short stub onto the bus, and those that want
  // bus items take them from a splitter passing by; whatever nobody takes
  // runs off the bus's end, candles to the hub and the rest to a dump. One
  // beam runs along each row of crafters across every block, so five beams
  // light the whole comb however many blocks it has.
  struct CombRow {
    const char* spec;
    int side;
    const char* recipe;
    Beam beam;
    int top;          // first row of cells below the comb's top
    bool fromBus;     // takes parts from the bus
  };
  static constexpr CombRow combRows[] = {
      {"chemplant", 6, "fluids1", Beam::Yellow, 0, false},
      {"washer", 5, "weapon_cleaning", Beam::Red, 8, true},
      {"washer", 5, "machine_washing", Beam::Green, 15, false},
      {"chemplant", 6, "bio1", Beam::Cyan, 22, true},
      {"computer", 5, "ai_training", Beam::Magenta, 30, true},
  };
  // Each block's width: the crafters, the bus and a lane for the ore lines.
  static constexpr int blockWidth = 16, busTop = 7, busEnd = 37;
  struct Block {
    std::vector<Rect> crafters;  // in the rows' order
    Cell busEnd;
  };
  std::vector<Block> comb;
  int combX = 0, combY = 0;

  void candleBlock(int bx, int by) {
    Block block;
    auto belt = [&](const char* spec, Cell c, int dir, nlohmann::json cfg = nullptr) {
      p.used[play::key(c)] = Player::Belt;
      p.build(spec, P2(fixed(c.x) + fixed(0.5), fixed(c.y) + fixed(0.5)), dir * 90, std::move(cfg));
    };
    for (const CombRow& row : combRows) {
      Rect r{bx + 6 - row.side, by + row.top, row.side};
      p.machine(row.spec, r, recipe(row.spec, row.recipe));
      block.crafters.push_back(r);
      int bottom = r.y0 + r.side - 1;
      // The stub under the crafter's east corner and the turn onto the bus.
      belt("belt", {bx + 5, bottom + 1}, 0);
      belt("belt", {bx + 5, bottom + 2}, 3);
    }
    // Splitters beside the crafters that take from the bus hand west only
    // into the crafter, which is no belt: every item goes on down the bus
    // unless the crafter takes it.
    std::vector<int> taps;
    for (const CombRow& row : combRows)
      if (row.fromBus) taps.push_back(by + row.top + 1);
    for (int y = by + busTop; y < by + busEnd; y++) {
      Cell c{bx + 6, y};
      if (std::find(taps.begin(), taps.end(), y) != taps.end())
        belt("belt-splitter", c, 0,
             {{"spec", "belt-splitter"}, {"splitter", {{"straightAllow", true}, {"rightAllow", true}}}});
      else
        belt("belt", c, 0);
    }
    // At the end candles turn east, everything else goes straight on.
    block.busEnd = {bx + 6, by + busEnd};
    belt("belt-splitter", block.busEnd, 0,
         {{"spec", "belt-splitter"},
          {"splitter", {{"left", "ai_candle"}, {"straightAllow", true}, {"leftAllow", true}}}});
    comb.push_back(block);
  }

  // The comb of `blocks` candle blocks with its top-left corner at the cell.
  void candleComb(int x0, int y0, int blocks) {
    combX = x0;
    combY = y0;
    p.reuseBeams = true;
    for (int k = 0; k < blocks; k++) candleBlock(x0 + k * blockWidth, y0);
    // The red and green rows are lit from the east, where the crystals
    // are, and carried on where they end in the west into the yellow row's
    // combiner just above them; the green one is split there for the cyan
    // row's combiner below. The magenta row's beams come from the western
    // crystals below everything. The western heads stand in a staircase,
    // each lower one further out, and every row and head is kept clear
    // until its own row is lit, so that no beam brought to one head crosses
    // another row's way.
    constexpr int stair = 3;
    constexpr int east = 3, west = 1;
    constexpr int sides[] = {east, west, west, east, east};  // the way each row's beam runs
    auto head = [&](int i) {
      int y = y0 + combRows[i].top + combRows[i].side / 2;
      return sides[i] == west ? Cell{x0 + blocks * blockWidth + stair * i, y} : Cell{x0 - 1 - stair * i, y};
    };
    auto length = [&](int i) { return blocks * blockWidth + stair * i; };
    auto keep = [&](int i, bool on) {
      Cell h = head(i);
      for (Cell c : {h, play::add(h, (sides[i] + 3) % 4)})
        if (on)
          p.used[play::key(c)] = Player::Modifier;
        else
          p.used.erase(play::key(c));
      Cell c = h;
      for (int k = 0; k <= length(i); k++) {
        c = play::add(c, sides[i]);
        if (on)
          p.beamed.insert(play::key(c));
        else
          p.beamed.erase(play::key(c));
      }
    };
    for (int i = 0; i < int(std::size(combRows)); i++) keep(i, true);
    auto light = [&](int i) {
      keep(i, false);
      EXPECT_TRUE(p.lightRow(head(i), sides[i], length(i), combRows[i].beam))
          << "no " << beamName(combRows[i].beam) << " row";
    };
    // Red and green first: their ends feed the yellow and cyan combiners.
    light(1);
    light(2);
    EXPECT_TRUE(p.branch(Beam::Green, Cell{x0, y0})) << "no room to split the green row's beam";
    for (int i : {0, 3, 4}) light(i);
  }

  // An excavator on the nearest free site of the ore, lit by carrying one of
  // our beams of its colour on, or from a crystal.
  Rect digger(const char* item, P2 near, Beam beam) {
    Rect r = site(p.mine(item, near));
    if (!p.relight(r, beam)) lit(r, beam);
    return r;
  }

  // Ore lines into every block's crafters, and the bus ends' lines.
  void feedComb() {
    // The rows take every free crystal in reach, so the new excavators are
    // lit by carrying our beams on: in the south-east from Training I's ends
    // of the right colours, the canister one near the comb from the cyan
    // row's end. No blue beam is left for a new ice excavator; Training I's
    // two dig far more than their lines take, so they feed the comb too.
    P2 southEast(fixed(300), fixed(200));
    Rect ice = at.ice1, ice2 = at.ice2;
    Rect machine = digger("machine", southEast, Beam::Red);
    Rect weapon = digger("weapon", southEast, Beam::Green);
    Rect bio = digger("biowaste", southEast, Beam::Magenta);
    Rect cannister = digger("cannister", P2(fixed(combX), fixed(combY)), Beam::Cyan);
    // The candles of each block ride down the next block's bus from its top;
    // the last block's go to the hub.
    for (size_t k = 0; k < comb.size(); k++) {
      const Block& b = comb[k];
      Rect to = at.hub;
      if (k + 1 < comb.size()) to = Rect{comb[k + 1].busEnd.x, combY + busTop, 1};
      EXPECT_TRUE(p.beltFrom(play::add(b.busEnd, 3), 3, to)) << "no way for the candles of block " << k;
    }
    // A dump for every two blocks, each block's waste on a line of its own.
    Rect dump;
    for (size_t k = 0; k < comb.size(); k++) {
      const Block& b = comb[k];
      if (k % 2 == 0) dump = site(p.pit(P2(fixed(b.busEnd.x + blockWidth / 2), fixed(b.busEnd.y + 12))));
      EXPECT_TRUE(p.beltFrom(play::add(b.busEnd, 0), 0, dump)) << "no way to a dump";
    }
    // The ore lines last: they go round everything else.
    for (size_t k = 0; k < comb.size(); k++) {
      const Block& b = comb[k];
      line(cannister, b.crafters[0]);
      line(k % 2 ? ice2 : ice, b.crafters[0]);
      line(weapon, b.crafters[1]);
      line(machine, b.crafters[2]);
      line(k % 2 ? ice : ice2, b.crafters[2]);
      line(bio, b.crafters[3]);
    }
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

// Placeholder, unfinished: Training II is not met yet. Run only with
// PLAY_TRAINING_II set, this plays its first step: a comb of candle blocks
// in open ground north-west of the hub, lit by one beam per row of crafters,
// fed from excavators far off, its candles to the hub. The goal wants some
// 40,000 candles down the part chains; the chains for plates, logic,
// protomolecules, AGI candles, wallets and missiles are still to be built
// beside the comb.
constexpr int combBlocks = 4;
constexpr uint64_t combFill = 20000, combMeasure = 10000;
TEST_F(PlayThroughTest, TrainingTwoStartsWithACombOfCandleBlocks) {
  if (!std::getenv("PLAY_TRAINING_II")) GTEST_SKIP() << "unfinished: set PLAY_TRAINING_II to play it";
  Factory run;
  ASSERT_EQ(play(run, 0).size(), std::size(steps));
  run.candleComb(-250, -330, combBlocks);
  ASSERT_FALSE(HasFailure()) << "laying out the comb";
  run.feedComb();
  ASSERT_FALSE(HasFailure()) << "feeding the comb";
  for (uint64_t t = 0; t < combFill; t++) run.g.update();
  int before = held(run.g, "ai_candle");
  for (uint64_t t = 0; t < combMeasure; t++) run.g.update();
  int made = held(run.g, "ai_candle") - before;
  if (std::getenv("PLAY_REPORT")) report(run.g);
  std::printf("goal %zu \"%s\": a comb of %d candle blocks and Training I's line made %d AI candles in %llu ticks "
              "(by tick %llu)\n",
              run.g.current, run.g.goal().name.c_str(), combBlocks, made, (unsigned long long)combMeasure,
              (unsigned long long)run.g.tick);
  // Each block's computer makes a candle in 120 ticks once the belts have
  // filled; the comb keeps most of that pace.
  EXPECT_GT(made, int(combMeasure / 120) * combBlocks * 8 / 10);
}

}  // namespace
