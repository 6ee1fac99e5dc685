#include "world/surface.h"

#include "content/game.h"
#include "foundation/trace.h"

Surface::Surface(Game& g, int64_t s) : game(g), seed(s), rng(uint64_t(s)) {
  TraceGuard _trace;
  // The noise starts from its published constants; the world seed reseeds it.
  craterField.noise.reseed(seed);
  stats.each([](TimeSeries<uint64_t>& series) { series.clear(); });
  // Slot 0 holds the empty record, so 0 never names an entity and creation
  // starts handing out ids at 1.
  pools.entities.emplace_at(0);
  indexes.indexCells.reset(size_t(game.size) * size_t(game.size));
}

void Surface::Pools::clear() {
  hub.reset();
  chunks.clear();
  limbo.clear();
  entities.clear();
  entities.emplace_at(0);
  crafters.clear();
  miners.clear();
  dumps.clear();
  belts.clear();
  beltSplitters.clear();
  beltLaunchers.clear();
  sinks.clear();
  emitters.clear();
  monorailTowers.clear();
  monorailCars.clear();
  warehouses.clear();
  wifiTowers.clear();
  controlPanels.clear();
}
