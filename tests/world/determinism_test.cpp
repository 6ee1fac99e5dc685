// A working factory gives the same world whatever the size of the crew, and
// the same in another process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "content/game.h"
#include "content/new-game.h"
#include "machines/belt.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "machines/warehouse.h"
#include "world-hash.h"

namespace {

constexpr int factoryTicks = 2000;

// Ore dug under a green beam onto belts into a dump, and a washer under the
// same beam fed machines and ice by two long belts loaded in advance, its
// output carried off into a second dump.
struct Factory {
  Game& g;
  Surface& s;
  Entity emitter, excavator, washer;

  explicit Factory(size_t crew) : g(*(game = std::make_unique<Game>(crew))), s(g.surface) {
    g.init();
    g.seed = 42;
    s.seed = 42;
    s.rng = prng(42);
    for (int y = 0; y <= 1; y++) s.pools.chunks.emplace(ChunkCoord(0, int16_t(y)), s, ChunkCoord(0, int16_t(y)));
    Chunk& top = *s.pools.chunks.find(ChunkCoord(0, 0));
    top.crystalSite = {Beam::Green, at(5, 25)};
    top.mineSite = {g.findItem("weapon"), at(12, 25), 2};

    // The beam runs east along row 25, over the excavator and the washer.
    emitter = place("emitter", 5, 25, 270);
    excavator = place("excavator", 12, 25);
    washer = place("washer", 22, 25);
    washer.crafter().recipe(g.recipes.find("machine_washing"));
    for (int y = 28; y <= 33; y++) {
      place("belt", 12, y);
      place("belt", 22, y);
    }
    place("dump", 12, 36);
    place("dump", 22, 36);
    for (int y = 2; y <= 22; y++) {
      place("belt", 21, y).belt().record->item = g.findItem("machine");
      place("belt", 23, y).belt().record->item = g.findItem("ice");
    }
  }

  static P2 at(int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); }

  // Belts head South (direction 0) unless told otherwise.
  Entity place(const char* spec, int x, int y, int dir = 0) {
    Entity e = s.create(g.getSpec(spec));
    e.move(at(x, y), fixed(dir));
    return e;
  }

  uint64_t run() {
    for (int t = 0; t < factoryTicks; t++) g.update();
    return worldHash(g);
  }
};

struct FactoryRun {
  uint64_t hash;
  unsigned long long dug, washed;
};

FactoryRun runFactory(size_t crew) {
  Factory f(crew);
  uint64_t hash = f.run();
  // The factory really works: beams light it, the washer runs, and more ore
  // is dug than its six belts hold, so the dump takes it.
  EXPECT_FALSE(f.s.indexes.beamInstances.empty());
  EXPECT_TRUE(f.washer.beams().has(Beam::Green));
  Game& g = f.g;
  return {hash, g.findItem("weapon")->production.total, g.findItem("machine_clean")->production.total};
}

TEST(TickDeterminism, AWorkingFactoryIsTheSameWhateverTheCrewSize) {
  FactoryRun one = runFactory(1);
  EXPECT_GT(one.dug, 10u);
  EXPECT_GT(one.washed, 10u);
  for (size_t crew : {2, 4, 8}) {
    FactoryRun other = runFactory(crew);
    EXPECT_EQ(other.hash, one.hash) << crew;
    EXPECT_EQ(other.washed, one.washed) << crew;
  }
}

// Rows of three warehouses, each handing to the next over one belt that
// both trade with: more machines than one chunk of the IO step takes, so
// the step trades on the crew as well as on the tick's thread.
struct WarehouseChains {
  static constexpr int chains = 24;
  Game& g;
  Surface& s;

  explicit WarehouseChains(size_t crew) : g(*(game = std::make_unique<Game>(crew))), s(g.surface) {
    g.init();
    g.seed = 7;
    s.seed = 7;
    s.rng = prng(7);
    for (int x = 0; x < chains * 40 / 32 + 1; x++) s.pools.chunks.emplace(ChunkCoord(int16_t(x), 0), s, ChunkCoord(int16_t(x), 0));
    Handle<Item> ice = g.findItem("ice"), machine = g.findItem("machine");
    for (int j = 0; j < chains; j++) {
      int base = 40 * j;
      for (int k = 0; k < 3; k++) {
        Entity w = place("warehouse", base + 5 + 10 * k, 10);
        // The first of each row holds the most, so items flow along it.
        if (k == 0) {
          w.warehouse().record->stacks.insert(ice).count = 40 + j;
          w.warehouse().record->stacks.insert(machine).count = 30;
        }
      }
      place("belt", base + 10, 10, 270);
      place("belt", base + 20, 10, 270);
    }
  }

  Entity place(const char* spec, int x, int y, int dir = 0) {
    Entity e = s.create(g.getSpec(spec));
    e.move(Factory::at(x, y), fixed(dir));
    return e;
  }
};

TEST(TickDeterminism, MachinesSharingABeltTradeInOneChunkAndTheWorldIsTheSameOnTheCrew) {
  auto run = [](size_t crew) {
    WarehouseChains w(crew);
    for (int t = 0; t < 200; t++) w.g.update();
    const Surface::Indexes& ix = w.s.indexes;
    EXPECT_GE(ix.ioGroupChunks.size(), 3u) << "the IO step ran in one chunk";
    // Every belt's machines trade in one chunk, next to one another in the
    // step's order.
    std::map<Id, std::vector<size_t>> at;
    for (size_t i = 0; i < ix.ioGroups.size(); i++) {
      const WarehouseRecord& r = *static_cast<const WarehouseRecord*>(ix.ioGroups[i].record);
      for (const vset<Id>* set : {&r.importers, &r.exporters})
        for (Id id : *set) at[id].push_back(i);
    }
    size_t shared = 0;
    for (const auto& [belt, machines] : at) {
      if (machines.size() < 2) continue;
      shared++;
      auto chunk = [&](size_t i) { return std::upper_bound(ix.ioGroupChunks.begin(), ix.ioGroupChunks.end(), i); };
      EXPECT_EQ(chunk(machines.front()), chunk(machines.back())) << belt;
      EXPECT_LT(ix.ioGroups[machines.front()].id, ix.ioGroups[machines.back()].id) << belt;
    }
    EXPECT_EQ(shared, size_t(2 * WarehouseChains::chains));
    // Items reached the last warehouse of every row.
    size_t reached = 0;
    for (const WarehouseRecord& r : w.s.pools.warehouses.vals()) reached += r.stacks.size() > 0;
    EXPECT_EQ(reached, size_t(3 * WarehouseChains::chains));
    uint64_t hash = worldHash(w.g);
    game.reset();
    return hash;
  };
  EXPECT_EQ(run(4), run(0));
}

// The environment variable makes this test the child: it writes its hash to
// the file named and stops. Otherwise it starts such a child and compares.
TEST(TickDeterminism, AWorkingFactoryHashesTheSameInAnotherProcess) {
  const char* childOut = std::getenv("TALLOWFERN_FACTORY_HASH");
  if (childOut) {
    std::ofstream(childOut) << runFactory(2).hash << "\n";
    return;
  }
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string out = testing::TempDir() + "factory-hash-" + std::to_string(getpid());
  std::string command = "TALLOWFERN_FACTORY_HASH='" + out + "' '" + self +
                        "' --gtest_filter=TickDeterminism.AWorkingFactoryHashesTheSameInAnotherProcess >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  uint64_t theirs = 0;
  std::ifstream(out) >> theirs;
  std::remove(out.c_str());
  EXPECT_NE(theirs, 0u);
  EXPECT_EQ(runFactory(4).hash, theirs);
}

}  // namespace
