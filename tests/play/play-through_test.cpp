// A scripted player starts a new world and meets the goals one by one with
// nothing but the building and settings moves a person has.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/item.h"
#include "content/recipe.h"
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

P2 pt(int x, int y) { return P2(fixed(x), fixed(y)); }

nlohmann::json recipe(const char* spec, const char* name) {
  return {{"spec", spec}, {"crafter", {{"recipe", name}}}};
}

P2 between(Rect a, Rect b) {
  P2 x = a.centre(), y = b.centre();
  return P2((x.x + y.x) / fixed(2), (x.y + y.y) / fixed(2));
}

// The player's factory, goal by goal. Each step builds on the last and
// takes down only the belts to the hub that the next goal no longer wants.
struct Factory {
  Game& g;
  Player p;
  Rect hub;
  Rect ice1, machine1, washer1, dump1, ice2, cannister, chem1, dump2, weapon, washer2, biowaste, chem2, computer;
  play::Line iceToHub, machineToHub, cleanToHub, oilToHub, thioToHub, weaponCleanToHub, circuitToHub;

  Factory() : g(reference::newWorld(worldSeed)), p(g), hub(play::around(g.surface.find(1).hentity->pos, 11)) {}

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

  // Samples: ice and machine ore dug and carried to the hub.
  void goal0() {
    ice1 = site(p.mine("ice", P2()));
    machine1 = site(p.mine("machine", P2()));
    lit(ice1, Beam::Blue);
    lit(machine1, Beam::Red);
    iceToHub = line(ice1, hub);
    machineToHub = line(machine1, hub);
  }

  // Washing: both ores into a washer; clean machines to the hub, dirt to a dump.
  void goal1() {
    removeLines({&iceToHub, &machineToHub});
    washer1 = p.spot(hub.centre(), 5);
    p.machine("washer", washer1, recipe("washer", "machine_washing"));
    lit(washer1, Beam::Green);
    line(machine1, washer1);
    line(ice1, washer1);
    dump1 = site(p.pit(washer1.centre()));
    cleanToHub = line(washer1, hub, "machine_clean");
    line(washer1, dump1, "dirt");
  }

  // Fluids: canisters and ice into a chemical plant; oil and solution to the hub.
  void goal2() {
    ice2 = site(p.mine("ice", hub.centre()));
    cannister = site(p.mine("cannister", hub.centre()));
    lit(ice2, Beam::Blue);
    lit(cannister, Beam::Cyan);
    chem1 = p.spot(hub.centre(), 6);
    p.machine("chemplant", chem1, recipe("chemplant", "fluids1"));
    lit(chem1, Beam::Yellow);
    line(ice2, chem1);
    line(cannister, chem1);
    dump2 = site(p.pit(chem1.centre()));
    oilToHub = line(chem1, hub, "fraudulin_oil");
    thioToHub = line(chem1, hub, "thiotimoline_solution");
    line(chem1, dump2, "sludge");
  }

  // Washing II: weapons cleaned with the solution, circuits grown from
  // bio-waste and oil.
  void goal3() {
    removeLines({&oilToHub, &thioToHub});
    weapon = site(p.mine("weapon", chem1.centre()));
    lit(weapon, Beam::Green);
    washer2 = p.spot(hub.centre(), 5);
    p.machine("washer", washer2, recipe("washer", "weapon_cleaning"));
    lit(washer2, Beam::Red);
    line(weapon, washer2);
    line(chem1, washer2, "thiotimoline_solution");
    weaponCleanToHub = line(washer2, hub, "weapon_clean");
    line(washer2, dump2, "dirt");

    biowaste = site(p.mine("biowaste", chem1.centre()));
    lit(biowaste, Beam::Magenta);
    chem2 = p.spot(hub.centre(), 6);
    p.machine("chemplant", chem2, recipe("chemplant", "bio1"));
    lit(chem2, Beam::Cyan);
    line(biowaste, chem2);
    line(chem1, chem2, "fraudulin_oil");
    circuitToHub = line(chem2, hub, "organic_circuit");
    line(chem2, dump2, "dirt");
    line(chem2, dump2, "sludge");
  }

  // Training I: the three cleaned and grown parts trained into candles.
  void goal4() {
    removeLines({&cleanToHub, &weaponCleanToHub, &circuitToHub});
    computer = p.spot(hub.centre(), 5);
    p.machine("computer", computer, recipe("computer", "ai_training"));
    lit(computer, Beam::Magenta);
    line(washer1, computer, "machine_clean");
    line(washer2, computer, "weapon_clean");
    line(chem2, computer, "organic_circuit");
    line(computer, hub, "ai_candle");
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

constexpr uint64_t budget[] = {20000, 30000, 40000, 25000, 120000};

// Saves go to a per-user folder of the test's own.
using PlayThroughTest = SaveFolder;

TEST_F(PlayThroughTest, NewWorldMeetsTheGoalsInOrder) {
  Factory run;
  Game& g = run.g;
  void (Factory::*steps[])() = {&Factory::goal0, &Factory::goal1, &Factory::goal2, &Factory::goal3};
  for (size_t goal = 0; goal < std::size(steps); goal++) {
    (run.*steps[goal])();
    ASSERT_FALSE(testing::Test::HasFailure()) << "building for goal " << goal;
    uint64_t t = until(g, goal, budget[goal]);
    std::printf("goal %zu \"%s\" met at tick %llu\n", goal, g.goals[goal].name.c_str(), (unsigned long long)t);
    if (t == 0) report(g);
    ASSERT_NE(t, 0u) << g.goals[goal].name << " not met within " << budget[goal] << " ticks";
    checkUnlocks(g, goal);
  }
}

}  // namespace
