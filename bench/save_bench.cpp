// Saving and loading the reference factory at about 50k buildings: the whole
// document, its compression and the file, then the file read back into a
// new game with the world rebuilt. The saves count their heap allocations.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "heap-count.h"
#include "private-folder.h"
#include "reference-factory.h"

namespace {

void BM_Save(benchmark::State& state) {
  privateFolder();
  Game& g = reference::newWorld();
  reference::Factory f = reference::buildFactory(g, size_t(state.range(0)));
  size_t bytes = 0;
  uint64_t allocations = heapAllocations.load();
  for (auto _ : state) bytes = g.save().size();
  allocations = heapAllocations.load() - allocations;
  state.counters["buildings"] = double(f.buildings);
  state.counters["fileKiB"] = double(bytes) / 1024;
  state.counters["allocsPerSave"] = double(allocations) / double(state.iterations());
  game.reset();
}
BENCHMARK(BM_Save)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Load(benchmark::State& state) {
  privateFolder();
  {
    Game& g = reference::newWorld();
    reference::buildFactory(g, size_t(state.range(0)));
    // The factory's warehouses take far more than any upgrade gives, which
    // a load refuses: saved, each holds what a warehouse takes without one.
    const int capacity = Increments().warehouseCapacity;
    for (WarehouseRecord& w : g.surface.pools.warehouses.vals())
      for (Stack& st : w.stacks) st.count = std::min(st.count, capacity * st.item->stackSize);
    g.save();
  }
  size_t entities = 0;
  for (auto _ : state) {
    state.PauseTiming();
    game = std::make_unique<Game>();
    game->init();
    state.ResumeTiming();
    if (!game->load()) state.SkipWithError("load failed");
    state.PauseTiming();
    entities = game->surface.pools.entities.size();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["entitySlots"] = double(entities);
}
BENCHMARK(BM_Load)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
