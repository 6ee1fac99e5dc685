// Spatial queries over a densely built patch of the moon.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "content/game.h"
#include "content/spec.h"
#include "foundation/rng.h"
#include "world/surface.h"

namespace {

// 256 x 256 one-cell buildings round the origin; every other one a belt,
// entered in its index cell as well as under its chunk.
struct DenseWorld {
  static constexpr int half = 128;
  Game game;
  Surface surface{game, 1};
  Spec block;
  Spec belt;

  DenseWorld() {
    Shape cell(Box(P2(fixed(-0.5), fixed(-0.5)), P2(fixed(0.5), fixed(0.5))));
    block.select = cell;
    belt.select = cell;
    belt.belt.has = true;
    Id id = 1;
    for (int y = -half; y < half; y++)
      for (int x = -half; x < half; x++, id++) {
        Spec& spec = (x + y) % 2 ? belt : block;
        EntityRecord& r = surface.pools.entities.emplace_at(id);
        r.id = id;
        r.spec = Handle<Spec>(spec);
        r.pos = P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5));
        for (ChunkCoord c : queryChunkCoords(surface.find(id).shape())) surface.indexes.entities[c].insert(id);
        if (&spec == &belt) const_cast<IndexCell*>(surface.indexCell(CellCoord(x, y)))->entityId = id;
      }
  }
};

DenseWorld& dense() {
  static DenseWorld world;
  return world;
}

void BM_QueryEntities64(benchmark::State& state) {
  const Surface& s = dense().surface;
  Shape area(Box(P2(fixed(-40), fixed(-20)), P2(fixed(24), fixed(44))));
  int64_t found = 0;
  for (auto _ : state) {
    for (Entity e : s.queryEntities(area)) {
      benchmark::DoNotOptimize(e);
      found++;
    }
  }
  state.SetItemsProcessed(found);
}
BENCHMARK(BM_QueryEntities64);

// Points on belts answer from the index cell, the others from a box query.
void BM_EntityAt(benchmark::State& state) {
  const Surface& s = dense().surface;
  prng rng(7);
  bool onBelt = state.range(0);
  for (auto _ : state) {
    int x = int(rng() % 200) - 100;
    int y = int(rng() % 200) - 100;
    if (((x + y) & 1) != onBelt) x++;
    benchmark::DoNotOptimize(s.entityAt(P2(fixed(x) + fixed(0.25), fixed(y) + fixed(0.75))));
  }
}
BENCHMARK(BM_EntityAt)->Arg(1)->Arg(0);

} // namespace
