// Saving and loading worlds as large as players build: 215,000 belts laid
// in rows of 100, 300,000 buildings of the reference factory's module pasted
// round the hub, and the 50k reference factory beside them. The save is
// timed once, then the load into a new game, its peak memory and the first
// tick after it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "large-worlds.h"
#include "peak-memory.h"
#include "persistence/flate.h"
#include "persistence/json-tally.h"
#include "private-folder.h"
#include "reference-factory.h"

namespace {

// A new game on a moon of the given radius, as the starting screen makes it.
Game& emptyGame(int radius) {
  game = std::make_unique<Game>();
  game->moon = Circle(P2(), fixed(radius));
  game->init();
  return *game;
}

size_t build(int kind) {
  if (kind == 2) {
    Game& g = reference::newWorld();
    size_t n = reference::buildFactory(g, 50'000).buildings;
    // Saved, each warehouse holds what one takes without upgrades, as a
    // load requires.
    const int capacity = Increments().warehouseCapacity;
    for (WarehouseRecord& w : g.surface.pools.warehouses.vals())
      for (Stack& st : w.stacks) st.count = std::min(st.count, capacity * st.item->stackSize);
    return n;
  }
  Game& g = emptyGame(large::radius);
  g.create();
  g.surface.chunkJobs.clear();
  size_t n = kind == 0 ? large::layBelts(g, 215'000) : large::pasteModules(g, 300'000);
  for (int t = 0; t < 3; t++) g.update();
  return n;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_LargeWorld(benchmark::State& state) {
  privateFolder();
  const int kind = int(state.range(0));
  const size_t buildings = build(kind);
  auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> packed = game->save(), text;
  const double saveMs = msSince(start);
  decompressGzip(packed, text);
  const JsonTally tally = tallyJson({reinterpret_cast<const char*>(text.data()), text.size()}, UINT64_MAX, UINT64_MAX);
  game.reset();
  double loadMs = 0, firstTickMs = 0, peakAbove = 0, loaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emptyGame(kind == 2 ? Game::size / 2 : large::radius);
    resetPeak();
    const double before = residentMiB();
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    loaded = game->load();
    loadMs = msSince(start);
    peakAbove = peakMiB() - before;
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    game->update();
    firstTickMs = msSince(start);
    game.reset();
    state.ResumeTiming();
  }
  state.counters["buildings"] = double(buildings);
  state.counters["fileMiB"] = double(packed.size()) / (1 << 20);
  state.counters["textMiB"] = double(text.size()) / (1 << 20);
  state.counters["values"] = double(tally.values);
  state.counters["blocks"] = double(tally.containers);
  state.counters["saveMs"] = saveMs;
  state.counters["loaded"] = loaded;
  state.counters["loadMs"] = loadMs;
  state.counters["loadPeakAboveStartMiB"] = peakAbove;
  state.counters["firstTickMs"] = firstTickMs;
}
BENCHMARK(BM_LargeWorld)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
