#pragma once
// The reference factory: a new game built up the way a player builds, with
// copied plans placed and configured, to a given number of buildings, and
// running: every washer lit and crafting, excavators digging on their sites,
// items delivered to warehouses and the hub. The tick benchmarks and the
// tests that need a busy world share it.
//
// One module is two warehouses joined by four belt lines. The west one sends
// machines and ice east on two lines, each through a filtering splitter; both
// lines pass a washer between them, which takes from the splitters beside it
// what it needs, and the rest goes on into the east warehouse. The washer's
// output has a line of its own into the east warehouse, which sends its
// goods back west on a fourth line that throws them over a gap from a
// launcher to a catcher. Modules stand in rows, and every row is lit by one
// green beam: an emitter on a green crystal site feeds two trunks, north and
// south, with a pair of branchers per row that send the beam both ways along
// the washers. Excavators stand on the mine sites that a crystal site of
// their ore's colour can light through at most one deflector; each sends its
// ore into a warehouse of its own. A warehouse beside the hub feeds it ice,
// which the first goal wants and never gets enough of to be met. Control
// panels beside the washers, running a script of fifty lines, are optional.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/game.h"
#include "content/item.h"
#include "machines/crafter.h"
#include "machines/miner.h"
#include "world/plan.h"
#include "world/surface.h"

namespace reference {

// Degrees of a belt or beam heading each way (0 is south, +y).
constexpr int east = 270;
constexpr int west = 90;
constexpr int north = 180;
constexpr int south = 0;

// Cells a belt line runs between the two warehouses of a module.
constexpr int lineLength = 40;
// A module's cells across and down, with a free cell of margin on each side:
// two warehouses of nine and the lines between them.
constexpr int moduleWidth = 1 + 9 + lineLength + 9 + 1;
constexpr int moduleHeight = 1 + 9 + 1;
// Module rows down from its top: the four lines, and the two rows the green
// beams run along, both through the washer.
constexpr int rowMachines = 2, rowOut = 5, rowIce = 8, rowBack = 9;
constexpr int rowBeamA = 4, rowBeamB = 5;
// The washer's column, with the splitters that feed it above and below.
constexpr int washerColumn = 1 + 9 + lineLength / 2;
// What each warehouse of a module starts with: enough for far longer than
// any run.
constexpr int seedStock = 1000000;

struct Options {
  size_t panels = 0;  // control panels, two beside each washer from the hub outwards
};

struct Factory {
  Game* game = nullptr;
  size_t buildings = 0;  // placed by the builder, hub excluded
  size_t modules = 0;
  std::vector<Id> warehouses;
  std::vector<Id> belts;  // every belt, splitter, launcher and catcher placed
  std::vector<Id> washers;
  std::vector<Id> excavators;
  std::vector<Id> panels;
  std::vector<Id> oreStores;  // the warehouses the excavators fill
  std::vector<Id> senders;    // the warehouses seeded with machines and ice
};

// What a factory has made so far; the difference of two tallies is what it
// made in between.
struct Tally {
  int64_t crafted = 0;    // clean machines the washers sent out
  int64_t mined = 0;      // ore the excavators sent out
  int64_t delivered = 0;  // ice the hub took
  int64_t stored = 0;     // clean machines and ore the warehouses hold
};

// The panels' script, fifty lines: how often the washer beside the panel
// crafts and what the buildings beside it hold, over the last ticks, shown
// as the panel's colour.
constexpr const char* panelScript = "reference-panel.lua";
constexpr const char* panelSource = R"(-- Watches the washer and the belts beside the panel and shows, as the
-- panel's colour, whether the washer kept busy and its belts kept full
-- over the last eight ticks.

gui = {
  title = "Washer watch",
  description = "Colours the panel by how busy the washer beside it is.",
  fields = {
    plenty = {
      title = "Plenty",
      type = "integer",
      description = "Items held nearby over eight ticks that count as plenty.",
      order = "a",
      default = 40,
    },
  },
}

local GREEN, AMBER, RED = 0x33CC33FF, 0xFFAA00FF, 0xCC2222FF
local slot = 0
local busy = {0, 0, 0, 0, 0, 0, 0, 0}
local held = {0, 0, 0, 0, 0, 0, 0, 0}

local function count(id)
  local n = 0
  for _, c in pairs(api.entity_contents(id) or {}) do
    n = n + c
  end
  return n
end

local function sum(ring)
  local total = 0
  for i = 1, #ring do total = total + ring[i] end
  return total
end

function main()
  local plenty = (api.gui_fields() or {}).plenty or 40
  local crafting, items = 0, 0
  for _, id in ipairs(api.entities_adjacent() or {}) do
    if api.entity_state(id) == "crafting" then crafting = 1 end
    items = items + count(id)
  end
  slot = slot % 8 + 1
  busy[slot], held[slot] = crafting, items
  if sum(busy) >= 7 then api.color(GREEN)
  elseif sum(held) >= plenty then api.color(AMBER)
  else api.color(RED) end
end
)";

// A cell's centre.
inline P2 cell(int x, int y) { return P2(fixed(x) + fixed(0.5), fixed(y) + fixed(0.5)); }

inline nlohmann::json splitterConfig(const char* straight, bool left, bool right) {
  return {{"spec", "belt-splitter"},
          {"splitter",
           {{"left", "(no-item)"},
            {"straight", straight},
            {"right", "(no-item)"},
            {"leftAllow", left},
            {"straightAllow", true},
            {"rightAllow", right},
            {"mode", 0}}}};
}

// The plan of one module, origin at its top-left cell.
inline Plan modulePlan(Game& g) {
  Plan plan;
  auto add = [&](const char* spec, int x, int y, int dir, nlohmann::json cfg = nullptr) {
    plan.add(Handle<Spec>(g.getSpec(spec)), cell(x, y), fixed(dir), std::move(cfg));
  };
  const int x0 = 1 + 9;               // first cell right of the west warehouse
  const int x1 = 9 + lineLength;      // last cell left of the east warehouse
  const int w = washerColumn;
  add("warehouse", 5, 5, 0);
  add("warehouse", x1 + 5, 5, 0);
  // Out of the west warehouse through splitters that let only their item by;
  // the splitters beside the washer hand it what it asks for through their
  // side output and pass the rest straight on.
  for (int x = x0; x <= x1; x++) {
    if (x == x0) {
      add("belt-splitter", x, rowMachines, east, splitterConfig("machine", false, false));
      add("belt-splitter", x, rowIce, east, splitterConfig("ice", false, false));
    } else if (x == w) {
      add("belt-splitter", x, rowMachines, east, splitterConfig("(no-item)", false, true));
      add("belt-splitter", x, rowIce, east, splitterConfig("(no-item)", true, false));
    } else {
      add("belt", x, rowMachines, east);
      add("belt", x, rowIce, east);
    }
  }
  add("washer", w, rowOut, 0, {{"spec", "washer"}, {"crafter", {{"recipe", "machine_washing"}}}});
  for (int x = w + 3; x <= x1; x++) add("belt", x, rowOut, east);
  const int launch = w + 2, land = w - 2;
  for (int x = x1; x >= x0; x--) {
    if (x == launch)
      add("belt-launcher", x, rowBack, west);
    else if (x == land)
      add("belt-catcher", x, rowBack, west);
    else if (x > land && x < launch)
      continue;  // the gap the launcher throws over
    else
      add("belt", x, rowBack, west);
  }
  return plan;
}

// Buildings in one module.
inline size_t moduleSize(Game& g) { return modulePlan(g).members.size(); }

// Where the two panels of a module stand, beside the washer and each beside
// one of the lines that feed it.
inline std::pair<P2, P2> panelCells(P2 moduleAt) {
  return {moduleAt + cell(washerColumn - 3, rowMachines + 1), moduleAt + cell(washerColumn - 3, rowIce - 1)};
}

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

namespace detail {

struct Cell {
  int x, y;
  auto operator<=>(const Cell&) const = default;
};

inline Cell cellAt(P2 p) { return {int(floor(p.x).raw_value() >> 16), int(floor(p.y).raw_value() >> 16)}; }

// One step in a beam's direction: 0 south, 90 west, 180 north, 270 east.
inline Cell step(Cell c, int dir, int n = 1) {
  switch (dir) {
    case south: return {c.x, c.y + n};
    case west: return {c.x - n, c.y};
    case north: return {c.x, c.y - n};
    default: return {c.x + n, c.y};
  }
}

// The direction a deflector must face to turn a beam from `in` to `out`.
inline int deflectorFacing(int in, int out) {
  // Facing 0 (or 180) maps 0->90, 90->0, 180->270, 270->180; facing 90 the rest.
  bool zero = (in == south && out == west) || (in == west && out == south) || (in == north && out == east) ||
              (in == east && out == north);
  return zero ? 0 : 90;
}

// Builds a world up, one plan at a time, each only where it fits.
struct Builder {
  Game& g;
  Surface& s;
  Handle<Surface> hs;
  Factory& f;

  bool place(Plan& plan, P2 at = P2()) {
    if (!plan.fits(hs, at)) return false;
    plan.place(hs, at);
    f.buildings += plan.members.size();
    return true;
  }
  bool placeOne(const char* spec, Cell c, int dir, nlohmann::json cfg = nullptr) {
    Plan one;
    one.add(Handle<Spec>(g.getSpec(spec)), cell(c.x, c.y), fixed(dir), std::move(cfg));
    return place(one);
  }
  // The building standing at a point, placed earlier.
  Id idAt(P2 p) const { return s.entityAt(p).hentity->id; }
  bool fitsOne(const char* spec, Cell c) const {
    Plan one;
    one.add(Handle<Spec>(g.getSpec(spec)), cell(c.x, c.y), fixed(0), nullptr);
    return one.fits(hs, P2());
  }
};

// The warehouse by the hub and its line of ice into the hub's west side.
inline void feedHub(Builder& b) {
  Plan plan;
  auto add = [&](const char* spec, int x, int y, int dir, nlohmann::json cfg = nullptr) {
    plan.add(Handle<Spec>(b.g.getSpec(spec)), cell(x, y), fixed(dir), std::move(cfg));
  };
  // The hub covers cells -5 to 5; the line's last belt hands into cell -5.
  add("warehouse", -22, 0, 0);
  add("belt-splitter", -17, 0, east, splitterConfig("ice", false, false));
  for (int x = -16; x <= -6; x++) add("belt", x, 0, east);
  if (b.place(plan)) b.f.senders.push_back(b.idAt(cell(-22, 0)));
}

// The green beam's network: the emitter on the site, a brancher and a
// deflector that start a trunk north up column x and one south down column
// x + 1, and per row two branchers on its trunk, each sending the beam along
// one of the row's two beam lines, east and west. Rows are numbered by their
// top cell.
struct Trunks {
  Cell site;

  bool northOf(int top) const { return top + rowBeamB < site.y - 2; }
  // The two branchers of a row: the cell, and the way each faces.
  std::pair<std::pair<Cell, int>, std::pair<Cell, int>> branchers(int top) const {
    if (northOf(top)) return {{{site.x, top + rowBeamB}, east}, {{site.x, top + rowBeamA}, north}};
    return {{{site.x + 1, top + rowBeamA}, south}, {{site.x + 1, top + rowBeamB}, west}};
  }
};

// The leftmost and rightmost module of each row, by the row's top cell.
using RowSpans = std::map<int, std::pair<int, int>>;

// Places the modules nearest the hub first, on a grid whose margins hold the
// trunks; returns where the modules stand, in placing order.
inline std::vector<P2> placeModules(Builder& b, const std::optional<Trunks>& trunks, size_t target, RowSpans& rowSpan) {
  Plan plan = modulePlan(b.g);
  const size_t perModule = plan.members.size();
  // The trunks run in the margins between two columns of modules, and every
  // row's beam lines pass through its washers.
  int xBase = -moduleWidth / 2, yBase = -moduleHeight / 2;
  if (trunks) {
    // The trunks' columns are the margins of two modules side by side; the
    // row above the start's brancher is the last beam line of a row.
    auto near = [](int base, int period) { return base - period * int(std::lround(double(base) / period)); };
    xBase = near(trunks->site.x + 1, moduleWidth);
    yBase = near(trunks->site.y - 3 - rowBeamB, moduleHeight);
  }

  std::vector<std::pair<int, int>> slots;
  const int span = 1800 / moduleWidth / 2, rows = 1800 / moduleHeight / 2;
  for (int j = -rows; j <= rows; j++)
    for (int i = -span; i <= span; i++) slots.push_back({i, j});
  std::stable_sort(slots.begin(), slots.end(), [](auto a, auto c) {
    return int64_t(a.first) * a.first * 9 + int64_t(a.second) * a.second * 16 <
           int64_t(c.first) * c.first * 9 + int64_t(c.second) * c.second * 16;
  });
  std::map<int, bool> usable;
  std::vector<P2> placed;
  for (auto [i, j] : slots) {
    if (b.f.buildings + perModule > target) break;
    int x = xBase + i * moduleWidth, y = yBase + j * moduleHeight;
    if (trunks) {
      // A row whose branchers have no room stays dark, so it gets no modules.
      auto [found, fresh] = usable.try_emplace(y, false);
      if (fresh) {
        auto [one, two] = trunks->branchers(y);
        found->second = b.fitsOne("emitter-brancher", one.first) && b.fitsOne("emitter-brancher", two.first);
      }
      if (!found->second) continue;
    }
    P2 at{fixed(x), fixed(y)};
    Plan laid = plan;
    if (!b.place(laid, at)) continue;
    placed.push_back(at);
    b.f.senders.push_back(b.idAt(at + cell(5, 5)));
    b.f.modules++;
    auto spanIt = rowSpan.try_emplace(y, x, x).first;
    spanIt->second.first = std::min(spanIt->second.first, x);
    spanIt->second.second = std::max(spanIt->second.second, x);
  }
  return placed;
}

// Lights the rows: the branchers of every row with modules, and terminators
// where each beam has passed its last module, so no beam runs on beyond.
inline void lightRows(Builder& b, const Trunks& t, const RowSpans& rowSpan) {
  int topNorth = t.site.y - 2, bottomSouth = t.site.y + 1;
  for (auto [top, span] : rowSpan) {
    auto [one, two] = t.branchers(top);
    b.placeOne("emitter-brancher", one.first, one.second);
    b.placeOne("emitter-brancher", two.first, two.second);
    // The beam east runs on the row of the first brancher, the one west on
    // the other's; each ends in the margin past the row's last module.
    int eastEnd = std::max(span.second + moduleWidth - 1, t.site.x + 2);
    int westEnd = std::min(span.first, t.site.x - 1);
    b.placeOne("emitter-terminator", {eastEnd, one.first.y}, 0);
    b.placeOne("emitter-terminator", {westEnd, two.first.y}, 0);
    if (t.northOf(top))
      topNorth = std::min(topNorth, top + rowBeamA);
    else
      bottomSouth = std::max(bottomSouth, top + rowBeamB);
  }
  b.placeOne("emitter-terminator", {t.site.x, topNorth - 1}, 0);
  b.placeOne("emitter-terminator", {t.site.x + 1, bottomSouth + 1}, 0);
}

// The emitter on the green crystal site nearest the hub where the trunks'
// start fits.
inline std::optional<Trunks> startTrunks(Builder& b, std::vector<CrystalSite>& crystals) {
  std::vector<CrystalSite> green;
  for (const CrystalSite& c : crystals)
    if (c.beam == Beam::Green) green.push_back(c);
  std::stable_sort(green.begin(), green.end(), [](const CrystalSite& a, const CrystalSite& c) {
    return distanceSquared(a.pos, P2()) < distanceSquared(c.pos, P2());
  });
  for (const CrystalSite& c : green) {
    Cell at = cellAt(c.pos);
    Plan plan;
    plan.add(Handle<Spec>(b.g.getSpec("emitter")), c.pos, fixed(north), nullptr);
    plan.add(Handle<Spec>(b.g.getSpec("emitter-brancher")), cell(at.x, at.y - 2), fixed(east), nullptr);
    plan.add(Handle<Spec>(b.g.getSpec("emitter-deflector")), cell(at.x + 1, at.y - 2),
             fixed(deflectorFacing(east, south)), nullptr);
    if (!b.place(plan)) continue;
    std::erase_if(crystals, [&](const CrystalSite& x) { return x.pos == c.pos; });
    return Trunks{at};
  }
  return std::nullopt;
}

// An excavator on each mine site that a crystal site of its ore's colour can
// light: the emitter's beam runs straight, or turns once at a deflector, over
// cells no other beam takes, across the excavator and into a terminator past
// it. The ore goes east on four belts into a warehouse.
inline void placeExcavators(Builder& b, std::vector<CrystalSite>& crystals, const std::vector<MineSite>& mines) {
  Surface& s = b.s;
  s.rebuildBeams();
  std::set<Cell> taken;
  // Nothing lit, no belt or modifier, no beam planned.
  auto clear = [&](Cell c) {
    const IndexCell* ic = s.indexCell(CellCoord(c.x, c.y));
    return ic && ic->beams.mask == 0 && ic->entityId == 0 && !taken.count(c);
  };
  // The cells from a to b, both included, along one axis.
  auto line = [](Cell a, Cell c, std::vector<Cell>& out) {
    int dx = (c.x > a.x) - (c.x < a.x), dy = (c.y > a.y) - (c.y < a.y);
    for (Cell p = a;; p = {p.x + dx, p.y + dy}) {
      out.push_back(p);
      if (p == c) break;
    }
  };
  auto sign = [](int v) { return v < 0 ? -1 : 1; };
  auto light = [&](const MineSite& m) {
    Beam colour = m.item->beam;
    if (colour != Beam::Red && colour != Beam::Green && colour != Beam::Blue) return false;
    Cell mc = cellAt(m.pos);
    std::vector<std::pair<int64_t, size_t>> order;
    for (size_t k = 0; k < crystals.size(); k++)
      if (crystals[k].beam == colour) order.push_back({distanceSquared(crystals[k].pos, m.pos).raw_value(), k});
    std::stable_sort(order.begin(), order.end());
    for (auto [d, k] : order) {
      Cell cc = cellAt(crystals[k].pos);
      int dx = mc.x - cc.x, dy = mc.y - cc.y;
      // Routes: first across then down, or first down then across; a site
      // level with the crystal's row or column needs no turn.
      struct Route {
        int first, second;  // directions; second is -1 for a straight beam
        Cell turn, end;
      };
      std::vector<Route> routes;
      int across = dx > 0 ? east : west, down = dy > 0 ? south : north;
      if (std::abs(dy) <= 2 && std::abs(dx) >= 5) routes.push_back({across, -1, cc, {mc.x + 3 * sign(dx), cc.y}});
      if (std::abs(dx) <= 2 && std::abs(dy) >= 5) routes.push_back({down, -1, cc, {cc.x, mc.y + 3 * sign(dy)}});
      if (std::abs(dx) >= 2 && std::abs(dy) >= 3) routes.push_back({across, down, {mc.x, cc.y}, {mc.x, mc.y + 3 * sign(dy)}});
      if (std::abs(dy) >= 2 && std::abs(dx) >= 3) routes.push_back({down, across, {cc.x, mc.y}, {mc.x + 3 * sign(dx), mc.y}});
      for (const Route& r : routes) {
        std::vector<Cell> path;
        if (r.second < 0) {
          line(step(cc, r.first, 2), r.end, path);
        } else {
          line(step(cc, r.first, 2), r.turn, path);
          line(step(r.turn, r.second), r.end, path);
        }
        if (!std::all_of(path.begin(), path.end(), clear)) continue;
        Plan plan;
        auto add = [&](const char* spec, Cell c, int dir) {
          plan.add(Handle<Spec>(b.g.getSpec(spec)), cell(c.x, c.y), fixed(dir), nullptr);
        };
        add("excavator", mc, 0);
        for (int k2 = 3; k2 <= 6; k2++) add("belt", {mc.x + k2, mc.y + 1}, east);
        add("warehouse", {mc.x + 11, mc.y + 1}, 0);
        add("emitter", cc, r.first);
        if (r.second >= 0) add("emitter-deflector", r.turn, deflectorFacing(r.first, r.second));
        add("emitter-terminator", r.end, 0);
        if (!b.place(plan)) continue;
        taken.insert(path.begin(), path.end());
        for (int y = -1; y <= 1; y++)
          for (int x = -1; x <= 1; x++) taken.insert({cc.x + x, cc.y + y});
        b.f.excavators.push_back(b.idAt(cell(mc.x, mc.y)));
        b.f.oreStores.push_back(b.idAt(cell(mc.x + 11, mc.y + 1)));
        crystals.erase(crystals.begin() + ptrdiff_t(k));
        return true;
      }
    }
    return false;
  };
  for (const MineSite& m : mines) light(m);
}

}  // namespace detail

// Builds the factory to about `target` buildings (modules nearest the hub
// first, then the excavators), seeds the warehouses and runs a few ticks so
// the rebuilds are done and items are under way.
inline Factory buildFactory(Game& g, size_t target, Options options = {}) {
  Factory f;
  f.game = &g;
  Surface& s = g.surface;
  detail::Builder b{g, s, Handle<Surface>(&s), f};
  g.controlPanelAPI.scripts[panelScript] = ControlPanelAPI::Script{panelSource, 1, false};
  // As far as upgrades go and beyond: the warehouses never fill in a run.
  g.increments.warehouseCapacity = 100000;

  Shape moon(g.moon);
  std::vector<CrystalSite> crystals;
  for (const CrystalSite& c : s.queryCrystalSites(moon)) crystals.push_back(c);
  std::vector<MineSite> mines;
  for (const MineSite& m : s.queryMineSites(moon)) mines.push_back(m);

  detail::feedHub(b);
  std::optional<detail::Trunks> trunks = detail::startTrunks(b, crystals);
  detail::RowSpans rowSpan;
  std::vector<P2> modules = detail::placeModules(b, trunks, target, rowSpan);
  if (trunks) detail::lightRows(b, *trunks, rowSpan);
  detail::placeExcavators(b, crystals, mines);

  nlohmann::json panel = {{"spec", "control_panel"}, {"controlPanel", {{"script", panelScript}}}};
  for (size_t k = 0; k < modules.size() && f.panels.size() + 2 <= options.panels; k++) {
    auto [one, two] = panelCells(modules[k]);
    for (P2 at : {one, two}) {
      Plan p;
      p.add(Handle<Spec>(g.getSpec("control_panel")), at, fixed(0), panel);
      if (b.place(p)) f.panels.push_back(b.idAt(at));
    }
  }

  // Seed the warehouses that send, as deliveries would, and list what was built.
  Handle<Item> machine = g.findItem("machine"), ice = g.findItem("ice");
  for (Id id : f.senders) {
    WarehouseRecord& rec = s.pools.warehouses.at(id);
    rec.stacks.insert(machine).count += seedStock;
    rec.stacks.insert(ice).count += seedStock;
  }
  for (Id id : s.pools.warehouses.keys()) f.warehouses.push_back(id);
  for (Id id : s.pools.belts.keys()) f.belts.push_back(id);
  for (Id id : s.pools.crafters.keys()) f.washers.push_back(id);

  // Past the last scheduled log line, so later ticks are steady.
  for (int t = 0; t < 3 || !g.logAt.empty(); t++) g.update();
  return f;
}

inline Tally tally(const Factory& f) {
  Game& g = *f.game;
  Surface& s = g.surface;
  Tally t;
  Handle<Item> clean = g.findItem("machine_clean"), ice = g.findItem("ice");
  t.crafted = int64_t(clean->production.total);
  for (Handle<Item> ore : g.ores) t.mined += int64_t(ore->production.total);
  if (const SinkRecord* hub = s.pools.sinks.find(1)) t.delivered = Stack::find(hub->io.inputs.span(), ice).count;
  for (Id id : f.warehouses)
    if (const WarehouseRecord* w = s.pools.warehouses.find(id)) t.stored += Stack::find(w->stacks.span(), clean).count;
  for (Id id : f.oreStores)
    if (const WarehouseRecord* w = s.pools.warehouses.find(id))
      for (const Stack& st : w->stacks.span()) t.stored += st.count;
  return t;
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
