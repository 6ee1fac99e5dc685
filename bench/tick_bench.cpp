#include <benchmark/benchmark.h>

#include <memory>

#include "built-game.h"
#include "content/game.h"
#include "world/surface.h"

// A new world from a built game: intro, craters, four chunks, hub, scan.
static void BM_GameCreate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Game* g = builtGame();
    state.ResumeTiming();
    g->create();
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GameCreate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The first ticks of a new world, which still generate four chunks each.
static void BM_TickNewWorld(benchmark::State& state) {
  Game* g = builtGame();
  g->create();
  for (auto _ : state) g->update();
  state.counters["chunksQueued"] = double(g->surface.chunkJobs.size());
}
BENCHMARK(BM_TickNewWorld)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

// A built-up world at rest: 10,000 buildings, nothing queued, nothing moving.
static void BM_TickIdleBuildings(benchmark::State& state) {
  Game* g = builtGame();
  Surface& s = g->surface;
  s.create(1, g->getSpec("hub")).move(P2(), fixed(0));
  const char* kinds[] = {"washer", "warehouse", "control_panel", "wifi_tower", "computer"};
  for (int i = 0; i < 10000; i++) {
    int x = 20 + (i % 100) * 6;
    int y = -300 + (i / 100) * 6;
    s.create(g->getSpec(kinds[i % 5])).move(P2(fixed(x), fixed(y)), fixed(0));
  }
  for (int i = 0; i < 3; i++) g->update();  // settle the rebuilds placing raised
  for (auto _ : state) g->update();
  state.counters["entities"] = double(s.pools.entities.size());
}
BENCHMARK(BM_TickIdleBuildings)->Unit(benchmark::kMicrosecond)->UseRealTime();
