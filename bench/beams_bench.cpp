// Tracing every beam of a busy beam workshop, and regrouping a field of
// wifi towers, their panels and cable-linked panels.

#include <benchmark/benchmark.h>

#include "content/game.h"
#include "content/spec.h"
#include "world/surface.h"

namespace {

P2 centre(int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); }

Shape cells(int n) {
  fixed h = fixed(n) / fixed(2);
  return Shape(Box(P2(-h, -h), P2(h, h)));
}

struct Workshop {
  Game game;
  Surface surface{game, 1};
  Spec emitter, deflector, combiner, separater, brancher, terminator, tower, panel;

  Workshop() {
    emitter.emitter.has = true;
    for (Spec* s : {&deflector, &combiner, &separater, &brancher, &terminator}) s->modifier.has = true;
    deflector.modifier.deflect = true;
    combiner.modifier.combine = true;
    separater.modifier.separate = true;
    brancher.modifier.branch = true;
    terminator.modifier.terminate = true;
    for (Spec* s : {&emitter, &deflector, &combiner, &separater, &brancher, &terminator, &panel}) s->select = cells(1);
    tower.select = cells(3);
    tower.wifiTower.has = true;
    panel.controlPanel.has = true;
  }

  Entity put(const Spec& spec, int x, int y, int dir = 0) {
    Entity e = surface.create(spec);
    e.move(centre(x, y), fixed(dir));
    return e;
  }
};

// Six workshops of nine buildings each: red and blue turned into a combiner,
// the magenta split again, one half forked; the last fork runs off into open
// space.
Workshop& beamWorkshop() {
  static Workshop* w = [] {
    auto* w = new Workshop;
    for (int k = 0; k < 6; k++) {
      int x = 12 * k - 36;
      w->put(w->emitter, x, -40).emitter().record->beam = Beam::Red;
      w->put(w->emitter, x + 6, -40).emitter().record->beam = Beam::Blue;
      w->put(w->deflector, x, 0, 90);     // south to east
      w->put(w->deflector, x + 6, 0, 0);  // south to west
      w->put(w->combiner, x + 3, 0, 0);
      w->put(w->separater, x + 3, 20, 0);
      w->put(w->terminator, x - 2, 20);
      w->put(w->brancher, x + 5, 20, 0);
      w->put(w->terminator, x + 5, 50);
    }
    return w;
  }();
  return *w;
}

void BM_RebuildBeams(benchmark::State& state) {
  Surface& s = beamWorkshop().surface;
  for (auto _ : state) {
    s.rebuildBeams();
    benchmark::DoNotOptimize(s.indexes.beamInstances.data());
  }
  state.counters["pieces"] = double(s.indexes.beamInstances.size());
}
BENCHMARK(BM_RebuildBeams)->Unit(benchmark::kMicrosecond);

// 14 x 14 towers 8 apart (linked along rows and columns, not diagonally),
// a panel beside every other tower, the panels cabled in pairs.
Workshop& towerField() {
  static Workshop* w = [] {
    auto* w = new Workshop;
    Id last = 0;
    for (int j = 0; j < 14; j++)
      for (int i = 0; i < 14; i++) {
        w->put(w->tower, 8 * i - 56, 8 * j - 56);
        if ((i + j) % 2) continue;
        Entity p = w->put(w->panel, 8 * i - 54, 8 * j - 56);
        Id id = p.hentity->id;
        if (last) {
          p.controlPanel().link(w->surface.find(last));
          last = 0;
        } else {
          last = id;
        }
      }
    return w;
  }();
  return *w;
}

void BM_RebuildWifi(benchmark::State& state) {
  Surface& s = towerField().surface;
  for (auto _ : state) {
    s.rebuildWifi();
    benchmark::DoNotOptimize(s.indexes.wifiNetworks.size());
  }
  state.counters["towers"] = double(s.pools.wifiTowers.size());
  state.counters["networks"] = double(s.indexes.wifiNetworks.size());
}
BENCHMARK(BM_RebuildWifi)->Unit(benchmark::kMicrosecond);

// 100,000 panels two cells apart, every other one cabled to its east
// neighbour: a large factory's panels, mostly alone on their networks.
Workshop& panelField() {
  static Workshop* w = [] {
    auto* w = new Workshop;
    Id last = 0;
    for (int j = 0; j < 250; j++)
      for (int i = 0; i < 400; i++) {
        Entity p = w->put(w->panel, 2 * i, 2 * j);
        Id id = p.hentity->id;
        if (i % 2 && last) p.controlPanel().link(w->surface.find(last));
        last = i % 4 == 0 ? id : 0;
      }
    return w;
  }();
  return *w;
}

void BM_RebuildCables(benchmark::State& state) {
  Surface& s = state.range(0) ? panelField().surface : towerField().surface;
  for (auto _ : state) {
    s.rebuildCables();
    benchmark::DoNotOptimize(s.indexes.cableNetworks.size());
  }
  state.counters["panels"] = double(s.pools.controlPanels.size());
  state.counters["networks"] = double(s.indexes.cableNetworks.size());
}
BENCHMARK(BM_RebuildCables)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
