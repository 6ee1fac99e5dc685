#include <benchmark/benchmark.h>

#include <vector>

#include "content/game.h"
#include "foundation/materialize.h"
#include "world/scan.h"
#include "world/surface.h"
#include "world/terrain.h"

namespace {

// One default moon with its craters; the game's crew has four threads.
struct Moon {
  Game game;
  Surface surface{game, 1700000000};
  std::vector<ChunkCoord> order;

  Moon() {
    game.seed = 1700000000;
    surface.generateCraters();
    order = chunksByDistance(game.moon);
  }
};

Moon& moon() {
  static Moon m;
  return m;
}

} // namespace

static void BM_GenerateCratersCrew(benchmark::State& state) {
  Moon& m = moon();
  for (auto _ : state) m.surface.generateCraters();
  state.counters["craters"] = double(m.surface.craters.size());
}
BENCHMARK(BM_GenerateCratersCrew)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GenerateCratersOneThread(benchmark::State& state) {
  Moon& m = moon();
  for (auto _ : state) m.surface.generateCraters(nullptr);
}
BENCHMARK(BM_GenerateCratersOneThread)->Unit(benchmark::kMillisecond);

// Chunks of the moon made in scan order, the pool emptied whenever all exist.
static void BM_ChunkAtNew(benchmark::State& state) {
  Moon& m = moon();
  size_t next = 0;
  for (auto _ : state) {
    if (next == m.order.size()) {
      state.PauseTiming();
      m.surface.pools.chunks.clear();
      m.surface.rebuild.chunks.clear();
      next = 0;
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(&m.surface.chunkAt(m.order[next++]));
  }
  m.surface.pools.chunks.clear();
  m.surface.rebuild.chunks.clear();
}
BENCHMARK(BM_ChunkAtNew)->Unit(benchmark::kMicrosecond);

// The craters near one chunk: through the buckets, and by the query over the
// whole list that the buckets replace.
static void BM_CratersNearChunkBuckets(benchmark::State& state) {
  Moon& m = moon();
  std::vector<Circle> near;
  size_t next = 0;
  for (auto _ : state) {
    cratersOverlapping(m.surface.craterIndex, m.surface.craters, m.order[next], near);
    next = (next + 97) % m.order.size();
    benchmark::DoNotOptimize(near.data());
  }
}
BENCHMARK(BM_CratersNearChunkBuckets);

static void BM_CratersNearChunkWholeList(benchmark::State& state) {
  Moon& m = moon();
  std::vector<Circle> near;
  size_t next = 0;
  for (auto _ : state) {
    custom::ranges::materialize<Circle>(near, m.surface.queryCraters(Shape(m.order[next].box())));
    next = (next + 97) % m.order.size();
    benchmark::DoNotOptimize(near.data());
  }
}
BENCHMARK(BM_CratersNearChunkWholeList);
