// A scripted player starts a new world and meets the goals one by one with
// nothing but the building and settings moves a person has.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "machines/belt.h"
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

// Where our beams end, the cells left to light more from.
void printEnds(const Player& p) {
  for (auto [e, d, b] : p.ends) std::printf("beam end %s %d,%d heading %d\n", beamName(b).c_str(), e.x, e.y, d);
}

// Training II's candle comb: its blocks, and the tiers its candles buy
// before the part rows go in. The trunks and candle belts run full at the
// first belt speed, so faster belts come first; then more ore per dig,
// since the later blocks' trunks share the earlier ones' excavators; then
// more output and shorter runs, and the second tiers. A second tier of
// speed pays less than the ticks its candles take to earn.
constexpr int combBlocks = 16;
constexpr Upgrade::Category combTiers[] = {Upgrade::Category::beltSpeed,   Upgrade::Category::minerBonus,
                                           Upgrade::Category::recipeProd,  Upgrade::Category::recipeSpeed,
                                           Upgrade::Category::beltSpeed,   Upgrade::Category::recipeProd,
                                           Upgrade::Category::minerBonus};
// How long the hub may take to hold a tier's price.
constexpr uint64_t tierPatience = 40000;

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

  // Training II: the candle comb, the tiers its candles buy as soon as the
  // hub holds each price, then the part rows under it.
  void goal5() {
    tall = true;
    candleComb(-250, -330, combBlocks);
    if (testing::Test::HasFailure()) return;
    feedComb();
    if (testing::Test::HasFailure()) return;
    for (Upgrade::Category c : combTiers)
      EXPECT_TRUE(buyWithin(c, tierPatience)) << upgradeCategoryName(c) << " never affordable";
    buildParts();
    feedParts();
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
    bool outAbove;  // hands out at its top, onto the bus above its own tap
  };
  static constexpr CombRow combRows[] = {
      {"chemplant", 6, "fluids1", Beam::Yellow, 0, false, "cannister", "ice", false},
      {"washer", 5, "weapon_cleaning", Beam::Red, 9, true, "weapon", nullptr, false},
      {"washer", 5, "machine_washing", Beam::Green, 17, false, "machine", "ice", false},
      {"chemplant", 6, "bio1", Beam::Cyan, 25, true, "biowaste", nullptr, false},
      {"computer", 5, "ai_training", Beam::Magenta, 33, true, nullptr, nullptr, false},
  };
  // Tall columns go on below the computers: more oil and cleaned weapons,
  // then the part chains, each row taking what the rows above put on the
  // bus. Replication and the two sorters hand out above their own taps, so
  // that protos and junk come round to them again. Munitions come before
  // AGI training: holding one batch, they let protos and candles by while
  // waiting for the other, and AGI training's batches of five catch them.
  static constexpr CombRow partRows[] = {
      {"chemplant", 6, "fluids1", Beam::Yellow, 41, false, "cannister", "ice", false},
      {"washer", 5, "weapon_cleaning", Beam::Red, 50, true, "weapon", nullptr, false},
      {"disassembler", 7, "electronics1", Beam::Green, 58, true, nullptr, nullptr, false},
      {"disassembler", 7, "materials1", Beam::Red, 68, true, nullptr, nullptr, false},
      {"classifier", 6, "crypto_sorting", Beam::Yellow, 79, true, nullptr, nullptr, true},
      {"chemplant", 6, "replication1", Beam::Blue, 87, true, nullptr, "cannister", true},
      {"classifier", 6, "munitions_recovery1", Beam::Red, 95, true, nullptr, nullptr, true},
      {"computer", 5, "agi_training", Beam::Magenta, 104, true, nullptr, nullptr, false},
  };
  // Where a tall column's candle lanes join the bus, each right above the
  // row its share is for.
  static constexpr int electronicsJoin = 57, materialsJoin = 67, cryptoJoin = 78;
  static constexpr int replicationJoin = 86, munitionsJoin = 94, agiJoin = 103;
  // Each block's width: the crafters, the bus and a lane between blocks.
  static constexpr int blockWidth = 16, busX = 6, busTop = 7;
  // Whether the columns go on down with the part rows, and where the bus ends.
  bool tall = false;
  int busEnd = 40;
  std::vector<CombRow> rows() const {
    std::vector<CombRow> out(std::begin(combRows), std::end(combRows));
    if (tall) out.insert(out.end(), std::begin(partRows), std::end(partRows));
    return out;
  }
  // The blocks one run of trunks and one candle belt serve: eight crafters
  // at their candle pace take two thirds of what a belt brings.
  static constexpr int candleBlocks = 8;
  // A tall comb's trunks may serve fewer (PLAY_TRUNK_BLOCKS): at four the
  // comb makes some 15% more candles, for many more belts.
  int trunkBlocks = candleBlocks;
  // The machine washers eat their ore and ice whenever they can, twice as
  // fast as the computers want their output: a line and its trunk keep
  // only five or so of them going, so their trunks serve four blocks.
  int washerBlocks = 4;
  struct Block {
    Cell busEnd;
    Cell dumpFrom;  // where the line to the dump starts
    std::vector<std::pair<CombRow, Rect>> parts;  // the part rows still to build
  };
  struct Trunk {
    const char* ore;
    int y;      // its row of cells below the comb's top
    bool above;  // runs above its crafters, handing south into them
    int blocks;  // the most blocks one run of it serves
    int shift = 0;  // how many blocks its later runs start late
    // The first block of each run: runs of about the same length, so that
    // no run is left with a block or two and a long line all its own.
    std::vector<int> starts(int total) const {
      int runs = (total + blocks - 1) / blocks;
      std::vector<int> out;
      for (int k = 0; k < runs; k++) out.push_back(k * total / runs + (k > 0 ? shift : 0));
      return out;
    }
    bool startsAt(int first, int total) const {
      std::vector<int> all = starts(total);
      return std::find(all.begin(), all.end(), first) != all.end();
    }
  };
  std::vector<Block> comb;
  // Where the yellow and the magenta riser end.
  std::vector<Cell> riserEnds;
  std::vector<Trunk> trunks;
  int combX = 0, combY = 0;

  void combBelt(const char* spec, Cell c, int dir, nlohmann::json cfg = nullptr) {
    p.used[play::key(c)] = Player::Belt;
    p.build(spec, play::cellCentre(c), dir * 90, std::move(cfg));
  }

  void candleBlock(int bx, int by) {
    Block block;
    for (const CombRow& row : rows()) {
      Rect r{bx + 6 - row.side, by + row.top, row.side};
      // The part rows' crafters come later, once the candles have bought
      // the upgrades: until then their ground is only kept free.
      if (row.top < partRows[0].top) {
        p.machine(row.spec, r, recipe(row.spec, row.recipe));
      } else {
        for (int y = r.y0; y < r.y0 + r.side; y++)
          for (int x = r.x0; x < r.x0 + r.side; x++) p.used[play::key({x, y})] = Player::Building;
        block.parts.push_back({row, r});
      }
      int bottom = r.y0 + r.side - 1;
      // The stub under the crafter's east corner and the turn onto the bus,
      // or over it for one that hands out at its top.
      if (row.outAbove) {
        combBelt("belt", {bx + 5, r.y0 - 1}, 2);
        combBelt("belt", {bx + 5, r.y0 - 2}, 3);
      } else if (tall && std::string(row.recipe) == "ai_training") {
        // Whichever part crafter comes first on the bus would take every
        // candle: the candles are thrown over it into lanes of their own,
        // split by splitters that take turns, and each lane joins the bus
        // right above the rows its share is for. Every run takes a candle:
        // for each AGI candle, wallet and missile the chains run five
        // materials, ten electronics (their circuits feed replication, their
        // junk the sorters), ten replication, five crypto sorting and five
        // munitions, and AGI training takes five itself. So electronics and
        // replication get a quarter each, the other four rows an eighth.
        combBelt("belt", {bx + 5, bottom + 1}, 0);
        Cell launch{bx + 5, bottom + 2}, catcher{bx + busX + 1, bottom + 2};
        combBelt("belt-launcher", launch, 3);
        p.launchers.push_back({launch, 3, 2});
        combBelt("belt-catcher", catcher, 0);
        p.catchers.insert(play::key(catcher));
        // Three lanes side by side; a splitter on one hands every other
        // candle to the lane east of it.
        const int lx = catcher.x, split1 = catcher.y + 2;
        std::vector<Cell> splits = {{lx, split1}, {lx + 1, split1}, {lx, split1 + 2}, {lx + 1, split1 + 3}};
        auto lane = [&](int x, int from, int to) {
          for (int y = from; y < to; y++) {
            Cell c{x, y};
            if (std::find(splits.begin(), splits.end(), c) != splits.end())
              combBelt("belt-splitter", c, 0,
                       {{"spec", "belt-splitter"}, {"splitter", {{"straightAllow", true}, {"leftAllow", true}}}});
            else
              combBelt("belt", c, 0);
          }
        };
        // A lane turns west at its join, across the lanes already ended.
        auto join = [&](int x, int y) {
          for (int k = x; k > bx + busX; k--) combBelt("belt", {k, by + y}, 1);
        };
        lane(lx, catcher.y + 1, by + electronicsJoin);
        join(lx, electronicsJoin);
        // The second lane's share halves once more above materials: a
        // splitter hands every other candle west onto the bus there.
        lane(lx + 1, split1, by + materialsJoin);
        combBelt("belt-splitter", {lx + 1, by + materialsJoin}, 0,
                 {{"spec", "belt-splitter"}, {"splitter", {{"straightAllow", true}, {"rightAllow", true}}}});
        combBelt("belt", {lx, by + materialsJoin}, 1);
        lane(lx + 1, by + materialsJoin + 1, by + cryptoJoin);
        join(lx + 1, cryptoJoin);
        // The third lane hands every other candle west at replication,
        // then every other one at munitions, and the rest joins above AGI
        // training: replication, fed its own protos back, would otherwise
        // take every candle the lower rows want.
        for (int at : {replicationJoin, munitionsJoin}) {
          lane(lx + 2, at == replicationJoin ? split1 : by + replicationJoin + 1, by + at);
          combBelt("belt-splitter", {lx + 2, by + at}, 0,
                   {{"spec", "belt-splitter"}, {"splitter", {{"straightAllow", true}, {"rightAllow", true}}}});
          join(lx + 1, at);
        }
        lane(lx + 2, by + munitionsJoin + 1, by + agiJoin);
        join(lx + 2, agiJoin);
      } else {
        combBelt("belt", {bx + 5, bottom + 1}, 0);
        combBelt("belt", {bx + 5, bottom + 2}, 3);
      }
    }
    // Splitters beside the crafters that take from the bus hand west only
    // into the crafter, which is no belt: every item goes on down the bus
    // unless the crafter takes it.
    std::vector<int> taps;
    for (const CombRow& row : rows())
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
    // comb, everything else turns east. Below part rows three more
    // splitters going east each send one of the goal's items south too.
    block.busEnd = {bx + busX, by + busEnd};
    combBelt("belt-splitter", block.busEnd, 0,
             {{"spec", "belt-splitter"},
              {"splitter", {{"straight", "ai_candle"}, {"straightAllow", true}, {"leftAllow", true}}}});
    combBelt("belt", {bx + busX, by + busEnd + 1}, 0);
    block.dumpFrom = play::add(block.busEnd, 3);
    if (tall)
      for (const char* item : {"agi_candle", "crypto_wallet", "knife_missile"}) {
        combBelt("belt-splitter", block.dumpFrom, 3,
                 {{"spec", "belt-splitter"},
                  {"splitter", {{"right", item}, {"rightAllow", true}, {"straightAllow", true}}}});
        combBelt("belt", play::add(block.dumpFrom, 0), 0);
        block.dumpFrom = play::add(block.dumpFrom, 3);
      }
    comb.push_back(block);
  }

  // The first belts of the part rows' ore lines, laid once those rows are.
  std::vector<std::pair<Cell, int>> heldBack;
  void feedParts() {
    for (auto [c, d] : heldBack) combBelt("belt", c, d);
    heldBack.clear();
  }

  // The part rows' crafters of every block, on the ground kept for them.
  void buildParts() {
    for (Block& block : comb) {
      for (auto& [row, r] : block.parts) p.machine(row.spec, r, recipe(row.spec, row.recipe));
      block.parts.clear();
    }
  }

  // The trunks' belts, each across a run of blocks from a cell west of its
  // first: one belt feeds only so many blocks.
  void layTrunks(int blocks) {
    for (const Trunk& t : trunks)
      for (int first : t.starts(blocks)) {
        int y = combY + t.y;
        // Above a row the trunk passes the bus alone; below it the stub too.
        int launch = t.above ? 5 : 4;
        // Tall columns' trunks throw over the three candle lanes beside the bus too.
        int land = busX + (tall ? 4 : 1);
        std::vector<int> starts = t.starts(blocks);
        auto next = std::upper_bound(starts.begin(), starts.end(), first);
        int stop = next == starts.end() ? blocks : *next;
        combBelt("belt", {combX + first * blockWidth - 1, y}, 3);
        for (int k = first; k < stop; k++) {
          int bx = combX + k * blockWidth;
          bool last = k + 1 == stop;
          for (int x = bx; x < bx + (last ? 3 : blockWidth); x++) {
            Cell c{x, y};
            int rel = x - bx;
            if (rel > launch && rel < land) continue;  // thrown over
            if (rel == 2) {
              nlohmann::json side =
                  t.above ? nlohmann::json{{"rightAllow", true}} : nlohmann::json{{"leftAllow", true}};
              side["straightAllow"] = !last;
              combBelt("belt-splitter", c, 3, {{"spec", "belt-splitter"}, {"splitter", side}});
            } else if (rel == launch && !last) {
              combBelt("belt-launcher", c, 3);
              p.launchers.push_back({c, 3, land - launch});
            } else if (rel == land) {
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
  // Two risers light every row: a magenta one running south down the west
  // side and a yellow one down the east side. A brancher on a riser sends
  // a copy across a row; a separater just inside splits it for rows that
  // want a primary, and deflectors turn the halves along their own lines.
  // Cyan, for lack of a riser of its own, is blue from the west and green
  // from the east meeting in a combiner past the east end, sent back west
  // on a line of its own. Lines end in terminators just inside the risers,
  // so no beam crosses another.
  void candleComb(int x0, int y0, int blocks) {
    combX = x0;
    combY = y0;
    p.reuseBeams = true;
    p.routeMargin = 200;
    trunks.clear();
    busEnd = tall ? 112 : 40;
    trunkBlocks =
        std::getenv("PLAY_TRUNK_BLOCKS") ? std::max(1, std::atoi(std::getenv("PLAY_TRUNK_BLOCKS"))) : candleBlocks;
    if (std::getenv("PLAY_WASHER_BLOCKS")) washerBlocks = std::max(1, std::atoi(std::getenv("PLAY_WASHER_BLOCKS")));
    for (const CombRow& row : rows()) {
      int n = std::string(row.recipe) == "machine_washing" ? std::min(washerBlocks, trunkBlocks) : trunkBlocks;
      if (row.above) trunks.push_back({row.above, row.top - 1, true, n});
      if (row.below) trunks.push_back({row.below, row.top + row.side, false, n});
    }
    // PLAY_STAGGER: every other trunk's later runs start a block late, so
    // that their lines come in through two gaps between blocks, not one.
    if (std::getenv("PLAY_STAGGER")) {
      int k = 0;
      for (Trunk& t : trunks)
        if (t.blocks > 1 && t.blocks == trunkBlocks) t.shift = k++ % 2;
    }
    for (int k = 0; k < blocks; k++) candleBlock(x0 + k * blockWidth, y0);
    layTrunks(blocks);

    const int west = x0 - 5, east = x0 + blocks * blockWidth + 4;
    // West-going lines end here, east-going ones and the combiners there.
    const int westEnd = x0 - 3, eastEnd = x0 + blocks * blockWidth + 1;
    struct Mod {
      const char* spec;
      Cell c;
      int deg;
    };
    std::vector<Mod> mods;
    std::vector<int> westBranches, eastBranches;
    auto mod = [&](const char* spec, Cell c, int deg) {
      p.used[play::key(c)] = Player::Modifier;
      mods.push_back({spec, c, deg});
    };
    // A line from the cell on, heading east or west to its end.
    auto line = [&](Cell from, int dir) {
      int stop = dir == 3 ? eastEnd : westEnd;
      for (Cell c = from; c.x != stop; c = play::add(c, dir)) p.beamed.insert(play::key(c));
      mod("emitter-terminator", {stop, from.y}, 0);
    };
    // A copy straight across the row from the riser.
    // Rows are given relative to the comb's top.
    auto straight = [&](bool fromWest, int row) {
      (fromWest ? westBranches : eastBranches).push_back(row);
      line({fromWest ? west + 1 : east - 1, y0 + row}, fromWest ? 3 : 1);
    };
    // A copy split just inside the riser; each half either ends at once or
    // is turned along the row `up` or `down` cells away.
    auto split = [&](bool fromWest, int row, int up, int down) {
      (fromWest ? westBranches : eastBranches).push_back(row);
      int x = fromWest ? west + 1 : east - 1, in = fromWest ? 3 : 1, y = y0 + row;
      mod("emitter-separater", {x, y}, in * 90);
      for (auto [off, north] : {std::pair{up, true}, std::pair{down, false}}) {
        int dy = north ? -1 : 1;
        if (off == 0) {
          mod("emitter-terminator", {x, y + dy}, 0);
          continue;
        }
        for (int k = 1; k < off; k++) p.beamed.insert(play::key({x, y + dy * k}));
        // Turning inward: north to east and south to west at 0, the others at 90.
        mod("emitter-deflector", {x, y + dy * off}, north == fromWest ? 0 : 90);
        line({x + (fromWest ? 1 : -1), y + dy * off}, in);
      }
    };
    // Cyan on the line above the split, from blue (west, a line below) and
    // green (east, split three lines below) meeting past the east end; red
    // on the line above that too when `red` is set.
    auto cyan = [&](int row, bool red) {
      westBranches.push_back(row);
      eastBranches.push_back(row + 3);
      int y = y0 + row;
      Cell sw{west + 1, y}, se{east - 1, y + 3};
      mod("emitter-separater", sw, 270);
      if (red) {
        p.beamed.insert(play::key({sw.x, y - 1}));
        mod("emitter-deflector", {sw.x, y - 2}, 0);
        line({sw.x + 1, y - 2}, 3);
      } else {
        mod("emitter-terminator", {sw.x, y - 1}, 0);
      }
      mod("emitter-deflector", {sw.x, y + 1}, 90);
      for (int x = sw.x + 1; x < eastEnd; x++) p.beamed.insert(play::key({x, y + 1}));
      mod("emitter-separater", se, 90);
      mod("emitter-terminator", {se.x, y + 4}, 0);
      p.beamed.insert(play::key({se.x, y + 2}));
      mod("emitter-deflector", {se.x, y + 1}, 90);
      for (int x = se.x - 1; x > eastEnd; x--) p.beamed.insert(play::key({x, y + 1}));
      mod("emitter-combiner", {eastEnd, y + 1}, 180);
      p.beamed.insert(play::key({eastEnd, y}));
      mod("emitter-deflector", {eastEnd, y - 1}, 90);
      line({eastEnd - 1, y - 1}, 1);
    };
    straight(false, 3);       // fluids
    split(true, 12, 1, 0);    // weapon cleaning: red
    split(false, 19, 1, 0);   // machine washing: green
    cyan(28, false);          // bio
    straight(true, 35);       // AI training
    if (tall) {
      straight(false, 44);    // fluids
      split(true, 53, 1, 0);  // weapon cleaning
      split(false, 61, 1, 0);  // electronics: green
      split(true, 63, 0, 1);  // and blue
      split(true, 71, 1, 1);  // materials: red and blue
      straight(false, 81);    // crypto sorting
      straight(false, 89);    // replication: yellow
      split(true, 91, 0, 1);  // and blue
      cyan(97, true);         // munitions: red and cyan
      straight(true, 106);    // AGI training: magenta
      straight(false, 107);   // and yellow
    }
    // The risers, from a cell above their first branch to a terminator
    // below their last; each kept clear while the other is brought in.
    struct Riser {
      int x, top, bottom;
      Beam colour;
    };
    Riser risers[] = {
        {west, y0 + *std::min_element(westBranches.begin(), westBranches.end()) - 3,
         y0 + *std::max_element(westBranches.begin(), westBranches.end()) + 1, Beam::Magenta},
        {east, y0 + *std::min_element(eastBranches.begin(), eastBranches.end()) - 3,
         y0 + *std::max_element(eastBranches.begin(), eastBranches.end()) + 1, Beam::Yellow},
    };
    auto keep = [&](const Riser& r, bool on) {
      for (int y = r.top; y <= r.bottom; y++)
        for (Cell c : {Cell{r.x, y}, Cell{r.x + 1, r.top}})
          if (on)
            p.beamed.insert(play::key(c));
          else
            p.beamed.erase(play::key(c));
    };
    for (const Riser& r : risers) keep(r, true);
    // Yellow first: it wants two primaries brought in.
    std::swap(risers[0], risers[1]);
    for (const Riser& r : risers) {
      keep(r, false);
      EXPECT_TRUE(p.lightRow({r.x, r.top}, 0, r.bottom - r.top - 1, r.colour)) << "no " << beamName(r.colour)
                                                                               << " riser";
      riserEnds.push_back({r.x, r.bottom});
    }
    for (int y : westBranches) {
      p.beamed.erase(play::key({west, y0 + y}));
      mod("emitter-brancher", {west, y0 + y}, 0);
    }
    for (int y : eastBranches) {
      p.beamed.erase(play::key({east, y0 + y}));
      mod("emitter-brancher", {east, y0 + y}, 90);
    }
    for (const Mod& m : mods) p.build(m.spec, play::cellCentre(m.c), m.deg);
  }

  // An excavator on the nearest free site of the ore, lit by carrying one of
  // our beams of its colour on, or from a crystal, or else from a primary
  // split out of one of our mixed beams.
  Rect digger(const char* item, P2 near) {
    std::optional<Rect> r = litDigger(item, near);
    if (!r) {
      ADD_FAILURE() << "no " << beamName(g.findItem(item)->beam) << " beam for the " << item << " excavator";
      printEnds(p);
    }
    return r.value_or(Rect{});
  }
  // The same, or nothing when no beam reaches it; the excavator then
  // stands unlit.
  std::optional<Rect> litDigger(const char* item, P2 near) {
    Beam beam = g.findItem(item)->beam;
    Rect r = site(p.mine(item, near));
    if (p.relight(r, beam) || p.light(r, beam)) return r;
    for (Beam mixed : {Beam::Yellow, Beam::Cyan, Beam::Magenta}) {
      std::optional<std::pair<Beam, Beam>> parts = separateBeam(mixed);
      if (parts->first != beam && parts->second != beam) continue;
      if (p.separate(mixed, Cell{r.x0, r.y0}) && p.relight(r, beam)) return r;
    }
    return std::nullopt;
  }

  // Buys the next tier of the category when the hub holds its price.
  bool buy(Upgrade::Category category) {
    Handle<Upgrade> tier = nextUpgrade(g, category);
    if (!tier || !g.upgradeReady(tier)) return false;
    g.upgradeBuy(tier);
    return true;
  }
  // Plays on until the hub holds the tier's price and buys it; false when
  // it never does within `patience` ticks.
  bool buyWithin(Upgrade::Category category, uint64_t patience) {
    for (uint64_t waited = 0;; waited++) {
      if (buy(category)) return true;
      if (waited == patience) return false;
      g.update();
    }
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
    // The risers' ends, forked and split, light the excavators round the
    // comb: three greens and three reds from the yellow, a red and a blue
    // from the magenta.
    for (int k = 0; k < 2; k++)
      EXPECT_TRUE(p.branch(Beam::Yellow, riserEnds[0])) << "no room to fork the yellow riser's end";
    for (int k = 0; k < 3; k++)
      EXPECT_TRUE(p.separate(Beam::Yellow, riserEnds[0])) << "no room to split the yellow riser's end";
    EXPECT_TRUE(p.separate(Beam::Magenta, riserEnds[1])) << "no room to split the magenta riser's end";
    std::map<std::string, std::vector<Rect>> diggers;
    diggers["biowaste"] = {digger("biowaste", southEast)};
    // Near the comb first; the sites past its south-east corner else, where
    // the risers' ends are.
    P2 southOf{fixed(combX + int(comb.size()) * blockWidth), fixed(combY + busEnd)};
    for (const char* ore : {"cannister", "weapon", "machine"}) {
      std::optional<Rect> r = litDigger(ore, west);
      if (!r) r = litDigger(ore, southOf);
      diggers[ore] = {r ? *r : digger(ore, southEast)};
    }
    diggers["machine"].push_back(digger("machine", southEast));
    diggers["ice"] = {at.ice1, at.ice2, digger("ice", southEast)};
    // Every trunk of every run its own excavator of its ore, as far as
    // beams reach; trunks past that share.
    std::map<std::string, size_t> trunksOf;
    for (const Trunk& t : trunks) trunksOf[t.ore] += t.starts(int(comb.size())).size();
    for (auto& [ore, n] : trunksOf)
      while (diggers[ore].size() < n) {
        std::optional<Rect> r = litDigger(ore.c_str(), ore == "weapon" ? southOf : southEast);
        if (!r) break;
        diggers[ore].push_back(*r);
      }
    // Those north of the comb's bottom feed the first run, from the west
    // side: inside the comb their lines would cut across the ways up.
    int bottom = combY + busEnd;
    for (auto& [ore, list] : diggers)
      std::stable_partition(list.begin(), list.end(), [&](Rect r) { return r.y0 < bottom; });
    if (std::getenv("PLAY_WATCH"))
      for (auto& [ore, list] : diggers)
        for (Rect r : list) std::printf("excavator %s at %d,%d\n", ore.c_str(), r.x0, r.y0);
    // A candle belt runs east under each run of blocks and on to the hub:
    // one belt takes the candles of only so many. They are laid before the
    // ore lines: a line crosses one belt with a jump, but not a bundle of
    // them.
    int y = combY + busEnd + 2;
    std::vector<int> lastX;
    for (size_t first = 0; first < comb.size(); first += candleBlocks) {
      size_t last = std::min(comb.size(), first + candleBlocks) - 1;
      for (int x = comb[first].busEnd.x; x < comb[last].dumpFrom.x; x++) combBelt("belt", {x, y}, 3);
      lastX.push_back(comb[last].dumpFrom.x - 1);
    }
    for (auto x = lastX.rbegin(); x != lastX.rend(); ++x)
      EXPECT_TRUE(p.beltFrom({*x + 1, y}, 3, at.hub)) << "no way for the candles to the hub";
    // Then the ore lines, the most bound: they come up the comb's west side
    // from the south, so the lowest trunk is fed first, leaving the way up
    // free for the others; later runs take theirs after. Excavators are
    // shared out over the trunks of their ore in turn, the spare ones to
    // the first trunks.
    // The candle rows' trunks take the excavators first, run by run; the
    // part rows', which wait till later, take what is over or share.
    std::map<std::pair<int, const Trunk*>, size_t> excavatorOf;
    std::map<std::string, size_t> fed;
    for (bool parts : {false, true})
      for (int first = 0; first < int(comb.size()); first++)
        for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
          if ((t->y >= partRows[0].top - 1) == parts && t->startsAt(first, int(comb.size())))
            excavatorOf[{first, &*t}] = fed[t->ore]++;
        }
    for (int first = 0; first < int(comb.size()); first++) {
      int x = combX + first * blockWidth - 1;
      // Inside the comb a line from the north would cut across the way up
      // of those from the south: those come in first, lowest trunk first,
      // then the northern ones, highest trunk first.
      std::vector<std::pair<const Trunk*, size_t>> south, north;
      for (auto t = trunks.rbegin(); t != trunks.rend(); ++t) {
        if (!t->startsAt(first, int(comb.size()))) continue;
        const std::vector<Rect>& from = diggers[t->ore];
        size_t k = excavatorOf[{first, &*t}];
        (first > 0 && from[k % from.size()].y0 < bottom ? north : south).push_back({&*t, k});
      }
      south.insert(south.end(), north.rbegin(), north.rend());
      for (auto [t, k] : south) {
        const std::vector<Rect>& from = diggers[t->ore];
        Rect to{x, combY + t->y, 1};
        // A far excavator may find no way in past the lines already laid:
        // then the trunk takes one from any other excavator of its ore.
        // The part rows' lines wait for their crafters without their first
        // belt: full lines of ore nobody takes would cost every tick.
        auto lay = [&](Rect r) {
          std::optional<play::Line> l = p.belt(r, to);
          if (l && t->y >= partRows[0].top - 1 && l->cells.size() > 1)
            for (int d = 0; d < 4; d++)
              if (play::add(l->cells[0], d) == l->cells[1]) {
                p.remove(play::Line{{l->ids[0]}, {l->cells[0]}});
                p.used[play::key(l->cells[0])] = Player::Belt;
                heldBack.push_back({l->cells[0], d});
              }
          return l.has_value();
        };
        bool any = false;
        for (size_t i = k; i < from.size(); i += trunksOf[t->ore]) any = lay(from[i]) || any;
        for (size_t i = 0; i < from.size() && !any; i++) any = lay(from[(k + i) % from.size()]);
        EXPECT_TRUE(any) << "no way for " << t->ore << " to the trunk at " << to.x0 << "," << to.y0;
      }
    }
    // The rest goes to the one dump in reach, each block's on its own line:
    // the hub takes only what pays.
    Rect dump = site(p.pit(P2{fixed(combX), fixed(combY)}));
    for (size_t k = 0; k < comb.size(); k++)
      EXPECT_TRUE(p.beltFrom(comb[k].dumpFrom, 3, dump)) << "no way to the dump for block " << k;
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

// Where the comb's crafters spend their time, sampled: per recipe and
// block, how often each crafts, waits on its output, or waits for an input;
// per excavator (by id) how often it digs; per watched belt (by column) how
// often it carries an item.
struct Watch {
  Game& g;
  int combX = 0;
  int samples = 0;
  std::map<std::string, std::map<int, std::map<std::string, int>>> seen;
  // Belts to watch: how often each carries an item.
  std::vector<std::pair<std::string, Cell>> belts = {};
  void sample() {
    samples++;
    Surface& s = g.surface;
    for (auto& [name, c] : belts) {
      Entity b = s.beltAt(CellCoord(play::cellCentre(c)));
      auto& at = seen["belt " + name][c.x];
      at[b && b.belt().record->item ? "busy" : "free"]++;
    }
    for (Id id : s.pools.crafters.keys()) {
      Crafter c = s.find(id).crafter();
      int x = int(c.hentity->pos.x);
      if (x < combX) continue;
      auto& at = seen[c.recipe()->name][(x - combX) / 16];
      if (c.record->state == CrafterRecord::Crafting) {
        at[c.powered() ? "craft" : "dark"]++;
      } else if (c.record->state == CrafterRecord::Unloading) {
        at["full"]++;
      } else {
        for (const Stack& need : c.recipe()->inputs) {
          int has = 0;
          for (const Stack& st : c.record->io.inputs)
            if (st.item == need.item) has = st.count;
          if (has < need.count) at["no " + need.item->name]++;
        }
      }
    }
    // Excavators: digging, or holding a full stack their lines cannot take.
    for (Id id : s.pools.miners.keys()) {
      Miner m = s.find(id).miner();
      if (!m.site().item) continue;
      auto& at = seen["dig " + m.site().item->name][int(id)];
      at[m.record->state == MinerRecord::Unloading ? "full" : m.beams().has(m.site().item->beam) ? "dig" : "dark"]++;
    }
  }
  void print() const {
    for (const auto& [name, blocks] : seen)
      for (const auto& [b, counts] : blocks) {
        std::printf("%-16s %4d:", name.c_str(), b);
        for (const auto& [what, n] : counts) std::printf(" %s %d%%", what.c_str(), n * 100 / samples);
        std::printf("\n");
      }
  }
};

// Where the beams stand: every crystal, those we took, and our beams' ends,
// which are all that is left to light more with.
void reportBeams(Game& g, const Player& p) {
  for (const Chunk& c : g.surface.pools.chunks.vals())
    if (c.crystalSite.beam != Beam{})
      std::printf("crystal %s %.0f,%.0f\n", beamName(c.crystalSite.beam).c_str(), double(c.crystalSite.pos.x),
                  double(c.crystalSite.pos.y));
  for (int64_t k : p.crystalsUsed) std::printf("taken crystal %d,%d\n", int(k >> 32), int(int32_t(k)));
  printEnds(p);
}

// What reaching a goal must have unlocked.
void checkUnlocks(const Game& g, size_t goal) {
  const Goal& done = g.goals[goal];
  EXPECT_TRUE(done.met) << done.name;
  for (Handle<Recipe> r : done.recipes) EXPECT_FALSE(r->locked) << done.name << ": " << r->name;
  for (Handle<Spec> s : done.specs) EXPECT_FALSE(s->locked) << done.name << ": " << s->name;
  EXPECT_EQ(g.current, goal + 1);
}

// The player's steps, one per goal, and the ticks each may take at most
// once its building is done. Training II's step plays on itself while the
// comb's candles buy the tiers, and its part rows then take most of a run.
using Step = void (Factory::*)();
constexpr Step steps[] = {&Factory::goal0, &Factory::goal1, &Factory::goal2,
                          &Factory::goal3, &Factory::goal4, &Factory::goal5};
constexpr uint64_t budget[] = {20000, 30000, 40000, 25000, 90000, 600000};
// The tick each goal is met at: the same seed gives the same ticks, run
// straight through or from a save, up to Training I. Training II's chance
// outputs draw on the surface's generator, which a load starts again from
// its seed: from the save the goal is met at a tick of its own.
constexpr uint64_t expected[] = {6449, 17891, 38032, 54671, 124122, 596623};
constexpr uint64_t trainingTwoFromSave = 597311;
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
  // Training III wants nano missiles, which no goal's recipes make.
  std::printf("stopped before goal %zu \"%s\"\n", std::size(steps), run.g.goal().name.c_str());
  EXPECT_EQ(run.g.goal().name, "Training III");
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
  std::vector<uint64_t> want = expectedTicks(savedAfter + 1);
  want.back() = trainingTwoFromSave;
  EXPECT_EQ(play(resumed, savedAfter + 1), want);
}

// Training II's step taken apart and measured, run only with
// PLAY_TRAINING_II set (PLAY_BLOCKS for another number of blocks): a comb
// of candle blocks in open ground north-west of the hub, every row lit
// from two risers, fed by trunks per ore and row, its candles to the hub on
// a belt per run of blocks while they buy the tiers, each measured. Then
// each block's column goes on down with the part rows, and the goal's
// three items come off the bus ends to the hub; PLAY_TO_GOAL plays on
// until the goal is met. PLAY_SHORT keeps to the candle comb alone.
constexpr uint64_t combFill = 20000, combMeasure = 10000, combSettle = 3000;
// The goal the comb is for.
constexpr size_t trainingTwo = 5;
TEST_F(PlayThroughTest, TrainingTwoGrowsPartRowsUnderACandleComb) {
  if (!std::getenv("PLAY_TRAINING_II")) GTEST_SKIP() << "set PLAY_TRAINING_II to measure it";
  int blocks = std::getenv("PLAY_BLOCKS") ? std::atoi(std::getenv("PLAY_BLOCKS")) : combBlocks;
  Factory run;
  run.tall = std::getenv("PLAY_SHORT") == nullptr;
  ASSERT_EQ(play(run, 0, trainingTwo).size(), trainingTwo);
  run.candleComb(-250, -330, blocks);
  if (HasFailure() && std::getenv("PLAY_REPORT")) reportBeams(run.g, run.p);
  ASSERT_FALSE(HasFailure()) << "laying out the comb";
  run.feedComb();
  ASSERT_FALSE(HasFailure()) << "feeding the comb";
  Handle<Item> candle = run.g.findItem("ai_candle");
  // While it fills, the candles of each stretch show when it has settled.
  for (uint64_t t = 0, was = uint64_t(hubHolds(run.g, candle)); t < combFill; t++) {
    run.g.update();
    if (std::getenv("PLAY_WATCH") && (t + 1) % 2000 == 0) {
      uint64_t now = uint64_t(hubHolds(run.g, candle));
      std::printf("filling, by tick %llu: %llu candles\n", (unsigned long long)run.g.tick, (unsigned long long)(now - was));
      was = now;
    }
  }
  // What the hub took of the candles and of the goal's three items over a
  // stretch, and how long the goal would take at that pace.
  const char* wanted[] = {"agi_candle", "crypto_wallet", "knife_missile"};
  auto measure = [&](const std::string& what) {
    int from[4] = {hubHolds(run.g, candle)};
    for (int i = 0; i < 3; i++) from[i + 1] = hubHolds(run.g, run.g.findItem(wanted[i]));
    auto start = std::chrono::steady_clock::now();
    Watch watch{run.g, run.combX, 0, {}};
    for (const Factory::Block& b : run.comb) {
      watch.belts.push_back({"candle", {b.busEnd.x, b.busEnd.y + 2}});
      for (int y : {16, 24, 32, 39}) watch.belts.push_back({"bus " + std::to_string(y), {b.busEnd.x, run.combY + y}});
    }
    bool watching = std::getenv("PLAY_WATCH") != nullptr;
    for (uint64_t t = 0; t < combMeasure; t++) {
      run.g.update();
      if (watching && t % 10 == 0) watch.sample();
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    int made = hubHolds(run.g, candle) - from[0];
    std::printf("%s (by tick %llu): %d AI candles", what.c_str(), (unsigned long long)run.g.tick, made);
    double slowest = 0;
    for (int i = 0; i < 3; i++) {
      int has = hubHolds(run.g, run.g.findItem(wanted[i])), rate = has - from[i + 1];
      std::printf(", %d %s (%d held)", rate, wanted[i], has);
      slowest = std::max(slowest, rate > 0 ? double(1000 - has) / rate * double(combMeasure) : 1e12);
    }
    std::printf(" in %llu ticks, %.3f ms a tick", (unsigned long long)combMeasure, took.count() / double(combMeasure));
    if (run.tall) std::printf(", goal in some %.0f more ticks", slowest);
    std::printf("\n");
    if (watching) watch.print();
    return made;
  };
  int made = measure("a comb of " + std::to_string(blocks) + " blocks and Training I's line");
  if (std::getenv("PLAY_REPORT")) {
    report(run.g);
    reportBeams(run.g, run.p);
  }
  // Each block's computer could make a candle in 120 ticks, and before any
  // upgrade nearly every one keeps that pace.
  if (!run.tall) {
    EXPECT_GT(made, int(combMeasure / 120) * blocks * 4 / 5);
  }

  // Then the tiers the candles buy, each measured alike once the comb has
  // settled to it; false when the hub never held its price in `patience` ticks.
  auto upgrade = [&](Upgrade::Category c, uint64_t patience) {
    if (!run.buyWithin(c, patience)) {
      std::printf("%s never affordable\n", upgradeCategoryName(c).c_str());
      return false;
    }
    for (uint64_t t = 0; t < combSettle; t++) run.g.update();
    measure("with " + upgradeCategoryName(c) + " bought");
    return true;
  };
  // Every tier while every candle still comes to the hub; a short comb
  // stops after the first five.
  for (size_t k = 0; k < std::size(combTiers) && (run.tall || k < 5); k++)
    EXPECT_TRUE(upgrade(combTiers[k], tierPatience)) << upgradeCategoryName(combTiers[k]) << " never affordable";
  if (!run.tall) return;

  // Then the part rows, and what they make once they have filled.
  run.buildParts();
  run.feedParts();
  ASSERT_FALSE(HasFailure()) << "building the part rows";
  for (uint64_t t = 0; t < combFill; t++) run.g.update();
  for (int k = 0; k < 3; k++) measure("with the part rows");
  if (std::getenv("PLAY_REPORT")) report(run.g);
  // Every chain has delivered by now, however slowly.
  for (const char* item : wanted) EXPECT_GT(hubHolds(run.g, run.g.findItem(item)), 0) << item;
  // PLAY_TO_GOAL plays on until the goal is met, up to a million ticks in all.
  if (std::getenv("PLAY_TO_GOAL")) {
    constexpr uint64_t cap = 1000000;
    uint64_t t = until(run.g, trainingTwo, cap > run.g.tick ? cap - run.g.tick : 0);
    std::printf("Training II %s at tick %llu\n", t ? "met" : "not met", (unsigned long long)(t ? t : run.g.tick));
    if (!t) report(run.g);
  }
}

}  // namespace
