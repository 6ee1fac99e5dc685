// Choosing ids for new buildings right after a mass removal, while the
// removed ids wait in limbo.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

struct MassRemoval {
  Game game;
  Surface surface{game, 1};
  Spec block;

  // `removed + kept` buildings, the lowest `removed` of them removed in one tick.
  MassRemoval(Id removed, Id kept) {
    block.select = Shape(Box(P2(fixed(-0.5), fixed(-0.5)), P2(fixed(0.5), fixed(0.5))));
    for (Id n = 0; n < removed + kept; n++) surface.create(block);
    for (Id id = 1; id <= removed; id++) surface.find(id).remove();
    surface.updateRemoving();
  }
};

// 60,000 buildings, the lowest 50,000 removed in one tick, then 10,000 built:
// every free slot below the survivors is still in limbo.
void BM_BuildAfterMassRemoval(benchmark::State& state) {
  constexpr Id built = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    {
      MassRemoval world(50000, 10000);
      state.ResumeTiming();
      for (Id n = 0; n < built; n++) benchmark::DoNotOptimize(world.surface.create(world.block));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * built);
}
BENCHMARK(BM_BuildAfterMassRemoval)->Unit(benchmark::kMillisecond)->Iterations(3);

// The tick 60 ticks on, when the 50,000 ids leave limbo together.
void BM_MassLimboRelease(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      MassRemoval world(50000, 0);
      for (int tick = 1; tick < 60; tick++) world.surface.updateLimbo();
      state.ResumeTiming();
      world.surface.updateLimbo();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MassLimboRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
