// Loading saves made to exhaust the loader: how long the load or refusal
// takes, the first ticks after a load, and how much memory the process needs
// at its peak while loading.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/game.h"
#include "foundation/rng.h"
#include "peak-memory.h"
#include "persistence/flate.h"
#include "persistence/save-json.h"
#include "private-folder.h"
#include "reference-factory.h"
#include "save-bombs.h"
#include "scripting/luau-watchdog.h"
#include "world/surface.h"

namespace {

// The text of a new world's save.
std::string realSave() {
  game = std::make_unique<Game>();
  game->init();
  game->create();
  std::vector<uint8_t> packed = game->save(), text;
  decompressGzip(packed, text);
  game.reset();
  return {text.begin(), text.end()};
}

std::string bomb(int kind) {
  using bombs::gzip;
  using bombs::repeated;
  switch (kind) {
    case 0: return bombs::gzipOfRepeats(std::string(1 << 20, ' '), 1024, realSave());  // 1 GiB of white space
    case 1: return gzip(repeated("[", "0", 33'000'000, "]"));                        // 67 MB of one array
    case 2: return gzip(repeated("[", "0", saveValueCap - 10'000, "]"));  // just under the value cap
    case 3: return gzip(repeated("[", "[]", saveContainerCap - 10'000, "]"));  // just under the block cap
    case 4: return gzip(repeated("[", "[0,0]", saveContainerCap - 10'000, "]"));
    case 5: return gzip(repeated("{", "\"k\":0", saveValueCap / 2 - 10'000, "}"));  // object members
    case 6: return gzip("[\"" + std::string(30 << 20, 'x') + "\"]");  // one long string
    default:  // zeros in small arrays after a seed, 400,000 past the value cap
      return gzip(repeated("{\"seed\":7,\"surfaces\":[", "[0,0,0,0,0,0,0,0]", (saveValueCap + 400'000) / 9, "]}"));
  }
}

void BM_LoadBomb(benchmark::State& state) {
  privateFolder();
  size_t size = 0;
  {
    std::string bytes = bomb(int(state.range(0)));
    size = bytes.size();
    Game g;
    std::ofstream(g.path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  resetPeak();
  double before = peakMiB();
  for (auto _ : state) {
    state.PauseTiming();
    game = std::make_unique<Game>();
    game->init();
    state.ResumeTiming();
    if (game->load()) state.SkipWithError("the bomb loaded");
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["fileKiB"] = double(size) / 1024;
  state.counters["peakMiB"] = peakMiB();
  state.counters["peakAboveStartMiB"] = peakMiB() - before;
}
BENCHMARK(BM_LoadBomb)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Every link of each of n towers on a grid of that spacing to all others.
std::string allToAll(const std::string& save, int n, int spacing) {
  int side = 1;
  while (side * side < n) side++;
  json entities = json::array(), records = json::array();
  for (int i = 0; i < n; i++) {
    entities.push_back(bombs::tower(Id(i + 2), (i % side) * spacing + 10, (i / side) * spacing + 10));
    records.push_back({i + 2, bombs::towerRecord("@")});
  }
  return bombs::withWorld(save, entities, json{{"monorailTowers", records}, {"chunks", bombs::ground(side * spacing + 10)}},
                          bombs::idList(2, uint32_t(n + 1)));
}

// side x side towers edge to edge (4 apart), each linked to every tower
// within its range of 30: the most rails towers can have, the links
// listed no more than once.
// With scattered, the towers stand 5 apart, each moved by up to a cell
// either way and turned any way, so that the rails take every shape
// within the range.
std::string packed(const std::string& save, int side, bool scattered = false) {
  const int spacing = scattered ? 5 : 4;
  auto id = [&](int x, int y) { return Id(2 + y * side + x); };
  std::vector<int> xs, ys, turns;
  prng rng(55);
  for (int i = 0; i < side * side; i++) {
    xs.push_back(i % side * spacing + 10 + (scattered ? int(rng() % 2) : 0));
    ys.push_back(i / side * spacing + 10 + (scattered ? int(rng() % 2) : 0));
    turns.push_back(scattered ? int(rng() % 4) * 90 : 0);
  }
  const int reach = 32 / spacing;
  json entities = json::array(), records = json::array();
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) {
      Id self = id(x, y);
      entities.push_back(bombs::tower(self, xs[self - 2], ys[self - 2], turns[self - 2]));
      json links = json::array();
      for (int v = std::max(0, y - reach); v <= std::min(side - 1, y + reach); v++)
        for (int u = std::max(0, x - reach); u <= std::min(side - 1, x + reach); u++) {
          Id o = id(u, v);
          int dx = xs[o - 2] - xs[self - 2], dy = ys[o - 2] - ys[self - 2];
          if (o != self && dx * dx + dy * dy <= 900) links.push_back(o);
        }
      records.push_back({self, bombs::towerRecord(links)});
    }
  return bombs::withWorld(save, entities, json{{"monorailTowers", records}, {"chunks", bombs::ground(side * spacing + 12)}});
}

// n distinct chunk coordinates, a square of them round the origin.
std::string chunks(const std::string& save, int n) {
  int side = 1;
  while (side * side < n) side++;
  std::string list = "[";
  for (int i = 0; i < n; i++) {
    if (i) list += ',';
    list += "{\"at\":[";
    list += std::to_string(i % side - side / 2);
    list += ',';
    list += std::to_string(i / side - side / 2);
    list += "]}";
  }
  return bombs::withWorld(save, json::array(), json{{"chunks", "@"}}, list + "]");
}

// A real save with one part enlarged, as a player's file might be.
std::string shape(int kind) {
  const std::string save = realSave();
  const int cell = (20 << 16) + (1 << 15);
  json panel = json::array({{2, "control_panel", {cell, cell}, 0, "Extant"}});
  json panelLinks = json{{"controlPanels", {{2, {"@", "", false, json::array()}}}}};
  json tower = json::array({bombs::tower(2, 10, 10)});
  json towerLinks = json{{"monorailTowers", {{2, bombs::towerRecord("@")}}}};
  switch (kind) {
    case 0: return bombs::withWorld(save, panel, panelLinks, bombs::idList(400'000, 1));  // descending
    case 1: return bombs::withWorld(save, panel, panelLinks, bombs::idList(1, 400'000));  // ascending
    case 2: return bombs::withWorld(save, tower, towerLinks, bombs::idList(400'000, 1));
    case 3: return allToAll(save, 1200, 20);  // every tower reaches its eight neighbours
    case 4: return allToAll(save, 1200, 5);   // packed: some 110 towers within each one's range
    case 5: return chunks(save, 100'000);
    case 6: return chunks(save, 390'000);
    case 7: return packed(save, 120);  // about 1 MB packed
    case 8: return packed(save, 126);  // just under the cap on values
    case 9: return packed(save, 140, true);  // every shape of rail, under the cap on values
    case 10: return bombs::packedPanels(save, 25'000, "");  // panels edge to edge
    case 11: return bombs::packedPanels(save, 50'000, "");
    case 12: return bombs::packedPanels(save, 100'000, "");
    case 13: return bombs::packedPanels(save, 100'000, bombs::bulkyScript());  // all running one script
    case 14: return bombs::launcherPairs(save, 55'000);
    case 15: return bombs::carClaims(save, 60'000, false);  // cars side by side, under 1 MB
    default: return bombs::carClaims(save, 75'000, true);   // all on one tower
  }
}

// Processor time of every thread of the process so far.
double processCpuMs() { return double(clockNanoseconds(CLOCK_PROCESS_CPUTIME_ID)) / 1e6; }

// Loads each shape into a new game; when it loads, the first ten ticks
// after it are timed too.
void BM_LoadShape(benchmark::State& state) {
  privateFolder();
  size_t size = 0, textSize = 0, rails = 0, searched = 0;
  {
    std::string text = shape(int(state.range(0)));
    textSize = text.size();
    std::string bytes = bombs::gzip(text);
    size = bytes.size();
    Game g;
    std::ofstream(g.path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  resetPeak();
  double before = peakMiB(), ticksMs = 0, firstMs = 0, firstCpuMs = 0, loadCpuMs = 0, loaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    game = std::make_unique<Game>();
    game->init();
    state.ResumeTiming();
    double cpuStart = processCpuMs();
    bool ok = game->load();
    loadCpuMs = processCpuMs() - cpuStart;
    state.PauseTiming();
    loaded = ok;
    if (ok) {
      rails = 0;
      for (const MonorailTowerRecord& t : game->surface.pools.monorailTowers.vals()) rails += t.rails.size();
      searched = game->surface.indexes.railShapes.searched;
      auto start = std::chrono::steady_clock::now();
      double cpuStart = processCpuMs();
      game->update();
      firstCpuMs = processCpuMs() - cpuStart;
      auto first = std::chrono::steady_clock::now();
      for (int t = 1; t < 10; t++) game->update();
      ticksMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      firstMs = std::chrono::duration<double, std::milli>(first - start).count();
    }
    game.reset();
    state.ResumeTiming();
  }
  state.counters["fileKiB"] = double(size) / 1024;
  state.counters["textMiB"] = double(textSize) / (1 << 20);
  state.counters["rails"] = double(rails);
  state.counters["railsSearched"] = double(searched);
  state.counters["loaded"] = loaded;
  state.counters["first10TicksMs"] = ticksMs;
  state.counters["firstTickMs"] = firstMs;
  state.counters["firstTickCpuMs"] = firstCpuMs;
  state.counters["loadCpuMs"] = loadCpuMs;
  state.counters["peakAboveStartMiB"] = peakMiB() - before;
}
BENCHMARK(BM_LoadShape)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The 3,000-building reference factory with a field of wifi towers round
// it, edge to edge: 20,000 or 60,000 of them, or 7,000 with 100,000 panels
// between them; or, to set them beside, the factory alone. Also where a tower and a panel placed after the load fit,
// beside the field's first tower.
struct WifiShape {
  std::string text;
  P2 towerAt, panelAt;
};

WifiShape wifiShape(int kind) {
  Game& g = reference::newWorld();
  reference::buildFactory(g, 3000);
  Surface& s = g.surface;
  // Saved, each warehouse holds what one takes without upgrades, as a load
  // requires.
  const int capacity = Increments().warehouseCapacity;
  for (WarehouseRecord& w : s.pools.warehouses.vals())
    for (Stack& st : w.stacks) st.count = std::min(st.count, capacity * st.item->stackSize);
  std::vector<uint8_t> packed = g.save(), text;
  decompressGzip(packed, text);
  auto taken = [&](Box b) {
    for (Entity e : s.queryEntities(Shape(b))) return (void)e, true;
    return false;
  };
  auto skip = [&](int x, int y) { return taken(Box(P2(fixed(x), fixed(y)), P2(fixed(x + 1), fixed(y + 1)))); };
  const int towers = kind == 0 ? 20'000 : kind == 1 ? 60'000 : kind == 2 ? 7'000 : 0;
  const int panels = kind == 2 ? 100'000 : 0;
  int side = 1;
  while (side * side < towers) side++;
  const int x0 = -side * (panels ? 2 : 1), y0 = -side * (panels ? 5 : 2) / 2;
  WifiShape out;
  out.text = towers ? bombs::wifiField({text.begin(), text.end()}, towers, panels, x0, y0, 2, skip)
                    : std::string(text.begin(), text.end());
  // West of the field's west edge, where nothing stands.
  out.towerAt = P2(fixed(x0 - 2), fixed(y0 + 5));
  out.panelAt = P2(fixed(x0 - 3) + fixed(0.5), fixed(y0 + 8) + fixed(0.5));
  game.reset();
  return out;
}

// Processor time of the tick after e is placed, in ms, and of the wifi
// rebuilds in it.
struct PlacedTick {
  double ms = 0, wifiMs = 0;
};
PlacedTick placedTickMs(const char* spec, P2 at) {
  Entity e = game->surface.create(game->getSpec(spec));
  e.move(at, fixed(0));
  PlacedTick out;
  double wifiFrom = 0;
  game->surface.hooks.phase = [&](std::string_view phase) {
    if (phase == "rebuildWifi") wifiFrom = processCpuMs();
    if (phase == "rebuildCables") out.wifiMs += processCpuMs() - wifiFrom;
  };
  double start = processCpuMs();
  game->update();
  out.ms = processCpuMs() - start;
  game->surface.hooks.phase = nullptr;
  return out;
}

// Loads a wifi shape; then the first tick, and one tick after a tower is
// placed and one after a panel is.
void BM_WifiField(benchmark::State& state) {
  privateFolder();
  WifiShape shape = wifiShape(int(state.range(0)));
  std::string bytes = bombs::gzip(shape.text);
  {
    Game g;
    std::ofstream(g.path(), std::ios::binary | std::ios::trunc) << bytes;
  }
  resetPeak();
  double loadCpuMs = 0, wifiLoadCpuMs = 0, firstCpuMs = 0, peak = 0, links = 0, networks = 0;
  PlacedTick tower, panel;
  for (auto _ : state) {
    state.PauseTiming();
    game = std::make_unique<Game>();
    game->init();
    state.ResumeTiming();
    double start = processCpuMs();
    bool ok = game->load();
    loadCpuMs = processCpuMs() - start;
    peak = peakMiB();
    if (!ok) {
      state.SkipWithError("the field did not load");
      break;
    }
    state.PauseTiming();
    links = 0;
    for (Id id : game->surface.pools.wifiTowers.keys()) links += double(wifiLinks(game->surface, id).size());
    networks = double(game->surface.indexes.wifiNetworks.size());
    // The wifi part of the load, made again as the load made it.
    start = processCpuMs();
    wifiFromScratch(game->surface);
    wifiLoadCpuMs = processCpuMs() - start;
    start = processCpuMs();
    game->update();
    firstCpuMs = processCpuMs() - start;
    tower = placedTickMs("wifi_tower", shape.towerAt);
    panel = placedTickMs("control_panel", shape.panelAt);
    game.reset();
    state.ResumeTiming();
  }
  state.counters["fileKiB"] = double(bytes.size()) / 1024;
  state.counters["loadCpuMs"] = loadCpuMs;
  state.counters["wifiLoadCpuMs"] = wifiLoadCpuMs;
  state.counters["peakMiB"] = peak;
  state.counters["firstTickCpuMs"] = firstCpuMs;
  state.counters["towerPlacedTickCpuMs"] = tower.ms;
  state.counters["panelPlacedTickCpuMs"] = panel.ms;
  state.counters["towerPlacedWifiCpuMs"] = tower.wifiMs;
  state.counters["panelPlacedWifiCpuMs"] = panel.wifiMs;
  state.counters["links"] = links;
  state.counters["networks"] = networks;
}
BENCHMARK(BM_WifiField)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Slabs of towers edge to edge, 2 apart, in rows of networks: the slabs of
// a network stand 100 apart, each pair joined by one tower halfway, which
// reaches a few dozen towers of each. Kind 0: two slabs of 30,000 in one
// network; 1: six slabs of 10,000; 2: eight networks of two slabs of
// 3,750; 3: eight networks of three slabs of 2,500.
struct Slabs {
  std::vector<Id> bridges;
  std::vector<P2> bridgeAt;
};

Slabs buildSlabs(int kind) {
  Game& g = reference::newWorld(1700000000, 64);
  Surface& s = g.surface;
  const int networks = kind < 2 ? 1 : 8, slabs = kind == 0 ? 2 : kind == 1 ? 6 : kind == 2 ? 2 : 3;
  const int perSlab = kind == 0 ? 30'000 : kind == 1 ? 10'000 : kind == 2 ? 3'750 : 2'500;
  const int down = kind == 0 ? 200 : kind == 1 ? 100 : 50, across = perSlab / down;
  const int gap = 100, slabWidth = 2 * across, rowHeight = 2 * down + 200;
  auto place = [&](int x, int y) {
    Entity e = s.create(g.getSpec("wifi_tower"));
    e.move(P2(fixed(x), fixed(y)), fixed(0));
    return e.hentity->id;
  };
  Slabs out;
  for (int n = 0; n < networks; n++) {
    const int y0 = 300 + n * rowHeight;
    for (int k = 0; k < slabs; k++) {
      const int x0 = 300 + k * (slabWidth + gap);
      for (int j = 0; j < down; j++)
        for (int i = 0; i < across; i++) place(x0 + 2 * i + 1, y0 + 2 * j + 1);
      if (k + 1 == slabs) continue;
      const int bx = x0 + slabWidth + gap / 2, by = y0 + down;
      out.bridges.push_back(place(bx, by));
      out.bridgeAt.push_back(P2(fixed(bx), fixed(by)));
    }
  }
  // Grouped as a load groups them.
  s.rebuild.wifiWhole = true;
  g.update();
  return out;
}

// Wall time of the next tick, in ms, and the processor time of its wifi
// rebuilds, which run on the thread calling it: on a busy machine the
// wall time counts others' work too.
struct TickMs {
  double ms = 0, wifiMs = 0;
};
TickMs tickMs() {
  TickMs out;
  double wifiFrom = 0;
  game->surface.hooks.phase = [&](std::string_view phase) {
    if (phase == "rebuildWifi") wifiFrom = double(threadClock()) / 1e6;
    if (phase == "rebuildCables") out.wifiMs += double(threadClock()) / 1e6 - wifiFrom;
  };
  auto start = std::chrono::steady_clock::now();
  game->update();
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  game->surface.hooks.phase = nullptr;
  return out;
}

// Bridges between slabs removed: kind 0 removes its one, pastes it back
// and removes it again; kind 1 removes one a tick; kinds 2 and 3 remove
// all of theirs in one tick. The dearest removal tick is reported.
void BM_WifiRemoval(benchmark::State& state) {
  privateFolder();
  const int kind = int(state.range(0));
  TickMs worst, paste;
  double networks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Slabs slabs = buildSlabs(kind);
    const size_t before = game->surface.indexes.wifiNetworks.size();
    auto removeBridge = [&](size_t k) { game->surface.find(slabs.bridges[k]).remove(); };
    auto removalTick = [&] {
      TickMs t = tickMs();
      if (t.ms > worst.ms) worst = t;
    };
    worst = {};
    if (kind == 0) {
      removeBridge(0);
      removalTick();
      Entity e = game->surface.create(game->getSpec("wifi_tower"));
      e.move(slabs.bridgeAt[0], fixed(0));
      slabs.bridges[0] = e.hentity->id;
      paste = tickMs();
      removeBridge(0);
      removalTick();
    } else if (kind == 1) {
      for (size_t k = 0; k < slabs.bridges.size(); k++) {
        removeBridge(k);
        removalTick();
      }
    } else {
      for (size_t k = 0; k < slabs.bridges.size(); k++) removeBridge(k);
      removalTick();
    }
    networks = double(game->surface.indexes.wifiNetworks.size());
    if (networks != double(before + slabs.bridges.size())) state.SkipWithError("the slabs did not come apart");
    game.reset();
    state.ResumeTiming();
  }
  state.counters["removalTickMs"] = worst.ms;
  state.counters["removalWifiCpuMs"] = worst.wifiMs;
  state.counters["pasteTickMs"] = paste.ms;
  state.counters["pasteWifiCpuMs"] = paste.wifiMs;
  state.counters["networks"] = networks;
}
BENCHMARK(BM_WifiRemoval)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
