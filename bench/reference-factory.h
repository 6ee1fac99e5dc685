#pragma once
// The reference factory: a new game built up the way a player builds, with
// copied plans placed and configured, to a given number of buildings. The
// tick benchmarks and the tests that need a busy world share it; later
// machines add their own modules to it.
//
// One module is two warehouses trading items both ways over two belt lines:
// the eastward line splits round-robin to a washer whose output belt merges
// back, the westward line throws its items over a gap from a launcher to a
// catcher. Two control panels beside the washer run a script that reads the
// washer and the belts next to them each tick. Excavators stand on the mine sites and emitters on the crystal
// sites of the whole moon, with a belt out of each excavator.

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "world/plan.h"
#include "world/surface.h"

namespace reference {

// Degrees of a belt heading east or west (0 is south, +y).
constexpr int east = 270;
constexpr int west = 90;
constexpr int north = 180;
constexpr int south = 0;

// Cells a belt line runs between the two warehouses of a module.
constexpr int lineLength = 40;
// A module's cells across and down, with a cell of margin on each side.
constexpr int moduleWidth = 18 + lineLength + 2;
constexpr int moduleHeight = 14 + 2;

struct Factory {
  Game* game = nullptr;
  size_t buildings = 0;   // placed by the builder, hub excluded
  size_t modules = 0;
  std::vector<Id> warehouses;
  std::vector<Id> belts;  // every belt, splitter, launcher and catcher placed
};

// The modules' panels' script: what the buildings beside the panel hold and
// whether the washer crafts, shown as the panel's colour.
constexpr const char* panelScript = "reference-panel.lua";
constexpr const char* panelSource = R"(
function main()
  local held = 0
  for _, id in ipairs(api.entities_adjacent()) do
    for _, n in pairs(api.entity_contents(id)) do held = held + n end
    if api.entity_state(id) == "crafting" then held = held + 100 end
  end
  api.color(held)
end
)";

// The plan of one module, origin at its top-left cell.
inline Plan modulePlan(Game& g) {
  Plan plan;
  auto cell = [](int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); };
  auto add = [&](const char* spec, int x, int y, int dir, nlohmann::json cfg = nullptr) {
    plan.add(Handle<Spec>(g.getSpec(spec)), cell(x, y), fixed(dir), std::move(cfg));
  };
  const int L = lineLength;
  const int top = 1;  // leaves a row above the washer
  // Warehouses 9 x 9: cells 0-8 and 9+L to 17+L across, top+3 to top+11 down.
  add("warehouse", 1 + 4, top + 7, 0);
  add("warehouse", 1 + 13 + L, top + 7, 0);
  const int x0 = 1 + 9;       // first cell right of the west warehouse
  const int x1 = 1 + 8 + L;   // last cell left of the east warehouse
  const int lineA = top + 5;  // eastward
  const int lineB = top + 9;  // westward
  const int split = x0 + L / 2;
  nlohmann::json splitter = {{"spec", "belt-splitter"},
                             {"splitter",
                              {{"left", "(no-item)"},
                               {"straight", "(no-item)"},
                               {"right", "(no-item)"},
                               {"leftAllow", true},
                               {"straightAllow", true},
                               {"rightAllow", false},
                               {"mode", 0}}}};
  for (int x = x0; x <= x1; x++) {
    if (x == split)
      add("belt-splitter", x, lineA, east, splitter);
    else
      add("belt", x, lineA, east);
  }
  // The splitter's left output climbs into the washer above the line; the
  // washer's output comes down beside it and merges from the side.
  add("belt", split, lineA - 1, north);
  add("washer", split, lineA - 4, 0, {{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  add("belt", split + 1, lineA - 1, south);
  // Panels on either side of the washer's two belts, under the washer.
  nlohmann::json panel = {{"spec", "control_panel"}, {"controlPanel", {{"script", panelScript}}}};
  add("control_panel", split - 1, lineA - 1, 0, panel);
  add("control_panel", split + 2, lineA - 1, 0, panel);
  const int launch = split + 2, land = split - 2;
  for (int x = x1; x >= x0; x--) {
    if (x == launch)
      add("belt-launcher", x, lineB, west);
    else if (x == land)
      add("belt-catcher", x, lineB, west);
    else if (x < launch && x > land)
      continue;  // the gap the launcher throws over
    else
      add("belt", x, lineB, west);
  }
  return plan;
}

// Buildings in one module.
inline size_t moduleSize(Game& g) { return modulePlan(g).members.size(); }

// A new game with a fixed seed, generated out to `reach` cells round the
// origin (the whole moon by default) and with the rest of the scan dropped,
// so that no chunk is made while the factory runs.
inline Game& newWorld(int64_t seed = 1700000000, int reach = 1000, size_t crewThreads = 4) {
  game = std::make_unique<Game>(crewThreads);
  Game& g = *game;
  g.seed = seed;
  g.surface.seed = seed;
  g.rng = prng(uint64_t(seed));
  g.surface.rng = prng(uint64_t(seed));
  g.init();
  g.create();
  Surface& s = g.surface;
  std::erase_if(s.chunkJobs, [&](ChunkCoord c) {
    return std::abs(c.x * 32 + 16) > reach + 16 || std::abs(c.y * 32 + 16) > reach + 16;
  });
  // The scan makes four chunks a tick, nearest first.
  while (!s.chunkJobs.empty()) g.update();
  return g;
}

// Places modules row by row outwards from the hub until about `target`
// buildings stand, then the site machines; seeds every warehouse with items
// and runs a few ticks so the rebuilds are done and items are under way.
inline Factory buildFactory(Game& g, size_t target) {
  Factory f;
  f.game = &g;
  Surface& s = g.surface;
  Handle<Surface> hs(&s);
  g.controlPanelAPI.scripts[panelScript] = ControlPanelAPI::Script{panelSource, 1, false};
  Plan plan = modulePlan(g);
  const size_t perModule = plan.members.size();

  // Modules on a grid centred on the hub, nearest rows and columns first.
  std::vector<std::pair<int, int>> slots;
  const int span = 1800 / moduleWidth / 2, rows = 1800 / moduleHeight / 2;
  for (int j = -rows; j <= rows; j++)
    for (int i = -span; i <= span; i++) slots.push_back({i, j});
  std::stable_sort(slots.begin(), slots.end(), [](auto a, auto b) {
    return int64_t(a.first) * a.first * 9 + int64_t(a.second) * a.second * 16 <
           int64_t(b.first) * b.first * 9 + int64_t(b.second) * b.second * 16;
  });
  for (auto [i, j] : slots) {
    if (f.buildings + perModule > target) break;
    P2 at(fixed(i * moduleWidth - moduleWidth / 2), fixed(j * moduleHeight - moduleHeight / 2));
    if (!plan.fits(hs, at)) continue;
    Plan placed = plan;
    placed.place(hs, at);
    f.modules++;
    f.buildings += perModule;
  }

  // Site machines: an excavator with a belt leading out, an emitter; each
  // only where it fits.
  auto placeOne = [&](const char* spec, P2 pos, int dir) {
    Plan one;
    one.add(Handle<Spec>(g.getSpec(spec)), P2(), fixed(dir), nullptr);
    if (!one.fits(hs, pos)) return;
    one.place(hs, pos);
    f.buildings++;
  };
  Shape moon(g.moon);
  std::vector<MineSite> mines;
  for (const MineSite& m : s.queryMineSites(moon)) mines.push_back(m);
  std::vector<CrystalSite> crystals;
  for (const CrystalSite& c : s.queryCrystalSites(moon)) crystals.push_back(c);
  for (const MineSite& m : mines) {
    Plan p;
    p.add(Handle<Spec>(g.getSpec("excavator")), P2(), fixed(0), nullptr);
    for (int k = 0; k < 4; k++) p.add(Handle<Spec>(g.getSpec("belt")), P2(fixed(0), fixed(3 + k)), fixed(south), nullptr);
    if (!p.fits(hs, m.pos)) continue;
    p.place(hs, m.pos);
    f.buildings += p.members.size();
  }
  for (const CrystalSite& c : crystals) placeOne("emitter", c.pos, east);

  // Seed the warehouses, as deliveries would, and list what was built.
  Handle<Item> machine = g.findItem("machine"), ice = g.findItem("ice");
  for (auto [id, rec] : s.pools.warehouses.each()) {
    f.warehouses.push_back(id);
    rec.stacks.insert(machine).count += 40;
    rec.stacks.insert(ice).count += 40;
  }
  for (Id id : s.pools.belts.keys()) f.belts.push_back(id);

  // Past the last scheduled log line, so later ticks are steady.
  for (int t = 0; t < 3 || !g.logAt.empty(); t++) g.update();
  return f;
}

// The belts holding an item, for the checks that items move.
inline size_t loadedBelts(const Surface& s) {
  size_t n = 0;
  for (const BeltRecord& r : s.pools.belts.vals()) n += r.item ? 1 : 0;
  return n;
}

// A fingerprint of where every item on a belt is and how far it went: it
// changes from tick to tick while items move.
inline uint64_t beltState(const Surface& s) {
  uint64_t h = 1469598103934665603ull;
  for (auto [id, r] : const_cast<Surface&>(s).pools.belts.each()) {
    uint64_t v = uint64_t(id) * 1000003u ^ uint64_t(r.offset.raw_value()) ^ (r.item ? uint64_t(uintptr_t(r.item.ptr)) : 0);
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

}  // namespace reference
