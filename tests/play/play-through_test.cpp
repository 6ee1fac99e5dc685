// A scripted player starts a new world and meets the goals one by one with
// nothing but the building and settings moves a person has.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/new-game.h"
#include "content/recipe.h"
#include "content/spec.h"
#include "content/upgrade.h"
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

  // No crew: the tick runs its jobs on this thread. A tick's results do not
  // depend on the crew's size, and waking crew threads every tick cost about
  // as much as the tick itself here, on a machine the two runs may share.
  Factory() : g(reference::newWorld(worldSeed, 1000, 0)), p(g) { at.hub = play::around(g.surface.find(1).hentity->pos, 11); }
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
  // light the whole comb however many blocks it has. The ores come along
  // trunks, one per ore and row, running east right above or below the row
  // across every block: a splitter hands into each crafter, and a launcher
  // throws the trunk over the stub and the bus. A trunk ends dead in the
  // last block and only ever carries one ore, so it just backs up.
  struct CombRow {
    const char* spec;
    int side;
    const char* recipe;
    Beam beam;
    int top;           // first row of cells below the comb's top
    bool fromBus;      // takes parts from the bus
    const char* above;  // the ore of the trunk above the crafter, if any
    const char* below;  // the ore of the trunk below it, if any
  };
  static constexpr CombRow combRows[] = {
      {"chemplant", 6, "fluids1", Beam::Yellow, 0, false, "cannister", "ice"},
      {"washer", 5, "weapon_cleaning", Beam::Red, 9, true, "weapon", nullptr},
      {"washer", 5, "machine_washing", Beam::Green, 17, false, "machine", "ice"},
      {"chemplant", 6, "bio1", Beam::Cyan, 25, true, "biowaste", nullptr},
      {"computer", 5, "ai_training", Beam::Magenta, 33, true, nullptr, nullptr},
  };
  // Each block's width: the crafters, the bus and a lane between blocks.
  static constexpr int blockWidth = 16, busX = 6, busTop = 7, busEnd = 40;
  // The blocks one run of trunks and one candle belt serve: a machine
  // washer eats ice at twice its block's candle pace, so a full belt of ice
  // keeps six to seven of them going.
  static constexpr int trunkBlocks = 8;
  struct Block {
    std::vector<Rect> crafters;  // in the rows' order
    Cell busEnd;
  };
  struct Trunk {
    const char* ore;
    int y;      // its row of cells below the comb's top
    bool above;  // runs above its crafters, handing south into them
  };
  std::vector<Block> comb;
  std::vector<Trunk> trunks;
  int combX = 0, combY = 0;

  void combBelt(const char* spec, Cell c, int dir, nlohmann::json cfg = nullptr) {
    p.used[play::key(c)] = Player::Belt;
    p.build(spec, play::cellCentre(c), dir * 90, std::move(cfg));
  }

  void candleBlock(int bx, int by) {
    Block block;
    for (const CombRow& row : combRows) {
      Rect r{bx + 6 - row.side, by + row.top, row.side};
      p.machine(row.spec, r, recipe(row.spec, row.recipe));
      block.crafters.push_back(r);
      int bottom = r.y0 + r.side - 1;
      // The stub under the crafter's east corner and the turn onto the bus.
      combBelt("belt", {bx + 5, bottom + 1}, 0);
      combBelt("belt", {bx + 5, bottom + 2}, 3);
    }
    // Splitters beside the crafters that take from the bus hand west only
    // into the crafter, which is no belt: every item goes on down the bus
    // unless the crafter takes it.
    std::vector<int> taps;
    for (const CombRow& row : combRows)
      if (row.fromBus) taps.push_back(by + row.top + 1);
    for (int y = by + busTop; y < by + busEnd; y++) {
      Cell c{bx + busX, y};
      if (std::find(taps.begin(), taps.end(), y) != taps.end())
        combBelt("belt-splitter", c, 0,
                 {{"spec", "belt-splitter"}, {"splitter", {{"straightAllow", true}, {"rightAllow", true}}}});
      else
        combBelt("belt", c, 0);
    }
    // At the end candles go straight on down to the candle belt under the
    // comb, everything else turns east.
    block.busEnd = {bx + busX, by + busEnd};
    combBelt("belt-splitter", block.busEnd, 0,
             {{"spec", "belt-splitter"},
              {"splitter", {{"straight", "ai_candle"}, {"straightAllow", true}, {"leftAllow", true}}}});
    combBelt("belt", {bx + busX, by + busEnd + 1}, 0);
    comb.push_back(block);
  }

  // The trunks' belts, each across a run of blocks from a cell west of its
  // first: one belt feeds only so many blocks.
  void layTrunks(int blocks) {
    for (int first = 0; first < blocks; first += trunkBlocks)
      for (const Trunk& t : trunks) {
        int y = combY + t.y;
        // Above a row the trunk passes the bus alone; below it the stub too.
        int launch = t.above ? 5 : 4;
        int stop = std::min(blocks, first + trunkBlocks);
        combBelt("belt", {combX + first * blockWidth - 1, y}, 3);
        for (int k = first; k < stop; k++) {
          int bx = combX + k * blockWidth;
          bool last = k + 1 == stop;
          for (int x = bx; x < bx + (last ? 3 : blockWidth); x++) {
            Cell c{x, y};
            int rel = x - bx;
            if (rel > launch && rel < busX + 1) continue;  // thrown over
            if (rel == 2) {
              nlohmann::json side =
                  t.above ? nlohmann::json{{"rightAllow", true}} : nlohmann::json{{"leftAllow", true}};
              side["straightAllow"] = !last;
              combBelt("belt-splitter", c, 3, {{"spec", "belt-splitter"}, {"splitter", side}});
            } else if (rel == launch && !last) {
              combBelt("belt-launcher", c, 3);
              p.launchers.push_back({c, 3, busX + 1 - launch});
            } else if (rel == busX + 1) {
              combBelt("belt-catcher", c, 3);
              p.catchers.insert(play::key(c));
            } else {
              combBelt("belt", c, 3);
            }
          }
        }
      }
  }

  // The comb of `blocks` candle blocks with its top-left corner at the cell.
  void candleComb(int x0, int y0, int blocks) {
    combX = x0;
    combY = y0;
    p.reuseBeams = true;
    p.routeMargin = 200;
    trunks.clear();
    for (const CombRow& row : combRows) {
      if (row.above) trunks.push_back({row.above, row.top - 1, true});
      if (row.below) trunks.push_back({row.below, row.top + row.side, false});
    }
    for (int k = 0; k < blocks; k++) candleBlock(x0 + k * blockWidth, y0);
    layTrunks(blocks);
    // The red and green rows are lit from the east, where the crystals
    // are, and carried on where they end in the west into the yellow row's
    // combiner just above them; the green one is split there for the cyan
    // row's combiner below. The magenta row's beams come from the western
    // crystals below everything. The western heads stand in a staircase,
    // each lower one further out, and every row and head is kept clear
    // until its own row is lit, so that no beam brought to one head crosses
    // another row's way.
    constexpr int stair = 3, clear = 3;
    constexpr int east = 3, west = 1;
    constexpr int sides[] = {east, west, west, east, east};  // the way each row's beam runs
    auto head = [&](int i) {
      int y = y0 + combRows[i].top + combRows[i].side / 2;
      return sides[i] == west ? Cell{x0 + blocks * blockWidth + stair * i, y} : Cell{x0 - clear - stair * i, y};
    };
    auto length = [&](int i) { return blocks * blockWidth + stair * i + (sides[i] == east ? clear - 1 : 0); };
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
    for (int i : {0, 3}) light(i);
    // No crystal's blue reaches the magenta head past a long comb: the cyan
    // row's end is forked, one half going on for an excavator and the other
    // split, its blue brought back round to the magenta head.
    Cell cyanEnd = head(3);
    for (int k = 0; k <= length(3); k++) cyanEnd = play::add(cyanEnd, east);
    EXPECT_TRUE(p.branch(Beam::Cyan, cyanEnd)) << "no room to fork the cyan row's end";
    EXPECT_TRUE(p.separate(Beam::Cyan, Cell{cyanEnd.x + 4, cyanEnd.y})) << "no room to split the cyan row's end";
    light(4);
  }

  // An excavator on the nearest free site of the ore, lit by carrying one of
  // our beams of its colour on, or from a crystal, or else from a primary
  // split out of one of our mixed beams.
  Rect digger(const char* item, P2 near) {
    Beam beam = g.findItem(item)->beam;
    Rect r = site(p.mine(item, near));
    if (p.relight(r, beam) || p.light(r, beam)) return r;
    for (Beam mixed : {Beam::Yellow, Beam::Cyan, Beam::Magenta}) {
      std::optional<std::pair<Beam, Beam>> parts = separateBeam(mixed);
      if (parts->first != beam && parts->second != beam) continue;
      if (p.separate(mixed, Cell{r.x0, r.y0}) && p.relight(r, beam)) return r;
    }
    ADD_FAILURE() << "no " << beamName(beam) << " beam for the " << item << " excavator";
    return r;
  }

  // Buys the next tier of the category when the hub holds its price.
  bool buy(Upgrade::Category category) {
    Handle<Upgrade> tier = nextUpgrade(g, category);
    if (!tier || !g.upgradeReady(tier)) return false;
    g.upgradeBuy(tier);
    return true;
  }

  // Excavators feeding the comb's trunks, and the bus ends' lines.
  void feedComb() {
    // Near the comb only the canister, weapon and machine sites are in reach
    // of our beams: the bio-waste one is lit in the south-east from Training
    // I's magenta end, and Training I's two ice excavators, which dig far
    // more than their own lines take, feed the ice trunks. The washers
    // take ice and machine ore at twice the computers' pace, so those two
    // trunks get a second excavator each from the south-east.
    P2 southEast{fixed(300), fixed(200)}, west{fixed(combX), fixed(combY)};
    std::map<std::string, std::vector<Rect>> diggers;
    diggers["biowaste"] = {digger("biowaste", southEast)};
    for (const char* ore : {"cannister", "weapon", "machine"}) diggers[ore] = {digger(ore, west)};
    diggers["machine"].push_back(digger("machine", southEast));
    diggers["ice"] = {at.ice1, at.ice2, digger("ice", southEast)};
    // A candle belt runs east under each run of blocks and on to the hub:
    // one belt takes the candles of only so many. They are laid before the
    // ore lines: a line crosses one belt with a jump, but not a bundle of
    // them.
    int y = combY + busEnd + 2;
    std::vector<int> lastX;
    for (size_t first = 0; first < comb.size(); first += trunkBlocks) {
      size_t last = std::min(comb.size(), first + trunkBlocks) - 1;
      for (int x = comb[first].busEnd.x; x <= comb[last].busEnd.x; x++) combBelt("belt", {x, y}, 3);
      lastX.push_back(comb[last].busEnd.x);
    }
    for (auto x = lastX.rbegin(); x != lastX.rend(); ++x)
      EXPECT_TRUE(p.beltFrom({*x + 1, y}, 3, at.hub)) << "no way for the candles to the hub";
    // Then the ore lines, the most bound: they come up the comb's west side
    // from the south, so the lowest trunk is fed first, leaving the way up
    // free for the others. Excavators are shared out over the trunks of
    // their ore in turn, the spare ones to the lowest trunks.
    std::map<std::string, int> trunksOf, fed;
    for (const Trunk& t : trunks) trunksOf[t.ore]++;
    for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
      const std::vector<Rect>& from = diggers[t->ore];
      int k = fed[t->ore]++;
      for (size_t i = size_t(k); i < from.size(); i += size_t(trunksOf[t->ore]))
        line(from[i], Rect{combX - 1, combY + t->y, 1});
    }
    // Later runs of trunks take a second line from the same excavators:
    // one line takes less than an excavator digs once the miner bonus is in.
    for (int first = trunkBlocks; first < int(comb.size()); first += trunkBlocks) {
      int x = combX + first * blockWidth - 1;
      std::map<std::string, int> next;
      for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
        const std::vector<Rect>& from = diggers[t->ore];
        line(from[size_t(next[t->ore]++) % from.size()], Rect{x, combY + t->y, 1});
      }
    }
    // The rest goes to the one dump in reach, each block's on its own line:
    // the hub takes only what pays.
    Rect dump = site(p.pit(P2{fixed(combX), fixed(combY)}));
    for (size_t k = 0; k < comb.size(); k++)
      EXPECT_TRUE(p.beltFrom(play::add(comb[k].busEnd, 3), 3, dump)) << "no way to the dump for block " << k;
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

// Where the beams stand: every crystal, those we took, and our beams' ends,
// which are all that is left to light more with.
void reportBeams(Game& g, const Player& p) {
  for (const Chunk& c : g.surface.pools.chunks.vals())
    if (c.crystalSite.beam != Beam{})
      std::printf("crystal %s %.0f,%.0f\n", beamName(c.crystalSite.beam).c_str(), double(c.crystalSite.pos.x),
                  double(c.crystalSite.pos.y));
  for (int64_t k : p.crystalsUsed) std::printf("taken crystal %d,%d\n", int(k >> 32), int(int32_t(k)));
  for (auto [e, d, b] : p.ends) std::printf("beam end %s %d,%d heading %d\n", beamName(b).c_str(), e.x, e.y, d);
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
// The tick each goal is met at: the same seed gives the same ticks, run
// straight through or from a save.
constexpr uint64_t expected[] = {6449, 17891, 38032, 54664, 124101};
// The save is taken once this goal is met and played on from in a new game.
constexpr size_t savedAfter = 3;

// Builds for each goal from `first` up to `end` and plays until it is met;
// the tick of each.
std::vector<uint64_t> play(Factory& run, size_t first, size_t end = std::size(steps)) {
  std::vector<uint64_t> ticks;
  for (size_t goal = first; goal < end; goal++) {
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
  }
  return ticks;
}

std::vector<uint64_t> expectedTicks(size_t first, size_t end = std::size(steps)) {
  return std::vector<uint64_t>(std::begin(expected) + first, std::begin(expected) + end);
}

// Saves go to a per-user folder of the test's own.
using PlayThroughTest = SaveFolder;

TEST_F(PlayThroughTest, NewWorldMeetsTheGoalsInOrder) {
  Factory run;
  ASSERT_EQ(play(run, 0), expectedTicks(0));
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

// The two runs are separate tests so that they can run side by side.
TEST_F(PlayThroughTest, ASaveTakenMidwayGoesOnAlike) {
  std::vector<uint8_t> saved;
  std::unique_ptr<Factory> atSave;
  {
    Factory run;
    ASSERT_EQ(play(run, 0, savedAfter + 1), expectedTicks(0, savedAfter + 1));
    ::testing::internal::CaptureStdout();
    saved = run.g.save();
    ::testing::internal::GetCapturedStdout();
    atSave = std::make_unique<Factory>(run.g, run);
  }
  ASSERT_FALSE(saved.empty());
  {
    std::ofstream(game->path(), std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
  }
  // Without a crew too, like the first run.
  Game& loaded = newGame(0);
  ::testing::internal::CaptureStdout();
  bool ok = loaded.load();
  std::string said = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << said;
  EXPECT_EQ(loaded.current, savedAfter + 1);
  Factory resumed(loaded, *atSave);
  atSave.reset();
  EXPECT_EQ(play(resumed, savedAfter + 1), expectedTicks(savedAfter + 1));
}

// Placeholder, unfinished: Training II is not met yet. Run only with
// PLAY_TRAINING_II set (PLAY_BLOCKS for another number of blocks), this
// plays its first step: a comb of candle blocks in open ground north-west
// of the hub, lit by one beam per row of crafters, fed by trunks per ore
// and row, its candles to the hub on a belt per run of blocks. The goal
// wants some 40,000 candles down the part chains; the chains for plates,
// logic, protomolecules, AGI candles, wallets and missiles are still to be
// built beside the comb.
constexpr int combBlocks = 16;
constexpr uint64_t combFill = 20000, combMeasure = 10000, combSettle = 3000;
// The trunks and candle belts run full at the first belt speed, so faster
// belts come first; then more ore per dig, since the later blocks' trunks
// share the earlier ones' excavators; then more output and shorter runs,
// and the second tier of belt speed.
constexpr Upgrade::Category combUpgrades[] = {Upgrade::Category::beltSpeed, Upgrade::Category::minerBonus,
                                              Upgrade::Category::recipeProd, Upgrade::Category::recipeSpeed,
                                              Upgrade::Category::beltSpeed};
TEST_F(PlayThroughTest, TrainingTwoStartsWithACombOfCandleBlocks) {
  if (!std::getenv("PLAY_TRAINING_II")) GTEST_SKIP() << "unfinished: set PLAY_TRAINING_II to play it";
  int blocks = std::getenv("PLAY_BLOCKS") ? std::atoi(std::getenv("PLAY_BLOCKS")) : combBlocks;
  Factory run;
  ASSERT_EQ(play(run, 0).size(), std::size(steps));
  run.candleComb(-250, -330, blocks);
  ASSERT_FALSE(HasFailure()) << "laying out the comb";
  run.feedComb();
  ASSERT_FALSE(HasFailure()) << "feeding the comb";
  for (uint64_t t = 0; t < combFill; t++) run.g.update();
  Handle<Item> candle = run.g.findItem("ai_candle");
  int before = hubHolds(run.g, candle);
  auto start = std::chrono::steady_clock::now();
  for (uint64_t t = 0; t < combMeasure; t++) run.g.update();
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  int made = hubHolds(run.g, candle) - before;
  if (std::getenv("PLAY_REPORT")) {
    report(run.g);
    reportBeams(run.g, run.p);
  }
  std::printf("goal %zu \"%s\": a comb of %d candle blocks and Training I's line made %d AI candles in %llu ticks "
              "(by tick %llu), %.3f ms a tick, %zu belts\n",
              run.g.current, run.g.goal().name.c_str(), blocks, made, (unsigned long long)combMeasure,
              (unsigned long long)run.g.tick, took.count() / double(combMeasure), run.g.surface.pools.belts.size());
  // Each block's computer could make a candle in 120 ticks; before any
  // upgrade the ore, at one belt's pace per trunk and the later blocks'
  // trunks sharing the earlier ones' excavators, holds the comb to over half.
  EXPECT_GT(made, int(combMeasure / 120) * blocks / 2);

  // Then the tiers the candles buy, each measured alike once the comb has
  // settled to it.
  for (Upgrade::Category c : combUpgrades) {
    uint64_t waited = 0;
    while (!run.buy(c) && waited++ < combMeasure) run.g.update();
    ASSERT_LT(waited, combMeasure) << upgradeCategoryName(c) << " never affordable";
    for (uint64_t t = 0; t < combSettle; t++) run.g.update();
    int from = hubHolds(run.g, candle);
    for (uint64_t t = 0; t < combMeasure; t++) run.g.update();
    std::printf("with %s bought (by tick %llu): %d AI candles in %llu ticks\n", upgradeCategoryName(c).c_str(),
                (unsigned long long)run.g.tick, hubHolds(run.g, candle) - from, (unsigned long long)combMeasure);
  }
}

}  // namespace
