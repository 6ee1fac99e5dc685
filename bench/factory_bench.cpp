// The reference factory ticking: ticks per second, the time of every phase,
// what it made and heap allocations per tick, at about 1k, 10k, 50k and 100k
// buildings, and at 50k with 200 panels running their scripts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <initializer_list>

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

using Series = TimeSeries<uint64_t> Surface::Stats::*;

// The phases as reported, each the sum of its series. Job A (excavators,
// washers, wifi towers, panels) runs on the tick's thread while the crew
// starts on the belts, so belts_us is only what is left of the pass after
// it; job B (monorail) runs on the crew beside them.
struct Phase {
  const char* name;
  std::initializer_list<Series> series;
};
const Phase phases[] = {
    {"limbo_us", {&Surface::Stats::updateLimbo}},
    {"chunkJobs_us", {&Surface::Stats::updateChunkJobs}},
    {"rebuilds_us",
     {&Surface::Stats::updateRebuildBelts, &Surface::Stats::updateRebuildBeams,
      &Surface::Stats::updateRebuildMonorails, &Surface::Stats::updateRebuildWifi,
      &Surface::Stats::updateRebuildCables}},
    {"signals_us",
     {&Surface::Stats::updateChunks, &Surface::Stats::updateWifiNetworks, &Surface::Stats::updateCableNetworks}},
    {"io_us", {&Surface::Stats::updateIO}},
    {"belts_us", {&Surface::Stats::updateBelts}},
    {"miners_us", {&Surface::Stats::updateMiners}},
    {"crafters_us", {&Surface::Stats::updateCrafters}},
    {"wifi_us", {&Surface::Stats::updateWifiTowers}},
    {"panels_us", {&Surface::Stats::updateControlPanels}},
    {"monorail_us", {&Surface::Stats::updateMonorailTowers, &Surface::Stats::updateMonorailCars}},
    {"removing_us", {&Surface::Stats::updateRemoving}},
};

void BM_ReferenceFactory(benchmark::State& state) {
  Game& g = reference::newWorld();
  reference::Factory f = reference::buildFactory(g, size_t(state.range(0)), {.panels = size_t(state.range(1))});
  Surface& s = g.surface;
  // Warm up until the lines are full and the washers busy.
  for (int t = 0; t < 300; t++) g.update();
  for (Id id : f.washers)
    if (!Crafter{s.find(id), Handle<CrafterRecord>(s.pools.crafters.find(id))}.powered())
      return state.SkipWithError("a washer is not lit");
  for (Id id : f.excavators)
    if (s.pools.miners.find(id)->state == MinerRecord::Idle) return state.SkipWithError("an excavator is idle");

  uint64_t before = reference::beltState(s);
  reference::Tally start = reference::tally(f);
  s.stats.eachUpdate([](TimeSeries<uint64_t>& series) { series.total = 0; });
  uint64_t allocations = heapAllocations.load();
  int64_t ticks = 0;
  for (auto _ : state) {
    g.update();
    ticks++;
  }
  allocations = heapAllocations.load() - allocations;
  reference::Tally end = reference::tally(f);
  if (reference::beltState(s) == before) state.SkipWithError("no item moved");
  // A halted script costs nothing, so a panel that stopped would flatter
  // the figure.
  for (Id id : f.panels)
    if (!s.pools.controlPanels.find(id)->running) return state.SkipWithError("a panel's script halted");
  // The benchmark library tries a few short runs first; a long one shows
  // what the factory makes. A washer crafts a batch every 60 ticks while it
  // is fed and lit.
  if (ticks >= 600) {
    if (double(end.crafted - start.crafted) < 0.9 * double(f.washers.size()) * double(ticks) / 60.0)
      state.SkipWithError("the washers crafted too little");
    if (!f.excavators.empty() && end.mined == start.mined) state.SkipWithError("nothing was mined");
    if (end.delivered == start.delivered) state.SkipWithError("nothing reached the hub");
  }

  state.counters["buildings"] = double(f.buildings);
  state.counters["washers"] = double(f.washers.size());
  state.counters["excavators"] = double(f.excavators.size());
  state.counters["panels"] = double(f.panels.size());
  state.counters["ticks/s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
  state.counters["allocs/tick"] = double(allocations) / double(ticks);
  // Per thousand ticks: what was made, mined, delivered and stored.
  double perK = 1000.0 / double(ticks);
  state.counters["crafted/kt"] = double(end.crafted - start.crafted) * perK;
  state.counters["mined/kt"] = double(end.mined - start.mined) * perK;
  state.counters["hub/kt"] = double(end.delivered - start.delivered) * perK;
  state.counters["stored/kt"] = double(end.stored - start.stored) * perK;
  double us = counterSeconds() * 1e6 / double(ticks);
  for (const Phase& phase : phases) {
    uint64_t total = 0;
    for (Series series : phase.series) total += (s.stats.*series).total;
    state.counters[phase.name] = double(total) * us;
  }
  game.reset();
}
BENCHMARK(BM_ReferenceFactory)
    ->ArgNames({"buildings", "panels"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({100000, 0})
    ->Args({50000, 200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
