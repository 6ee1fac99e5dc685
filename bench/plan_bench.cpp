#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/spec.h"
#include "world/plan.h"
#include "world/surface.h"

namespace {

// A built-up quarter: 3 x 3 buildings every 4 units over 128 x 128 units,
// on generated ground, and a 5 x 5 plan of the same buildings.
struct Quarter {
  Game game;
  Surface surface{game, 1};
  Spec block;
  Plan one, grid;

  Quarter() {
    block.name = "block";
    block.select = Shape(Box(P2(fixed(-1.5), fixed(-1.5)), P2(fixed(1.5), fixed(1.5))));
    for (int16_t y = 0; y < 8; y++)
      for (int16_t x = 0; x < 8; x++) surface.pools.chunks.emplace(ChunkCoord{x, y}, surface, ChunkCoord{x, y});
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++)
        surface.create(block).move(P2(fixed(4 * x + 1.5), fixed(4 * y + 1.5)), fixed(0));
    one.add(&block, P2(), fixed(0), nlohmann::json());
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 5; x++) grid.add(&block, P2(fixed(4 * x), fixed(4 * y)), fixed(0), nlohmann::json());
    grid.checkOverlap = true;
  }
};

Quarter& quarter() {
  static Quarter q;
  return q;
}

} // namespace

// The preview's test of one building over a gap and over a building.
static void BM_PlanFitsOne(benchmark::State& state) {
  Quarter& q = quarter();
  P2 at = state.range(0) ? P2(fixed(41.5), fixed(41.5)) : P2(fixed(200.5), fixed(200.5));
  for (auto _ : state) benchmark::DoNotOptimize(q.one.fits(&q.surface, at));
}
BENCHMARK(BM_PlanFitsOne)->Arg(0)->Arg(1);

// A pasted block of 25 members over their own twins, overlap checked.
static void BM_PlanFitsGridOverTwins(benchmark::State& state) {
  Quarter& q = quarter();
  for (auto _ : state) benchmark::DoNotOptimize(q.grid.fits(&q.surface, P2(fixed(41.5), fixed(41.5))));
}
BENCHMARK(BM_PlanFitsGridOverTwins);
