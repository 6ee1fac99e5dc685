// Belts at factory scale: 100 closed rings of 100 belts, half of them
// carrying items round and round.

#include <benchmark/benchmark.h>

#include "content/game.h"
#include "content/spec.h"
#include "content/item.h"
#include "world/surface.h"

namespace {

constexpr int rings = 100;
constexpr int ringWidth = 50;  // two rows of 50: 100 belts a ring

struct BeltWorld {
  Game game;
  Surface surface{game, 1};
  Spec belt;
  Item ore;

  static P2 centre(int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); }

  BeltWorld() {
    belt.select = Shape(Box(P2(fixed(-0.5), fixed(-0.5)), P2(fixed(0.5), fixed(0.5))));
    belt.belt.has = true;
    // Heading 0 delivers south, 90 west, 180 north, 270 east.
    for (int r = 0; r < rings; ++r) {
      int y = 3 * r - 150;
      for (int i = 0; i < ringWidth; ++i) {
        int x = i - 25;
        lay(x, y, i == ringWidth - 1 ? 0 : 270);
        lay(x, y + 1, i == 0 ? 180 : 90);
      }
    }
    surface.rebuildBelts();
    bool load = true;
    for (BeltRecord& r : surface.pools.belts.vals()) {
      if (load) r.item = Handle<Item>(&ore);
      load = !load;
    }
  }

  Entity lay(int x, int y, int dir) {
    Entity e = surface.create(belt);
    e.move(centre(x, y), fixed(dir));
    return e;
  }
};

BeltWorld& world() {
  static BeltWorld w;
  return w;
}

void BM_BeltPass(benchmark::State& state) {
  BeltWorld& w = world();
  for (auto _ : state) w.surface.updateBelts();
  state.SetItemsProcessed(state.iterations() * int64_t(w.surface.pools.belts.size()));
}
BENCHMARK(BM_BeltPass);

void BM_BeltRebuildFull(benchmark::State& state) {
  BeltWorld& w = world();
  for (auto _ : state) w.surface.rebuildBelts();
  benchmark::DoNotOptimize(w.surface.indexes.beltSegmentOrder.size());
}
BENCHMARK(BM_BeltRebuildFull)->Unit(benchmark::kMillisecond);

// One belt set against the side of a ring; only that ring is regrouped.
void BM_BeltRebuildAfterOnePlaced(benchmark::State& state) {
  BeltWorld& w = world();
  Surface& s = w.surface;
  for (auto _ : state) {
    state.PauseTiming();
    Entity added = w.lay(-26, -150, 270);
    state.ResumeTiming();
    s.rebuildBeltsInc();
    state.PauseTiming();
    s.destroy(added);
    s.rebuildBeltsInc();
    s.updateLimbo();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(s.indexes.beltSegmentOrder.size());
}
BENCHMARK(BM_BeltRebuildAfterOnePlaced);

} // namespace
