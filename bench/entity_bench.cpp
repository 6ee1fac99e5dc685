// Taking a building out of the indexes and putting it back, amid a built-up
// patch of the moon.

#include <benchmark/benchmark.h>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

// 64 x 64 cells of belts, blocks and a control panel every 8 x 8 cells round
// the origin, with room left for a crafter and a belt in the middle.
struct BuiltWorld {
  Game game;
  Surface surface{game, 1};
  Spec block;
  Spec belt;
  Spec crafter;
  Spec panel;
  Entity crafterAt;
  Entity beltAt;

  BuiltWorld() {
    Shape cell(Box(P2(fixed(-0.5), fixed(-0.5)), P2(fixed(0.5), fixed(0.5))));
    block.select = cell;
    belt.select = cell;
    belt.belt.has = true;
    crafter.select = Shape(Box(P2(fixed(-1.5), fixed(-1.5)), P2(fixed(1.5), fixed(1.5))));
    crafter.crafter.has = true;
    panel.select = cell;
    panel.controlPanel.has = true;
    for (int y = -32; y < 32; y++)
      for (int x = -32; x < 32; x++) {
        bool free = x >= -2 && x <= 6 && y >= -2 && y <= 2;
        if (free) continue;
        const Spec& spec = x % 8 == 4 && y % 8 == 4 ? panel : x % 3 == 0 ? belt : block;
        surface.create(spec).move(P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)), fixed(0));
      }
    crafterAt = surface.create(crafter);
    crafterAt.move(P2(fixed(0.5), fixed(0.5)), fixed(0));
    beltAt = surface.create(belt);
    beltAt.move(P2(fixed(5.5), fixed(0.5)), fixed(90));
  }
};

BuiltWorld& built() {
  static BuiltWorld world;
  return world;
}

void reindex(benchmark::State& state, Entity e) {
  for (auto _ : state) {
    e.unindex();
    e.index();
  }
  benchmark::DoNotOptimize(e.hsurface->rebuild.belts);
}

void BM_ReindexCrafter(benchmark::State& state) { reindex(state, built().crafterAt); }
BENCHMARK(BM_ReindexCrafter);

void BM_ReindexBelt(benchmark::State& state) { reindex(state, built().beltAt); }
BENCHMARK(BM_ReindexBelt);

} // namespace
