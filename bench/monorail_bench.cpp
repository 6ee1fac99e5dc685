#include <benchmark/benchmark.h>

#include <memory>

#include "built-game.h"
#include "content/game.h"
#include "content/spec.h"
#include "machines/monorail-car.h"
#include "machines/monorail-tower.h"
#include "world/surface.h"

namespace {

MonorailTower placeTower(Surface& s, Spec& spec, int x, int y) {
  Entity e = s.create(spec);
  e.move(P2(fixed(x), fixed(y)), fixed(270));
  return e.monorailTower();
}

// 200 towers on a 20 x 10 grid, each linked to its East and South
// neighbours (links only: routes do not look at rails).
std::vector<MonorailTower> towerGrid(Game& g) {
  Surface& s = g.surface;
  Spec& spec = g.getSpec("monorail_tower");
  std::vector<MonorailTower> grid;
  for (int i = 0; i < 200; i++) grid.push_back(placeTower(s, spec, (i % 20) * 20, (i / 20) * 20));
  for (int i = 0; i < 200; i++) {
    if (i % 20 != 19) grid[i].record->links.insert(grid[i + 1].hentity->id);
    if (i / 20 != 9) grid[i].record->links.insert(grid[i + 20].hentity->id);
  }
  return grid;
}

}  // namespace

// Corner to corner across the 200-tower grid, the cache emptied each time.
static void BM_MonorailRouteDirect200(benchmark::State& state) {
  Game* g = builtGame();
  std::vector<MonorailTower> grid = towerGrid(*g);
  Id to = grid.back().hentity->id;
  size_t hops = 0;
  for (auto _ : state) {
    g->surface.indexes.monorailRoutes.clear();
    hops = grid.front().findRoute(to, MonorailTower::Direct).size();
  }
  state.counters["hops"] = double(hops);
}
BENCHMARK(BM_MonorailRouteDirect200)->Unit(benchmark::kMicrosecond);

// The same with the traffic model, which is never cached.
static void BM_MonorailRouteTraffic200(benchmark::State& state) {
  Game* g = builtGame();
  std::vector<MonorailTower> grid = towerGrid(*g);
  Id to = grid.back().hentity->id;
  size_t hops = 0;
  for (auto _ : state) hops = grid.front().findRoute(to, MonorailTower::Traffic).size();
  state.counters["hops"] = double(hops);
}
BENCHMARK(BM_MonorailRouteTraffic200)->Unit(benchmark::kMicrosecond);

// One whole tick of a world of 1,000 tower pairs; with cars: each pair has
// a car under way. The speed is turned down so that no car arrives while
// the benchmark runs; each still makes its movement step every tick.
static void BM_MonorailTickCars(benchmark::State& state) {
  bool cars = state.range(0) != 0;
  Game* g = builtGame();
  Surface& s = g->surface;
  s.create(1, g->getSpec("hub")).move(P2(), fixed(0));
  Spec& spec = g->getSpec("monorail_tower");
  Spec& carSpec = g->getSpec("monorail_car");
  g->increments.monorailSpeed = fixed(0.002);
  for (int i = 0; i < 1000; i++) {
    int x = 20 + (i % 20) * 40, y = -200 + (i / 20) * 8;
    MonorailTower a = placeTower(s, spec, x, y), b = placeTower(s, spec, x + 24, y);
    a.link(b);
    if (!cars) continue;
    Entity e = s.create(carSpec);
    e.move(a.hentity->pos, a.hentity->dir);
    MonorailCarRecord& c = *e.monorailCar().record;
    c.controller = a.hentity->id;
    c.deliver = b.hentity->id;
    a.record->car = e.hentity->id;
    b.record->shipments.insert(e.hentity->id);
  }
  for (int i = 0; i < 3; i++) g->update();  // settle the rebuilds; the cars leave
  for (auto _ : state) g->update();
  state.counters["cars"] = double(s.pools.monorailCars.size());
}
BENCHMARK(BM_MonorailTickCars)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
