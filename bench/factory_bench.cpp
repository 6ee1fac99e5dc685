// The reference factory ticking: ticks per second, time per phase and heap
// allocations per tick at about 1k, 10k and 50k buildings.

#include <benchmark/benchmark.h>

#include <chrono>

#include "alloc-counter.h"
#include "reference-factory.h"

namespace {

// Seconds per performance-counter tick.
double counterSeconds() {
  uint64_t a = performanceCounter();
  auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(20)) {
  }
  uint64_t b = performanceCounter();
  return 0.020 / double(b - a);
}

void BM_ReferenceFactory(benchmark::State& state) {
  Game& g = reference::newWorld();
  reference::Factory f = reference::buildFactory(g, size_t(state.range(0)));
  Surface& s = g.surface;
  // Warm up until the lines are full and the splitters settled.
  for (int t = 0; t < 300; t++) g.update();

  uint64_t before = reference::beltState(s);
  s.stats.eachUpdate([](TimeSeries<uint64_t>& series) { series.total = 0; });
  uint64_t allocations = heapAllocations.load();
  int64_t ticks = 0;
  for (auto _ : state) {
    g.update();
    ticks++;
  }
  allocations = heapAllocations.load() - allocations;
  if (reference::beltState(s) == before) state.SkipWithError("no item moved");

  state.counters["buildings"] = double(f.buildings);
  state.counters["itemsOnBelts"] = double(reference::loadedBelts(s));
  state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
  state.counters["allocs/tick"] = double(allocations) / double(ticks);
  // Microseconds per tick in the main phases; job A and job B overlap the belts.
  double us = counterSeconds() * 1e6 / double(ticks);
  state.counters["io_us"] = double(s.stats.updateIO.total) * us;
  state.counters["belts_us"] = double(s.stats.updateBelts.total) * us;
  state.counters["miners_us"] = double(s.stats.updateMiners.total) * us;
  state.counters["crafters_us"] = double(s.stats.updateCrafters.total) * us;
  state.counters["rebuilds_us"] = double(s.stats.updateRebuildBelts.total + s.stats.updateRebuildBeams.total) * us;
  state.counters["removing_us"] = double(s.stats.updateRemoving.total + s.stats.updateLimbo.total) * us;
  game.reset();
}
BENCHMARK(BM_ReferenceFactory)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace
